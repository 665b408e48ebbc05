// Runs an end-to-end case once more with -report, -labels and -html put before its arguments, and
// checks the three files against the run:
//   the report   valid against report/report.schema.json; its totals those of its blocks; every block
//                it places on the tape is that block of the TSX written (kind, data bytes, the XOR
//                checksum of #10 and #11),
//                and every block of signal on the tape is placed by exactly one of them;
//   the labels   a label track Audacity imports (start, end and text separated by tabs, seconds with
//                six decimals, nine above 1 MHz), one region per block and one point per event, each
//                time within one sample of the report's;
//   the page     written, and kept with its report under PAGES_DIR for the browser test.
// The exit code must be the case's; a case that ends before ripping need not write the files, but
// those it writes are checked.
//
// Usage: report_e2e_runner PROGRAM CASE_DIR WORK_DIR BUILD_DIR SOURCE_DIR PAGES_DIR

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/CaseFolder.h"
#include "tests/e2e/RunProgram.h"
#include "tests/report/SchemaValidator.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Drives one test case in a scratch folder and cross-checks what the run leaves there. main
// prepares the folder, runs the program, and then reads the exit code, report, labels and page in
// that order. The report is the reference: once it passes the schema, checkTotals compares it with
// itself, checkTape with the tape written and checkLabels with the label track. These three take
// its fields on trust, so they must not run before the schema check. Mismatches are gathered in
// one Check, whose flag decides the exit code and whether the scratch folder is deleted.
constexpr const char* kReport = "casrip_report.json";
constexpr const char* kLabels = "casrip_labels.txt";
constexpr const char* kPage = "casrip_page.html";

// Failing prints the message and carries on, so one run can list several mismatches. Nothing sets
// ok back to true.
struct Check {
    bool ok = true;
    void fail(const std::string& what) {
        std::cout << what << "\n";
        ok = false;
    }
};

// The value of the last `name` switch among the arguments, or empty.
std::string lastValue(const std::vector<std::string>& args, const std::string& name) {
    std::string value;
    // Stopping one short of the end means a switch standing last, with no value after it, is
    // ignored. Writing the bound as i + 1 also keeps an empty list from wrapping below zero.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name)
            value = args[i + 1];
    return value;
}

std::string hexId(uint8_t id) {
    // Two digits and the terminating null fit, as a uint8_t needs no more than FF. The digits are
    // upper case, so 0x4B gives "4B", the form in which the report's kind is compared.
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(id));
    return text;
}

bool isInformation(uint8_t id) {
    namespace Id = TZX_Blocks::BlockId;
    return id == Id::TextDescription || id == Id::ArchiveInfo || id == Id::CustomInfo;
}

// The data bytes a block carries, as the report counts them: #10, #11 and #4B their data, #15 its
// samples.
std::optional<std::span<const uint8_t>> dataOf(const TZX_Blocks::Block& block) {
    if (const auto* standard = dynamic_cast<const TZX_Blocks::Block10*>(&block))
        return standard->getDataBytes();
    if (const auto* turbo = dynamic_cast<const TZX_Blocks::Block11*>(&block))
        return turbo->getDataBytes();
    if (const auto* kcs = dynamic_cast<const TZX_Blocks::Block4B*>(&block))
        return kcs->getDataBytes();
    // An empty result differs from an empty span: it tells checkTape that the block is none of the
    // three kinds above, and the caller then decides what byte count to expect.
    return std::nullopt;
}

