#include "batch/RipJobs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The extensions of the audio files that casRIP reads through -ch besides WAV.
constexpr std::string_view kOtherAudioExtensions[] = {".flac", ".ogg",  ".oga", ".opus", ".mp3",
                                                      ".aif",  ".aiff", ".w64", ".rf64"};

bool isRecording(const fs::path& path, bool otherAudioFormats) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".wav")
        return true;
    return otherAudioFormats && std::find(std::begin(kOtherAudioExtensions), std::end(kOtherAudioExtensions),
                                          extension) != std::end(kOtherAudioExtensions);
}

// One name for one file however it was written: symbolic links and "..", resolved as far as the path
// exists.
std::string fileKey(const fs::path& path) {
    std::error_code error;
    fs::path key = fs::weakly_canonical(path, error);
    // The fallback works on the text of the path alone and resolves no links.
    if (error)
        key = fs::absolute(path, error).lexically_normal();
    return key.string();
}

class JobCollector {
public:
    JobCollector(const std::string& outDir, bool pages, bool otherAudioFormats)
        : outDir(outDir), pages(pages), otherAudioFormats(otherAudioFormats) {}

    void addInput(const std::string& input);
    JobList finish(const std::string& jsonFile);

private:
    void addFolder(const fs::path& folder, const fs::path& root);
    void addFolderEntry(const fs::path& path, const fs::path& root);
    void addRecording(const fs::path& wav, const fs::path& relative);
    void addProblem(const std::string& what, const std::string& problem);

    fs::path outDir;
    bool pages;
    bool otherAudioFormats;
    std::vector<RipJob> jobs;
    // Holds keys from fileKey, so a.wav and ./a.wav count as one recording.
    std::set<std::string> seenInputs;
};

// A file named outright is taken whatever its extension; only the folder search filters by it.
void JobCollector::addInput(const std::string& input) {
    std::error_code error;
    const fs::file_status status = fs::status(input, error);
    if (error || !fs::exists(status)) {
        addProblem(input, "cannot read: " + (error ? error.message() : std::string("no such file")));
        return;
    }
    // The folder named is the root for everything below it: side/a.wav keeps its subfolder, while
    // a single file keeps just its name.
    if (fs::is_directory(status))
        addFolder(input, input);
    else
        addRecording(input, fs::path(input).filename());
}

void JobCollector::addFolder(const fs::path& folder, const fs::path& root) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    if (error) {
        addProblem(folder.string(), "cannot read the folder: " + error.message());
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
        std::error_code statusError;
        // A link to a folder is not followed, so a link back up cannot make the search endless.
        if (entry.is_directory(statusError) && !entry.is_symlink(statusError))
            addFolder(entry.path(), root);
        else if (isRecording(entry.path(), otherAudioFormats))
            addFolderEntry(entry.path(), root);
    }
}

// What a file type is called in a note.
const char* typeName(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::character:
        return "a character device";
    case fs::file_type::block:
        return "a block device";
    default:
        return "not a regular file";
    }
}

// A recording found inside a folder (by its extension): a recording, or a failed row that says why it is
// none. A link to a folder is a folder, not followed. Only regular files are ripped there: a FIFO would hold
// up the batch until something writes to it.
void JobCollector::addFolderEntry(const fs::path& path, const fs::path& root) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        addProblem(path.string(), "cannot read: " + (error ? error.message() : std::string("no such file")));
        return;
    }
    if (fs::is_directory(status))
        return;
    if (!fs::is_regular_file(status)) {
        addProblem(path.string(),
                   std::string(typeName(status.type())) + ": only regular files are ripped inside a folder");
        return;
    }
    addRecording(path, path.lexically_relative(root));
}

void JobCollector::addRecording(const fs::path& wav, const fs::path& relative) {
    if (!seenInputs.insert(fileKey(wav)).second)
        return;
    RipJob job;
    job.wav = wav.string();
    fs::path base = outDir.empty() ? wav : outDir / relative;
    job.tsx = fs::path(base).replace_extension(".tsx").string();
    job.log = fs::path(base).replace_extension(".log").string();
    job.report = fs::path(base).replace_extension(".report.json").string();
    if (pages)
        job.page = fs::path(base).replace_extension(".html").string();
    std::error_code error;
    job.sizeBytes = fs::file_size(wav, error);
    if (error)
        job.sizeBytes = 0;
    jobs.push_back(std::move(job));
}

void JobCollector::addProblem(const std::string& what, const std::string& problem) {
    RipJob job;
    job.wav = what;
    job.problem = problem;
    jobs.push_back(std::move(job));
}

JobList JobCollector::finish(const std::string& jsonFile) {
    JobList list;
    // Every file the batch writes, with what writes it; a name met twice would be overwritten.
    std::map<std::string, std::string> writers;
    for (const RipJob& job : jobs)
        if (job.problem.empty())
            writers.emplace(fileKey(job.wav), "the recording " + job.wav);
    const auto claim = [&](const std::string& file, const std::string& writer) {
        const auto [it, added] = writers.emplace(fileKey(file), writer);
        if (!added)
            list.conflicts.push_back(writer + " would overwrite " + it->second + " (" + file + ")");
        return added;
    };
    for (const RipJob& job : jobs) {
        if (!job.problem.empty())
            continue;
        // A report has the name of its tape but for the ending: reports collide where tapes do, which
        // is said once.
        const bool tapeFree = claim(job.tsx, "the tape of " + job.wav);
        claim(job.log, "the log of " + job.wav);
        if (tapeFree)
            claim(job.report, "the report of " + job.wav);
        if (tapeFree && !job.page.empty())
            claim(job.page, "the page of " + job.wav);
    }
    if (!jsonFile.empty())
        claim(jsonFile, "the JSON summary");
    list.jobs = std::move(jobs);
    return list;
}

} // namespace

JobList collectJobs(const std::vector<std::string>& inputs, const std::string& outDir,
                    const std::string& jsonFile, bool pages, bool otherAudioFormats) {
    JobCollector collector(outDir, pages, otherAudioFormats);
    for (const std::string& input : inputs)
        collector.addInput(input);
    return collector.finish(jsonFile);
}
