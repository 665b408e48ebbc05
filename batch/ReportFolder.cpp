/*
 * Rebuilds the rows of a finished batch from the report files under a folder, without running a
 * rip. collect walks the tree and gathers report paths, ripOf turns each into a job and an
 * outcome, and findReportedRips sorts them together with the folders that could not be listed.
 */
#include "batch/ReportFolder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportEnding = ".report.json";

// The name must be longer than the ending, so NAME is not empty when ripOf cuts the ending off.
bool isReport(const fs::path& path) {
    const std::string name = path.filename().string();
    const std::string ending = kReportEnding;
    return name.size() > ending.size() &&
           name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// What the report says of its rip; a report that cannot be read still names its file, which the
// summary then shows as failed.
FoundRip ripOf(const fs::path& reportFile) {
    FoundRip rip;
    const std::string name = reportFile.string();
    const std::string base = name.substr(0, name.size() - std::string(kReportEnding).size());
    rip.job.report = name;
    rip.job.wav = name;
    // Starts out as a rip that ran and failed; a readable summary replaces the exit code.
    rip.outcome.started = true;
    rip.outcome.exited = true;
    rip.outcome.exitCode = 1;
    if (const std::optional<JsonReport::Summary> summary = JsonReport::readSummary(name)) {
        if (!summary->wavFileName.empty())
            rip.job.wav = summary->wavFileName;
        const std::vector<std::string>& arguments = summary->arguments;
        // There is no break, so the last -tsx wins. One without a value after it is passed over.
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "-tsx")
                rip.job.tsx = arguments[i + 1];
        rip.outcome.exitCode = summary->failed ? 1 : 0;
    }
    std::error_code ec;
    // The path may be relative to another folder, or the box may have been moved. out/A.tsx is
    // then taken as A.tsx beside the report, whether or not it is there.
    if (!rip.job.tsx.empty() && !fs::exists(rip.job.tsx, ec))
        rip.job.tsx = (reportFile.parent_path() / fs::path(rip.job.tsx).filename()).string();
    if (fs::exists(base + ".log", ec))
        rip.job.log = base + ".log";
    if (fs::exists(base + ".html", ec))
        rip.job.page = base + ".html";
    return rip;
}

// An error ends the listing of this folder only: reports already found stay, and the folder gets a
// row with the problem. Links to report files are accepted, links to folders are not entered.
void collect(const fs::path& folder, std::vector<fs::path>& reports, std::vector<FoundRip>& unreadable) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        if (it->is_directory(statusError) && !it->is_symlink(statusError))
            collect(it->path(), reports, unreadable);
        else if (it->is_regular_file(statusError) && isReport(it->path()))
            reports.push_back(it->path());
    }
    if (error) {
        FoundRip rip;
        rip.job.wav = folder.string();
        rip.job.problem = "cannot read the folder: " + error.message();
        unreadable.push_back(rip);
    }
}

} // namespace

std::vector<FoundRip> findReportedRips(const std::string& folder) {
    std::vector<fs::path> reports;
    std::vector<FoundRip> rips;
    collect(folder, reports, rips);
    for (const fs::path& report : reports)
        rips.push_back(ripOf(report));
    // Directory order is arbitrary, so sorting keeps the table steady. Paths compare part by part,
    // which puts a/x before a-b/x, unlike plain strings.
    std::stable_sort(rips.begin(), rips.end(), [](const FoundRip& a, const FoundRip& b) {
        return fs::path(a.job.wav) < fs::path(b.job.wav);
    });
    return rips;
}