void checkTotals(const json& report, Check& check) {
    // Counters start at zero on first use, so a total for which the blocks give nothing is
    // compared with 0.
    std::map<std::string, unsigned> counted;
    for (const json& block : report["blocks"]) {
        ++counted["blocks"];
        // The verdict's own text is the counter's name, so each verdict is matched with the total
        // of the same name.
        ++counted[block["verdict"].get<std::string>()];
        // A null checksum_ok counts on neither side: blocks with true, false and null give blocks
        // 3, checksum_ok 1 and checksum_bad 1.
        if (!block["checksum_ok"].is_null())
            ++counted[block["checksum_ok"].get<bool>() ? "checksum_ok" : "checksum_bad"];
        counted["abandoned_blocks"] += block["abandoned"].get<bool>() ? 1 : 0;
        for (const json& event : block["events"]) {
            const std::string kind = event["kind"];
            counted["bad_bits"] += kind == "bad_bit";
            counted["guessed_bits"] += kind == "predicted_bit";
            // Only these two kinds of event count as a skipped question, and only when asked is
            // false.
            counted["skipped_questions"] +=
                !event["asked"].get<bool>() && (kind == "abandoned_bit" || kind == "sync_refused");
            counted["other_warnings"] += event["warning"].get<bool>() && kind != "bad_bit";
        }
    }
    for (const auto& [name, value] : report["totals"].items())
        if (value.get<unsigned>() != counted[name])
            check.fail("totals: " + name + " is " + value.dump() + ", the blocks give " +
                       std::to_string(counted[name]));
}

void checkTape(const json& report, const fs::path& tapeFile, Check& check) {
    TZX_Class tape;
    if (!tape.loadFromFile(tapeFile.string())) {
        check.fail("the tape written does not load");
        return;
    }
    // Number of report blocks that claim each tape index, filled in the first loop and judged in
    // the last one.
    std::map<uint64_t, unsigned> placed;
    size_t n = 0;
    for (const json& block : report["blocks"]) {
        // The number advances here, before any continue, so messages give the block's zero-based
        // place in the report even after skipped ones.
        const std::string where = "block " + std::to_string(n++) + ": ";
        const std::string placement = block["placement"];
        if (block["tape_index"].is_null()) {
            // Only a block with a known kind other than #20 has to be on the tape; silence and
            // blocks without a kind may have a null index.
            if (placement == "block" && !block["kind"].is_null() && block["kind"] != "20")
                check.fail(where + "a block of signal missing from the tape");
            continue;
        }
        const auto index = block["tape_index"].get<uint64_t>();
        // Must come before getBlock: an index equal to the number of blocks is already past the
        // end.
        if (index >= tape.getNumBlocks()) {
            check.fail(where + "tape_index past the tape");
            continue;
        }
        const TZX_Blocks::Block& onTape = *tape.getBlock(index);
        // A pause has no tape block of its own; its index names the block that carries it. It is
        // therefore left out of placed, or that block would seem to be placed twice.
        if (placement == "pause") {
            if (!dynamic_cast<const TZX_Blocks::BlockWithPause*>(&onTape))
                check.fail(where + "a pause added to a block without one");
            continue;
        }
        if (placement != "block") {
            check.fail(where + placement + " with a tape_index");
            continue;
        }
        // Counted before the comparisons below, so a block with a wrong kind is not reported a
        // second time as unplaced.
        ++placed[index];
        if (block["kind"] != hexId(onTape.getId()))
            check.fail(where + "kind " + block["kind"].dump() + ", the tape has #" + hexId(onTape.getId()));
        uint64_t bytes = 0;
        if (const auto data = dataOf(onTape)) {
            bytes = data->size();
            // The last data byte is the stored checksum and the XOR runs over those before it. For
            // FF 01 02 FC the sum is FF, FE, then FC, which equals the last byte, so checksum_ok
            // must be true. The report's checksum is compared with the computed sum, not the
            // stored byte. Empty data is skipped because it has no last byte.
            const bool xorChecksum =
                onTape.getId() == TZX_Blocks::Block10::Id || onTape.getId() == TZX_Blocks::Block11::Id;
            if (xorChecksum && !data->empty()) {
                uint8_t sum = 0;
                for (size_t i = 0; i + 1 < data->size(); ++i)
                    sum ^= (*data)[i];
                if (block["checksum"] != sum || block["checksum_ok"] != (sum == data->back()))
                    check.fail(where + "checksum other than the tape's data give");
            }
        } else if (onTape.getId() == TZX_Blocks::Block15::Id) {
            bytes = onTape.getSize() - onTape.getHeaderLength();
        }
        // For kinds that neither branch above measures, bytes is still 0 and the report must say 0
        // as well.
        if (block["bytes"] != bytes)
            check.fail(where + "bytes " + block["bytes"].dump() + ", the tape has " + std::to_string(bytes));
    }
    // The loader command before the first MSX header is the driver's own, like the information blocks.
    const auto loaderCommand = [&](uint64_t i) {
        return tape.getBlock(i)->getId() == TZX_Blocks::Block35::Id;
    };
    // Looks from the tape's side, which the first loop cannot do: a block no report entry names
    // reads as 0 here, and one claimed twice as 2. Both fail.
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const uint8_t id = tape.getBlock(i)->getId();
        if (isInformation(id) || loaderCommand(i))
            continue;
        if (placed[i] != 1)
            check.fail("tape block " + std::to_string(i) + " (#" + hexId(id) + ") placed by " +
                       std::to_string(placed[i]) + " blocks of the report");
    }
}

