#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

// One line on standard error, redrawn every second while the batch runs, when standard error is a
// terminal: files done of all, the time elapsed, and a rough time left from the share of bytes done.
// Nothing at all when standard error is no terminal. The line is wiped when the batch ends.
class ProgressLine {
public:
    ProgressLine(size_t totalFiles, uintmax_t totalBytes);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void fileDone(uintmax_t bytes);

private:
    void redrawEverySecond();
    void draw();

    const size_t totalFiles;
    const uintmax_t totalBytes;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable wake;
    size_t filesDone = 0;
    uintmax_t bytesDone = 0;
    bool stopping = false;
    std::thread redrawer;
};
