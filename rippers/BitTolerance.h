#pragma once

#include <cmath>
#include <cstdint>

#include "rippers/LengthRange.h"

namespace Rippers {

// How far the pulses of a KCS bit of one value may lie from their expected length at one baud rate:
// a bit fits when its first and last pulse lie within edgeBound of the expected length and the
// pulses between them within innerBound, or else when the sum of its pulses lies within sumBound of
// the nominal sum. Every form of the test is built from this one: on whole lengths, as ranges of
// them, on a bit that the silence cuts short, and the bounds of the proofs that no pilot tone starts
// in a run. The bounds are single precision, computed in this order: the blocks ripped depend on it.
struct BitTolerance {
    // Shares of the expected length, fixed by the output: the first and last pulse of a ZERO bit may be
    // off by a quarter of it and those of a ONE bit by half (both by half a ONE pulse), inner pulses by
    // 16 percent, the sum by a quarter of the nominal sum.
    static constexpr float kEdgeShare = 0.25f;
    static constexpr float kInnerShare = 0.16f;
    static constexpr float kSumShare = 0.25f;
    static constexpr float edgeFactor(uint8_t value) { return value ? 2.0f : 1.0f; }
    // The edge share of a `value` bit, for bounds computed in double precision.
    static constexpr double edgeShare(uint8_t value) {
        return static_cast<double>(kEdgeShare) * static_cast<double>(edgeFactor(value));
    }

    float expected = 0.0f; // samples per pulse
    uint32_t pulses = 0;
    float edgeBound = 0.0f;
    float innerBound = 0.0f;
    float nominalSum = 0.0f;
    float sumBound = 0.0f;

    BitTolerance() = default;
    BitTolerance(float expectedSamples, uint8_t value, uint32_t bitPulses)
        : expected(expectedSamples), pulses(bitPulses), edgeBound(kEdgeShare * edgeFactor(value) * expected),
          innerBound(kInnerShare * expected), nominalSum(static_cast<float>(pulses) * expected),
          sumBound(kSumShare * static_cast<float>(pulses) * expected) {}

    bool edgeFits(uint64_t length) const {
        return !(std::fabs(static_cast<float>(length) - expected) > edgeBound);
    }
    bool innerFits(uint64_t length) const {
        return !(std::fabs(static_cast<float>(length) - expected) > innerBound);
    }
    // Pulse i of the bit (0 is the first).
    bool pulseFits(uint64_t length, uint32_t i) const {
        return i == 0 || i + 1 == pulses ? edgeFits(length) : innerFits(length);
    }
    bool sumFits(uint64_t sum) const { return std::fabs(static_cast<float>(sum) - nominalSum) <= sumBound; }

    // The same three tests as ranges of whole lengths (of sums for the last).
    struct Ranges {
        LengthRange edge;
        LengthRange inner;
        LengthRange sum;
    };
    Ranges ranges() const {
        const auto centre = static_cast<uint64_t>(std::llround(expected));
        return {LengthRange::around(centre, static_cast<uint64_t>(edgeBound) + 2,
                                    [this](uint64_t length) { return edgeFits(length); }),
                LengthRange::around(centre, static_cast<uint64_t>(innerBound) + 2,
                                    [this](uint64_t length) { return innerFits(length); }),
                LengthRange::around(static_cast<uint64_t>(std::llround(nominalSum)),
                                    static_cast<uint64_t>(sumBound) + 2,
                                    [this](uint64_t sum) { return sumFits(sum); })};
    }
};

} // namespace Rippers
