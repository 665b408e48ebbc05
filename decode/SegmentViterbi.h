#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "decode/DecoderGrammar.h"

// The exact semi-Markov Viterbi decoder over one burst of a recording: the sequence of segments (states
// of the grammar with their lengths) that maximises the summed segment scores minus the segment and
// succession costs. The first and the last segment may be of any state.
//
// The evidence of a sample is the gain in nats of a high level over silence per unit of level, x·a/σ²;
// the cost of any level, a²/(2σ²), is constant over blocks of samples. A segment of level s (+1, -1 or
// 0) scores s·Σevidence - |s|·Σcost.
//
// The evidence comes in windows, in order; the levels of the best path are written as soon as every
// path that can still win agrees on them, so the memory held follows how far back the paths still
// differ, not the length of the burst.
class SegmentViterbi {
public:
    // `levels` receives +1, -1 or 0 for every sample that will be added; `blockCost` holds the cost of a
    // level for each block of `blockSamples` samples from the first sample on. Every `settleInterval`
    // samples the decoder follows the paths back to settle what they agree on.
    static constexpr uint64_t kSettleInterval = uint64_t{1} << 16;
    SegmentViterbi(const DecoderGrammar& grammar, std::vector<float> blockCost, uint32_t blockSamples,
                   std::span<int8_t> levels, uint64_t settleInterval = kSettleInterval);
    ~SegmentViterbi();
    SegmentViterbi(const SegmentViterbi&) = delete;
    SegmentViterbi& operator=(const SegmentViterbi&) = delete;

    void add(std::span<const float> evidence);
    // Writes the levels of the samples not yet written; once, after the last add().
    void finish();
    // The most memory the back pointers took at one time, in bytes.
    uint64_t peakBytes() const;

    class Engine;

private:
    std::unique_ptr<Engine> engine;
};
