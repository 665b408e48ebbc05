#pragma once

#include <cstdint>
#include <span>

namespace Rippers {

// What a run of the pulse list holds, for a detector that proves that no start inside the run can
// give it a block, so that it need not scan the run again from every position: a steady tone that
// no ripper takes would otherwise be scanned once per pulse sequence block cut from it.
// A detector's scan this many pulses long that finds nothing is worth proving for the starts after
// it. Tuned for speed on long tones; any length gives the same blocks.
inline constexpr uint64_t kLongScanPulses = 4096;

struct PulseRunBounds {
    uint64_t first = 0; // the run: pulses first to end - 1
    uint64_t end = 0;
    uint32_t shortest = 0;
    uint32_t longest = 0;
    uint64_t totalSamples = 0;
    // Bounds on the mean length of any stretch of at least `minimumStretch` pulses of the run (the
    // shortest and longest pulse when the run is shorter than that).
    double lowestMean = 0.0;
    double highestMean = 0.0;

    static PulseRunBounds of(std::span<const uint32_t> lengths, uint64_t first, uint64_t end,
                             uint32_t minimumStretch);
};

// Half the spacing of single-precision values around `value`: the most that rounding a sum of
// whole numbers no larger than it can add or lose per addition (0 while such sums are exact).
double floatRoundingBound(double value);

} // namespace Rippers
