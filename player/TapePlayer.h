#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/SignalSink.h"
#include "tzx/TZX_Class.h"

namespace player {

struct PlayOptions {
    uint32_t sampleRate = 44100;
    // What a stop-the-tape command (a #20 of 0 ms, a #2A) becomes: a pause of this length.
    uint32_t stopGapMs = 2000;
    // Bounds for a tape that would play on for ever or far too long (loops of loops, a damaged length):
    // playing stops with a warning once one of them is reached.
    uint64_t maxSamples = UINT64_MAX;
    uint64_t maxPulses = uint64_t{1} << 28;
    uint64_t maxBlocksPlayed = uint64_t{1} << 26;
    uint64_t maxJumps = uint64_t{1} << 20;
};

struct PlayWarning {
    uint64_t block; // index of the block in the tape
    double seconds; // where on the recording
    std::string text;
};

struct PlayReport {
    std::vector<PlayWarning> warnings;
    // Warnings beyond the first kMaxWarnings, counted only.
    uint64_t warningsNotKept = 0;
    uint64_t blocksPlayed = 0;
    uint64_t pulses = 0;
    uint64_t samples = 0;
    // False when playing stopped before the end of the tape (an endless loop, a bound, a bad jump).
    bool reachedEnd = true;

    static constexpr size_t kMaxWarnings = 100;
};

// Plays a tape into a signal: every block that makes a signal as TZX 1.21 (and the MSX block #4B)
// describes it, on the T-state clock, with loops, jumps and calls followed (an endless loop is found
// and stopped), information, group and select blocks skipped. The recording ends with its last pulse
// and its last silence closed by edges (see endRecording). Damaged blocks play as far as they can and
// are reported; nothing here ends the process or throws.
PlayReport playTape(const TZX_Class& tape, const PlayOptions& options, SignalSink& sink);

} // namespace player