void checkLabels(const json& report, const fs::path& labelsFile, Check& check) {
    const auto text = e2e::readFile(labelsFile);
    if (!text) {
        check.fail("no label track");
        return;
    }
    const json& rate = report["recording"]["sample_rate"];
    // Without a rate, samples cannot be turned into seconds, so the track has to be empty.
    if (rate.is_null() || rate == 0) {
        if (!text->empty())
            check.fail("labels without a sample rate");
        return;
    }
    // The times the report gives, in the order of the track.
    std::vector<std::pair<uint64_t, uint64_t>> expected;
    // Each block's region comes first, then its events as points whose start and end are the same
    // sample. Labels are paired by position, so the track must keep this order.
    for (const json& block : report["blocks"]) {
        expected.emplace_back(block["first_sample"], block["last_sample"]);
        for (const json& event : block["events"])
            expected.emplace_back(event["sample"], event["sample"]);
    }
    const std::vector<std::string> lines = e2e::splitLines(*text);
    if (!text->empty() && text->back() != '\n')
        check.fail("the label track does not end with a line end");
    // Returns on a different count, since the pairing below would be shifted or run past the end
    // of expected.
    if (lines.size() != expected.size()) {
        check.fail(std::to_string(lines.size()) + " labels for " + std::to_string(expected.size()) +
                   " blocks and events");
        return;
    }
    const std::regex label(R"(^(\d+\.(?:\d{6}|\d{9}))\t(\d+\.(?:\d{6}|\d{9}))\t([^\t\r\n]+)$)");
    const double samplesPerSecond = rate.get<double>();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, label)) {
            check.fail("label " + std::to_string(i) + " is not start<TAB>end<TAB>text: " + lines[i]);
            continue;
        }
        // Turns seconds back into samples. At 44100 Hz sample 100000 is written as 2.267574, which
        // gives 100000.013; rounding to six decimals costs far less than the one sample allowed.
        const double start = std::stod(m[1]) * samplesPerSecond;
        const double end = std::stod(m[2]) * samplesPerSecond;
        if (std::fabs(start - static_cast<double>(expected[i].first)) > 1.0 ||
            std::fabs(end - static_cast<double>(expected[i].second)) > 1.0)
            check.fail("label " + std::to_string(i) + " more than a sample off the report: " + lines[i]);
    }
}

} // namespace

