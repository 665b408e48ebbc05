#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One recording of the batch and the three files its rip writes.
struct RipJob {
    std::string wav; // as found from the arguments; the table shows it
    std::string tsx;
    std::string log;
    std::string report; // casRIP's JSON report of the rip, which the summary reads
    std::string page;   // casRIP's page of the rip (-html), when the batch makes an index
    uintmax_t sizeBytes = 0;
    // Why nothing can be ripped here (a missing file, a folder that cannot be read); empty otherwise.
    std::string problem;
};

struct JobList {
    std::vector<RipJob> jobs;
    // Outputs that would overwrite another output or a recording; the batch must not start.
    std::vector<std::string> conflicts;
};

// The recordings named by the arguments: each file as it is, each folder searched through its
// subfolders for *.wav in any case (symbolic links to folders are not followed), in name order; with
// `otherAudioFormats` (-ch, which reads them) also for the audio files of other formats (.flac, .ogg,
// .oga, .opus, .mp3, .aif, .aiff, .w64, .rf64, in any case). A
// recording named twice is ripped once. Each tape, log and report go beside the recording, or under `outDir`
// in the subfolders the recording has under the folder given (a file given goes to `outDir` itself).
// With `pages`, each rip's page goes beside its tape too.
JobList collectJobs(const std::vector<std::string>& inputs, const std::string& outDir,
                    const std::string& jsonFile, bool pages = false, bool otherAudioFormats = false);
