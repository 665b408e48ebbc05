/*
 * Turns what is known of an ended rip into the verdict and note shown for it. makeReport goes from
 * the job's own problem through the start, the log and the exit status to the files written, and
 * returns at the first failure with its reason in the note. Only a rip that passes all of these
 * has its tape read back through countTapeBlocks, whose counts and the report's totals then decide
 * between clean and check.
 */
#include "batch/RipReport.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tzx/BlockKinds.h"
#include "tzx/TZX_Class.h"

namespace {

bool needsLook(const JsonReport::Totals& f) {
    return f.checksumBad || f.badBits || f.guessedBits || f.abandonedBlocks || f.skippedQuestions ||
           f.otherWarnings;
}

// The tape reader speaks on standard output about a file it cannot read; the table must stay clean.
class QuietStdout {
public:
    QuietStdout() : previous(std::cout.rdbuf(discard.rdbuf())) {}
    ~QuietStdout() { std::cout.rdbuf(previous); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    // Must stay declared before `previous`: members are initialised in this order, and the
    // initialiser of `previous` already hands this buffer to std::cout.
    std::ostringstream discard;
    std::streambuf* previous;
};

} // namespace

bool isInformationBlock(uint8_t id) {
    using namespace TZX_Blocks::BlockId;
    return id == TextDescription || id == ArchiveInfo || id == CustomInfo;
}

const char* verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Clean:
        return "clean";
    case Verdict::Check:
        return "check";
    case Verdict::Failed:
        break;
    }
    return "failed";
}

unsigned FileReport::blocks(uint8_t id) const {
    const auto it = blocksById.find(id);
    return it == blocksById.end() ? 0 : it->second;
}

// Gives nullopt for a tape that cannot be opened or parsed, but an empty map for one that loads
// without blocks; makeReport treats the two differently.
std::optional<std::map<uint8_t, unsigned>> countTapeBlocks(const std::string& tapeFile) {
    std::ifstream in(tapeFile, std::ios::binary);
    if (!in)
        return std::nullopt;
    TZX_Class tape;
    {
        QuietStdout quiet;
        if (!tape.loadFromStream(in, tapeFile))
            return std::nullopt;
    }
    std::map<uint8_t, unsigned> counts;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i)
        ++counts[tape.getBlock(i)->getId()];
    return counts;
}

FileReport makeReport(const RipJob& job, const RipOutcome& outcome) {
    FileReport report;
    report.job = job;
    report.outcome = outcome;
    if (!job.problem.empty()) {
        report.note = job.problem;
        return report;
    }
    if (!outcome.started) {
        report.note = outcome.problem;
        return report;
    }
    // Without its log nobody can go through the rip, whatever it did.
    if (!outcome.logProblem.empty()) {
        report.note = outcome.logProblem;
        return report;
    }
    // Read before the exit status is looked at, so that a rip that failed still shows its totals
    // and can give its own error text.
    const std::optional<JsonReport::Summary> summary = JsonReport::readSummary(job.report);
    if (summary)
        report.totals = summary->totals;
    // Must come before the exit code test: a rip ended by a signal carries exit code 0 and would
    // pass it.
    if (!outcome.exited) {
        const char* name = strsignal(outcome.signal);
        report.note = "casRIP ended by signal " + std::to_string(outcome.signal) +
                      (name ? std::string(" (") + name + ")" : "");
        return report;
    }
    if (outcome.exitCode != 0) {
        report.note = !summary || summary->error.empty()
                          ? "casRIP ended with exit code " + std::to_string(outcome.exitCode)
                          : summary->error;
        return report;
    }
    if (!summary) {
        report.note = "the report written cannot be read back";
        return report;
    }
    const std::optional<std::map<uint8_t, unsigned>> blocks = countTapeBlocks(job.tsx);
    if (!blocks) {
        report.note = "the tape written cannot be read back";
        return report;
    }
    report.tapeRead = true;
    report.blocksById = *blocks;
    // Stays false for a tape without blocks as well as for one with only information blocks.
    bool anyRipped = false;
    for (const auto& [id, count] : report.blocksById)
        anyRipped = anyRipped || !isInformationBlock(id);
    if (!anyRipped)
        report.note = "nothing ripped";
    // One guessed bit is enough for Check, even with exit code 0 and matching checksums.
    report.verdict = (needsLook(report.totals) || !anyRipped) ? Verdict::Check : Verdict::Clean;
    return report;
}
