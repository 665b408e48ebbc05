#pragma once

#include <cstdint>
#include <vector>

#include "wav/ParallelChunks.h"

// Level codes of a signed sample and the threshold that separates them: a sample is low at or below
// -threshold, high at or above +threshold, and in between otherwise.
namespace PulseLevel {
constexpr uint8_t low = 0;
constexpr uint8_t high = 1;
constexpr uint8_t none = 127;
constexpr int8_t threshold = 30;

constexpr uint8_t of(int8_t sample) {
    if (sample <= -threshold)
        return low;
    if (sample >= threshold)
        return high;
    return none;
}
} // namespace PulseLevel

// The pulses of a conditioned recording: the stretches between two successive level changes, each
// known by its first sample and its length in samples. Pulse k+1 starts where pulse k ends; the
// stretch after the last level change is not a pulse.
struct PulseList {
    std::vector<uint32_t> starts;
    std::vector<uint32_t> lengths;

    uint64_t size() const { return lengths.size(); }

    // One pass of the two-threshold trigger over signed samples. A change of level that comes one
    // sample after the last edge is ignored, so every pulse is at least 2 samples long. The plan says
    // how the pass is shared among threads; the list is the same whatever it says.
    static PulseList detect(const int8_t* samples, uint64_t sampleCount, const ChunkPlan& plan = {});
};
