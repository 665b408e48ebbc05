#pragma once

#include <deque>
#include <string>
#include <vector>

// A folder of its own in the folder for temporary files, removed with everything in it at the end of
// its scope: the rips of the recordings go there. The folder and the files named through it are in
// the table of temporary files, so that a signal that ends the program removes them too.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return folder; } // empty when none could be made

    // The path of `name` in the folder, noted for removal on a signal.
    std::string fileNamed(const std::string& name);

private:
    std::string folder;
    std::deque<std::string> files; // kept in place: the table holds their texts
    std::vector<int> slots;
};

// Stops the rip that is running, if any, and waits for it to end (it removes its own temporary files
// as it ends). Async-signal-safe: the handler of an ending signal runs it.
void stopRunningTake(int signal);

// The casRIP next to the running program.
std::string casripBesideMerge();

// Rips the recording with `casrip -di SWITCHES -wav RECORDING -tsx TAPE -report REPORT`, its output into
// LOG. True when casRIP ended with exit code 0; otherwise `problem` says why, for the error line.
bool ripTake(const std::string& casrip, const std::vector<std::string>& switches,
             const std::string& recording, const std::string& tape, const std::string& report,
             const std::string& log, std::string& problem);
