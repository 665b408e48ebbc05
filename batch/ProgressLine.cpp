/*
 * Keeps one status line on the terminal up to date from a thread of its own, while other threads
 * report finished files through fileDone. The counters and the stop flag are shared under one
 * mutex, and a condition variable wakes the thread early when either changes. Without a terminal
 * no thread is started, and the counters are kept but not shown.
 */
#include "batch/ProgressLine.h"
#include "console/Console.h"

#include <unistd.h>

#include <string>

namespace {

// Rounds to whole seconds: 59.6 gives 1:00 and 3725.4 gives 1:02:05. Minutes are padded only after
// an hour.
std::string clockTime(double seconds) {
    const auto total = static_cast<long long>(seconds + 0.5);
    const long long hours = total / 3600, minutes = total / 60 % 60, secs = total % 60;
    std::string text;
    if (hours > 0)
        text = std::to_string(hours) + ":" + (minutes < 10 ? "0" : "");
    text += std::to_string(minutes) + ":" + (secs < 10 ? "0" : "") + std::to_string(secs);
    return text;
}

// write may take only part of the text, hence the loop. An error drops the rest of this redraw.
void writeToStderr(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

} // namespace

ProgressLine::ProgressLine(size_t totalFiles, uintmax_t totalBytes)
    : totalFiles(totalFiles), totalBytes(totalBytes) {
    if (!isatty(STDERR_FILENO))
        return;
    draw();
    redrawer = std::thread([this] { redrawEverySecond(); });
}

ProgressLine::~ProgressLine() {
    if (!redrawer.joinable())
        return;
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // The mutex must be free by now, as the thread needs it to wake and see `stopping`. Wiping
    // comes after the join, so no redraw can follow it.
    redrawer.join();
    writeToStderr(std::string("\r") + Console::CLEAR_TO_LINE_END);
}

void ProgressLine::fileDone(uintmax_t bytes) {
    {
        std::lock_guard lock(mutex);
        ++filesDone;
        bytesDone += bytes;
    }
    wake.notify_all();
}

void ProgressLine::redrawEverySecond() {
    std::unique_lock lock(mutex);
    while (!stopping) {
        const size_t drawnFiles = filesDone;
        // Ends after a second to move the clock on, or sooner when a file finishes. The lock is
        // released only while waiting.
        wake.wait_for(lock, std::chrono::seconds(1),
                      [this, drawnFiles] { return stopping || filesDone != drawnFiles; });
        if (!stopping)
            draw();
    }
}

// Called with the mutex held, or before the redrawing thread starts.
void ProgressLine::draw() {
    // At 30 seconds and a share of 0.25, 30 / 0.25 - 30 leaves 90, shown as 1:30.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string text = "\rcasrip-batch: " + std::to_string(filesDone) + " of " + std::to_string(totalFiles) +
                       " done, " + clockTime(elapsed) + " elapsed";
    // The rips take about as long as their recordings are large; with no size known, files count.
    const double doneShare = totalBytes > 0
                                 ? static_cast<double>(bytesDone) / static_cast<double>(totalBytes)
                                 : static_cast<double>(filesDone) / static_cast<double>(totalFiles);
    // A share this small (a broken file that failed at once) would give a wild figure.
    if (filesDone < totalFiles && doneShare >= 0.02)
        text += ", about " + clockTime(elapsed / doneShare - elapsed) + " left";
    writeToStderr(text + Console::CLEAR_TO_LINE_END);
}
