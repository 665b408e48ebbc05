#pragma once

#include <string>
#include <vector>

// A folder of its own in the folder for temporary files, removed with everything in it at the end of
// its scope: the rips of the recordings go there.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return folder; } // empty when none could be made

private:
    std::string folder;
};

// The casRIP next to the running program.
std::string casripBesideMerge();

// Rips the recording with `casrip -di SWITCHES -wav RECORDING -tsx TAPE -report REPORT`, its output into
// LOG. True when casRIP ended with exit code 0; otherwise `problem` says why, for the error line.
bool ripTake(const std::string& casrip, const std::vector<std::string>& switches,
             const std::string& recording, const std::string& tape, const std::string& report,
             const std::string& log, std::string& problem);
