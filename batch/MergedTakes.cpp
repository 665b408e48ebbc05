/*
 * Finds recordings that are takes of one tape and has casrip-merge build one tape from what their
 * rips produced. groupTakes works on the job list alone and keeps job indexes, not paths;
 * mergeTakes runs after the rips and uses those indexes to look up each take's result. Every group
 * gives one row, whether its merge succeeds or not, with the reason or the counts in its note. The
 * counts come from the JSON table that casrip-merge writes, the blocks from reading the merged
 * tape back.
 */
#include "batch/MergedTakes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "batch/RipProcesses.h"

namespace fs = std::filesystem;

namespace {

// NAME.takeN.wav: NAME and N.
const std::regex kTakeName(R"re(^(.+)\.take([0-9]{1,4})\.[wW][aA][vV]$)re");

// What casrip-merge's JSON table counts: the merged blocks whose checksum holds and those whose does not.
bool readMergeTable(const std::string& file, FileReport& row) {
    std::ifstream in(file, std::ios::binary);
    // With exceptions off, a missing or malformed file gives a discarded value, which the
    // is_object test below turns away before `row` is changed.
    const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    if (!table.is_object() || !table.contains("blocks") || !table["blocks"].is_array() ||
        !table.contains("totals") || !table["totals"].is_object())
        return false;
    for (const auto& block : table["blocks"]) {
        // A block without a place on the merged tape counts neither as good nor as bad.
        if (!block.is_object() || !block.contains("tape_index") || block["tape_index"].is_null())
            continue;
        if (block.contains("checksum_ok") && block["checksum_ok"].is_boolean())
            ++(block["checksum_ok"].get<bool>() ? row.totals.checksumOk : row.totals.checksumBad);
    }
    const auto& totals = table["totals"];
    // A count that is absent, negative or not a whole number reads as 0.
    const auto count = [&totals](const char* name) {
        return totals.contains(name) && totals[name].is_number_unsigned() ? totals[name].get<unsigned>() : 0u;
    };
    row.note = std::to_string(count("whole")) + " whole, " + std::to_string(count("voted")) + " voted, " +
               std::to_string(count("missing")) + " missing";
    return true;
}

} // namespace

// `numbered` runs parallel to `groups`: entry g holds the take number and job index of each take
// of group g, and byName finds g from NAME. NAME includes the folder, so equal names in two
// folders stay apart.
std::vector<TakeGroup> groupTakes(const std::vector<RipJob>& jobs) {
    std::map<std::string, size_t> byName;
    std::vector<TakeGroup> groups;
    std::vector<std::vector<std::pair<unsigned, size_t>>> numbered;
    for (size_t i = 0; i < jobs.size(); ++i) {
        std::smatch match;
        if (!jobs[i].problem.empty() || !std::regex_match(jobs[i].wav, match, kTakeName))
            continue;
        const std::string name = match[1];
        auto [it, added] = byName.emplace(name, groups.size());
        if (added) {
            // Beside the tapes: the tape of NAME.takeN.wav is NAME.takeN.tsx, wherever -o puts it.
            const std::string base =
                fs::path(jobs[i].tsx).replace_extension("").replace_extension("").string();
            // The first take met sets the paths: from out/A.take2.tsx, `base` loses .tsx and then
            // .take2, which leaves out/A and gives out/A.merged.tsx.
            groups.push_back({name, base + ".merged.tsx", base + ".merged.json", base + ".merged.log", {}});
            numbered.emplace_back();
        }
        // stoul cannot throw here, as the pattern allows one to four digits.
        numbered[it->second].emplace_back(static_cast<unsigned>(std::stoul(match[2])), i);
    }
    std::vector<TakeGroup> merged;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (numbered[g].size() < 2)
            continue;
        // Sorted as numbers, so take10 follows take2. take1 and take01 are equal and keep the
        // order of their jobs.
        std::stable_sort(numbered[g].begin(), numbered[g].end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [n, job] : numbered[g])
            groups[g].takes.push_back(job);
        merged.push_back(std::move(groups[g]));
    }
    return merged;
}

// `rips` must have the order of the jobs given to groupTakes, since the take indexes go straight
// into it.
std::vector<FileReport> mergeTakes(const std::string& program, const std::vector<TakeGroup>& groups,
                                   const std::vector<FileReport>& rips) {
    std::vector<FileReport> rows;
    for (const TakeGroup& group : groups) {
        FileReport row;
        row.job.wav = group.tsx;
        row.job.tsx = group.tsx;
        row.job.log = group.log;
        std::vector<std::string> args{"-o", group.tsx, "-json", group.json};
        for (size_t take : group.takes)
            if (rips[take].tapeRead)
                args.push_back(rips[take].job.tsx);
        // The four fixed arguments are still alone, so no take has a readable tape. The same 4 is
        // taken off for the note below: 6 arguments make "2 takes merged".
        if (args.size() == 4) {
            row.note = "no take of " + group.name + " was ripped";
            rows.push_back(std::move(row));
            continue;
        }
        std::error_code error;
        // A table left by an earlier run would otherwise pass for the result of this one if the
        // merge wrote none. The error is ignored, as there is often no such file.
        fs::remove(group.json, error);
        int exitCode = 0;
        std::string problem;
        row.outcome.started = runLogged(program, args, group.log, exitCode, problem);
        row.outcome.exited = row.outcome.started;
        row.outcome.exitCode = exitCode;
        if (!row.outcome.started) {
            row.note = problem;
        } else if ((exitCode != 0 && exitCode != 2) || !readMergeTable(group.json, row)) {
            row.note =
                "casrip-merge ended with exit code " + std::to_string(exitCode) + " (see " + group.log + ")";
        } else if (const auto blocks = countTapeBlocks(group.tsx)) {
            row.tapeRead = true;
            row.blocksById = *blocks;
            row.note = std::to_string(args.size() - 4) + " takes merged: " + row.note;
            // Only exit codes 0 and 2 get this far.
            row.verdict = exitCode == 0 ? Verdict::Clean : Verdict::Check;
        } else {
            row.note = "the merged tape cannot be read back";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string mergeBesideThisProgram() {
    return (fs::path(casripBesideThisProgram()).parent_path() / "casrip-merge").string();
}
