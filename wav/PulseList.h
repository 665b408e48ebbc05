#pragma once

#include <cstdint>
#include <span>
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

// The first sample of every pulse, read from a start kept for every kPulsesPerStart-th pulse and the
// lengths of the pulses after it: pulse k+1 starts where pulse k ends, so a full array of starts would
// repeat what the lengths say at 4 bytes a pulse. Starts are sample indices in 32 bits, added in 32-bit
// arithmetic: a WAV file holds fewer than 2^32 samples, so they never wrap (were they to, they would
// wrap modulo 2^32 exactly as a running 32-bit sum of the lengths does).
class PulseStarts {
public:
    static constexpr uint64_t kPulsesPerStart = 32;

    PulseStarts() = default;
    // `kept` holds the start of pulses 0, kPulsesPerStart, 2 * kPulsesPerStart... of `lengths`.
    PulseStarts(std::span<const uint32_t> kept, std::span<const uint32_t> lengths)
        : kept(kept), lengths(lengths) {}

    // Start of pulse k, for k < size().
    uint32_t operator[](uint64_t k) const {
        uint32_t start = kept[k / kPulsesPerStart];
        for (uint64_t i = k - k % kPulsesPerStart; i < k; ++i)
            start += lengths[i];
        return start;
    }
    uint64_t size() const { return lengths.size(); }
    bool empty() const { return lengths.empty(); }
    uint32_t back() const { return (*this)[size() - 1]; }

private:
    std::span<const uint32_t> kept;
    std::span<const uint32_t> lengths;
};

// The pulses of a conditioned recording: the stretches between two successive level changes, each
// known by its first sample and its length in samples. Pulse k+1 starts where pulse k ends; the
// stretch after the last level change is not a pulse.
struct PulseList {
    std::vector<uint32_t> lengths;
    // The start of every PulseStarts::kPulsesPerStart-th pulse, from pulse 0 on.
    std::vector<uint32_t> keptStarts;

    uint64_t size() const { return lengths.size(); }
    PulseStarts starts() const { return {keptStarts, lengths}; }

    // One pass of the two-threshold trigger over signed samples. A change of level that comes one
    // sample after the last edge is ignored, so every pulse is at least 2 samples long. The plan says
    // how the pass is shared among threads; the list is the same whatever it says.
    static PulseList detect(const int8_t* samples, uint64_t sampleCount, const ChunkPlan& plan = {});
};
