#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "rippers/LengthRange.h"

using Rippers::LengthRange;

TEST(LengthRange, HoldsExactlyTheLengthsThatPassTheSinglePrecisionTest) {
    // The tolerance tests of the rippers, |length - expected| <= factor * expected in single precision,
    // for expected lengths from a fraction of a sample to hundreds of samples, against every length
    // from 0 to well past the range.
    for (float factor : {0.15f, 0.16f, 0.25f, 0.5f, 0.0f}) {
        for (float expected = 0.3f; expected < 400.0f; expected *= 1.0137f) {
            const float bound = factor * expected;
            const auto passes = [&](uint64_t length) {
                return std::fabs(static_cast<float>(length) - expected) <= bound;
            };
            const LengthRange range = LengthRange::around(static_cast<uint64_t>(std::llround(expected)),
                                                          static_cast<uint64_t>(bound) + 2, passes);
            for (uint64_t length = 0; length < 1000; ++length)
                ASSERT_EQ(range.contains(length), passes(length))
                    << "expected " << expected << ", factor " << factor << ", length " << length;
        }
    }
}