// Returns 0 when every check made passes, 1 on a mismatch or when the case cannot be run, and 2 on
// wrong usage.
int main(int argc, char** argv) {
    if (argc != 7) {
        std::cout << "usage: report_e2e_runner PROGRAM CASE_DIR WORK_DIR BUILD_DIR SOURCE_DIR PAGES_DIR\n";
        return 2;
    }
    // Paths are made absolute because the program is started in the work folder, where relative
    // ones would point elsewhere.
    const std::string program = fs::absolute(argv[1]).string();
    const fs::path caseDir = fs::absolute(argv[2]);
    const fs::path workDir = fs::absolute(argv[3]);
    const fs::path sourceDir = fs::absolute(argv[5]);
    const fs::path pagesDir = fs::absolute(argv[6]);

    std::error_code ec;
    // Clears files of an earlier run, which could otherwise be taken for this run's output.
    fs::remove_all(workDir, ec);
    fs::create_directories(workDir);
    fs::create_directories(pagesDir);
    if (fs::is_directory(caseDir / "in"))
        fs::copy(caseDir / "in", workDir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (!e2e::runSetup(caseDir / "setup", workDir, argv[4], sourceDir.string()))
        return 1;

    std::vector<std::string> args{"-report", kReport, "-labels", kLabels, "-html", kPage};
    if (auto text = e2e::readFile(caseDir / "args"))
        for (const std::string& arg : e2e::splitLines(*text))
            args.push_back(arg);
    // A case's own report switches come later and win.
    const std::string reportName = lastValue(args, "-report");
    const std::string labelsName = lastValue(args, "-labels");
    const std::string pageName = lastValue(args, "-html");
    std::optional<fs::path> stdinFile;
    if (fs::exists(caseDir / "stdin"))
        stdinFile = caseDir / "stdin";
    const auto result =
        e2e::runProgram(program, args, workDir, stdinFile, fs::exists(caseDir / "unprivileged"));
    if (!result) {
        std::cout << "could not run " << program << "\n";
        return 1;
    }

    Check check;
    // A case without a code file expects 0.
    const int expectedCode = std::atoi(e2e::readFile(caseDir / "code").value_or("0").c_str());
    if (result->exitCode != expectedCode)
        check.fail("exit code: expected " + std::to_string(expectedCode) + ", got " +
                   std::to_string(result->exitCode));
    const auto reportText = e2e::readFile(workDir / reportName);
    // With no report there is nothing to compare the labels or page with, so the run ends here;
    // that is accepted only if the case expects a nonzero code.
    if (!reportText) {
        if (expectedCode == 0)
            check.fail("no report written");
        if (check.ok)
            fs::remove_all(workDir, ec);
        return check.ok ? 0 : 1;
    }
    // The false turns off exceptions, so malformed text gives a discarded value that goes on to
    // the schema check instead of ending the runner.
    const json report = json::parse(*reportText, nullptr, false);
    const auto schemaText = e2e::readFile(sourceDir / "report" / "report.schema.json");
    if (!schemaText) {
        std::cout << "no schema\n";
        return 1;
    }
    const report_test::SchemaValidator schema(json::parse(*schemaText));
    const std::vector<std::string> invalid = schema.errors(report);
    for (const std::string& error : invalid)
        check.fail("schema: " + error);
    // The checks index fields and convert types without testing them first, which holds only for a
    // report that fits the schema.
    if (invalid.empty()) {
        checkTotals(report, check);
        // Without a -tsx switch the name is empty and the path is the work folder itself, which is
        // no regular file, so the tape check is skipped.
        const fs::path tapeFile = workDir / lastValue(args, "-tsx");
        if (result->exitCode == 0 && fs::is_regular_file(tapeFile))
            checkTape(report, tapeFile, check);
        checkLabels(report, workDir / labelsName, check);
    }
    if (!fs::is_regular_file(workDir / pageName)) {
        check.fail("no page written");
    } else {
        // Page and report are stored under the case's name, which pairs them and keeps cases with
        // different names apart in the shared folder.
        const std::string caseName = caseDir.filename().string();
        fs::copy_file(workDir / pageName, pagesDir / (caseName + ".html"),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(workDir / reportName, pagesDir / (caseName + ".json"),
                      fs::copy_options::overwrite_existing);
    }
    // After a failure the work folder stays, with the files the messages refer to.
    if (check.ok)
        fs::remove_all(workDir, ec);
    return check.ok ? 0 : 1;
}
