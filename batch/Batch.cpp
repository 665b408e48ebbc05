#include "batch/Batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/BatchOptions.h"
#include "batch/MergedTakes.h"
#include "batch/ProgressLine.h"
#include "batch/ReportFolder.h"
#include "batch/RipJobs.h"
#include "batch/RipProcesses.h"
#include "batch/RipReport.h"
#include "batch/Summary.h"
#include "console/Console.h"
#include "console/TemporaryFiles.h"
#include "tzx/SafeFileOutput.h"

namespace {

// casRIP ends with this code when its switches are all right and only the WAV name is missing.
constexpr int kNoWavNameExitCode = 255;
// The index page of -html, in its folder.
constexpr const char* kIndexPage = "index.html";

int fail(const std::string& message) {
    Console::printErrorLine(message);
    std::cout.flush();
    return 1;
}

// A file of its own in the folder for temporary files, removed at the end of its scope (or by the
// signal that ends the batch).
class ScratchFile {
public:
    ScratchFile() {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error)
            folder = "/tmp";
        path = (folder / "casrip-batch.XXXXXX").string();
        const int fd = TemporaryFiles::create(path, slot);
        if (fd >= 0)
            close(fd);
        else
            path.clear();
    }
    ~ScratchFile() {
        if (!path.empty())
            unlink(path.c_str());
        TemporaryFiles::release(slot);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string path; // empty when none could be made

private:
    int slot = -1;
};

// Why the JSON summary cannot be written: no folder for it, or what the system said.
std::string jsonProblem(const std::string& jsonFile, const SafeFileOutput& output) {
    const std::string start = " Cannot write the JSON summary '" + jsonFile + "'";
    const std::filesystem::path folder = std::filesystem::path(jsonFile).parent_path();
    std::error_code error;
    if (output.errorNumber() == ENOENT && !folder.empty() && !std::filesystem::exists(folder, error))
        return start + ": no folder '" + folder.string() + "'...";
    return start + ": " + output.errorText() + "...";
}

// The JSON summary, opened before anything is ripped or read, so that a folder it cannot go into is
// found out before that, not after; it is written last. Nothing when none was asked for, or when it
// cannot be opened (`error` then holds the message).
std::unique_ptr<SafeFileOutput> openJson(const BatchOptions& options, std::string& error) {
    if (options.jsonFile.empty())
        return nullptr;
    auto json = std::make_unique<SafeFileOutput>(options.jsonFile);
    if (!json->isOpen()) {
        error = jsonProblem(options.jsonFile, *json);
        return nullptr;
    }
    return json;
}

// Lets casRIP check the switches once, before any rip: a bad value would fail every rip alike. Its
// report tells why it refuses them.
bool switchesAccepted(const std::string& casrip, const std::vector<std::string>& switches,
                      std::string& error) {
    const ScratchFile report;
    std::vector<std::string> args;
    if (!report.path.empty())
        args = {"-report", report.path};
    args.push_back("-di");
    args.insert(args.end(), switches.begin(), switches.end());
    int exitCode = 0;
    if (!runQuietly(casrip, args, exitCode)) {
        error = " Cannot run " + casrip + "...";
        return false;
    }
    if (exitCode == kNoWavNameExitCode)
        return true;
    const std::optional<JsonReport::Summary> summary =
        report.path.empty() ? std::nullopt : JsonReport::readSummary(report.path);
    const std::string reason = summary ? summary->error : "";
    error = " casRIP refuses the switches" + (reason.empty() ? std::string("...") : ": " + reason);
    return false;
}

// The switches of every rip: -di, the user's, and with several rips at once the cores shared out
// among them (the output is the same whatever the number of threads).
std::vector<std::string> ripSwitches(const BatchOptions& options, unsigned ripsAtOnce, unsigned cores) {
    std::vector<std::string> switches{"-di"};
    switches.insert(switches.end(), options.ripSwitches.begin(), options.ripSwitches.end());
    if (!options.ripThreadsGiven && ripsAtOnce > 1)
        switches.insert(switches.end(), {"-threads", std::to_string(std::max(1u, cores / ripsAtOnce))});
    return switches;
}

int exitCodeOf(const std::vector<FileReport>& reports) {
    const auto any = [&reports](Verdict verdict) {
        return std::any_of(reports.begin(), reports.end(),
                           [verdict](const FileReport& report) { return report.verdict == verdict; });
    };
    if (any(Verdict::Failed))
        return 1;
    return any(Verdict::Check) ? 2 : 0;
}

int summarize(const BatchOptions& options, const std::vector<FileReport>& reports, SafeFileOutput* json);
bool makeIndexFolder(const BatchOptions& options);

int runBatch(const BatchOptions& options) {
    const std::string casrip = casripBesideThisProgram();
    if (access(casrip.c_str(), X_OK) != 0)
        return fail(" casRIP not found beside casrip-batch (" + casrip + ")...");
    std::string error;
    if (!switchesAccepted(casrip, options.ripSwitches, error))
        return fail(error);

    std::string jsonError;
    const std::unique_ptr<SafeFileOutput> json = openJson(options, jsonError);
    if (!jsonError.empty())
        return fail(jsonError);

    if (!makeIndexFolder(options))
        return fail(" Cannot make the folder '" + options.htmlDir + "' for the index page...");
    const JobList list = collectJobs(options.inputs, options.outDir, options.jsonFile,
                                     !options.htmlDir.empty(), options.ripChannelGiven);
    if (!list.conflicts.empty()) {
        std::string message = " Output files would overwrite each other; nothing ripped:";
        for (const std::string& conflict : list.conflicts)
            message += "\n    " + conflict;
        return fail(message);
    }
    if (list.jobs.empty())
        return fail(" No WAV file found...");

    const unsigned cores = availableCores();
    const unsigned parallel = options.jobs ? options.jobs : cores;
    const auto ripsAtOnce = static_cast<unsigned>(std::min<size_t>(parallel, list.jobs.size()));
    const RipCommand command{casrip, ripSwitches(options, ripsAtOnce, cores)};

    uintmax_t totalBytes = 0;
    for (const RipJob& job : list.jobs)
        totalBytes += job.sizeBytes;
    std::vector<RipOutcome> outcomes;
    {
        ProgressLine progress(list.jobs.size(), totalBytes);
        outcomes = runRips(list.jobs, command, parallel,
                           [&](size_t i) { progress.fileDone(list.jobs[i].sizeBytes); });
    }

    std::vector<FileReport> reports;
    for (size_t i = 0; i < list.jobs.size(); ++i)
        reports.push_back(makeReport(list.jobs[i], outcomes[i]));
    if (options.mergeTakes) {
        std::vector<FileReport> merged = mergeTakes(mergeBesideThisProgram(), groupTakes(list.jobs), reports);
        reports.insert(reports.end(), std::make_move_iterator(merged.begin()),
                       std::make_move_iterator(merged.end()));
    }
    return summarize(options, reports, json.get());
}

// The table, and the JSON summary and the index page where asked for; the exit code of the box.
int summarize(const BatchOptions& options, const std::vector<FileReport>& reports, SafeFileOutput* json) {
    printSummaryTable(reports, std::cout);
    std::cout.flush();
    if (json) {
        json->stream() << summaryJson(reports);
        if (!json->commit())
            return fail(jsonProblem(options.jsonFile, *json));
    }
    if (!options.htmlDir.empty()) {
        const std::string index = (std::filesystem::path(options.htmlDir) / kIndexPage).string();
        SafeFileOutput page(index);
        page.stream() << summaryPage(reports, options.htmlDir);
        if (!page.commit())
            return fail(" Cannot write the index page '" + index + "': " + page.errorText() + "...");
    }
    return exitCodeOf(reports);
}

// The folder of the index page, made where missing before any rip.
bool makeIndexFolder(const BatchOptions& options) {
    std::error_code error;
    return options.htmlDir.empty() || std::filesystem::is_directory(options.htmlDir, error) ||
           std::filesystem::create_directories(options.htmlDir, error);
}

// -summarize: the summary of the reports under a folder, nothing ripped.
int summarizeReports(const BatchOptions& options) {
    if (!options.inputs.empty() || !options.ripSwitches.empty())
        return fail(" -summarize takes no recordings and no casRIP switches...");
    if (options.mergeTakes)
        return fail(
            " -merge merges the takes a batch rips: run casrip-merge on the tapes of a box ripped before...");
    std::string error;
    const std::unique_ptr<SafeFileOutput> json = openJson(options, error);
    if (!error.empty())
        return fail(error);
    if (!makeIndexFolder(options))
        return fail(" Cannot make the folder '" + options.htmlDir + "' for the index page...");
    const std::vector<FoundRip> rips = findReportedRips(options.summarizeDir);
    if (rips.empty())
        return fail(" No report (*.report.json) found under '" + options.summarizeDir + "'...");
    std::vector<FileReport> reports;
    for (const FoundRip& rip : rips)
        reports.push_back(makeReport(rip.job, rip.outcome));
    return summarize(options, reports, json.get());
}

} // namespace

int runCasripBatch(const std::vector<std::string>& args) {
    std::string error;
    const auto options = readBatchArguments(args, error);
    if (!options) {
        const int code = fail(error);
        printBatchUsage();
        return code;
    }
    if (options->showUsage) {
        printBatchUsage();
        return 0;
    }
    if (!options->summarizeDir.empty())
        return summarizeReports(*options);
    if (options->inputs.empty())
        return fail(" No recording or folder given...");
    return runBatch(*options);
}
