// The stream at a whole multiple of a recording's rate: band-limited interpolation between the source's
// samples, which come through unchanged, the same values however the stream is read, and zeros past its
// end.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "wav/MemorySamples.h"
#include "wav/ResampledStream.h"

namespace {

// Each value is computed from its index, with no running phase, so the same call at a multiple of
// the rate serves as the reference: index 6m at 48000 Hz is the same instant as index m at 8000
// Hz.
std::vector<float> sine(double hz, uint32_t rate, uint64_t count) {
    std::vector<float> out(count);
    for (uint64_t i = 0; i < count; ++i)
        out[i] =
            static_cast<float>(0.7 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

} // namespace

TEST(ResampledStream, InterpolatesASineBelowTheSourcesNyquistFrequency) {
    struct Case {
        double hz;
        uint32_t rate;
        uint32_t factor;
        double tolerance; // the window's transition band costs accuracy near the Nyquist frequency
    };
    // The frequencies lie at 0.25, 0.75 and about 0.87 of half the source rate, and the tolerance
    // widens with that share.
    for (const Case& c :
         {Case{1000.0, 8000, 6, 0.002}, Case{3000.0, 8000, 6, 0.01}, Case{4800.0, 11025, 4, 0.02}}) {
        const std::vector<float> low = sine(c.hz, c.rate, 4000);
        const FloatSamples source(low, c.rate);
        const ResampledStream high(source, c.factor);
        ASSERT_EQ(high.sampleRate(), c.rate * c.factor);
        ASSERT_EQ(high.sampleCount(), low.size() * c.factor);
        std::vector<float> out(high.sampleCount());
        high.read(0, out);
        const std::vector<float> expected = sine(c.hz, c.rate * c.factor, out.size());
        // Away from the ends, where the recording starts and stops abruptly.
        double worst = 0.0;
        // Leaves out 64 source samples at either end: at a factor of 6, n runs from 384 to 23615
        // of 24000. The bound adds rather than subtracts because the sizes are unsigned.
        for (size_t n = 64 * c.factor; n + 64 * c.factor < out.size(); ++n)
            worst = std::max(worst, static_cast<double>(std::fabs(out[n] - expected[n])));
        EXPECT_LT(worst, c.tolerance) << c.hz << " Hz at " << c.rate << " Hz";
        // Exact equality, right up to both ends: at a factor of 6, out[12] must be low[2] itself.
        for (size_t m = 0; m < low.size(); ++m)
            ASSERT_EQ(out[m * c.factor], low[m]) << m;
    }
}

TEST(ResampledStream, GivesTheSameValuesInAnyStretchAndZerosPastItsEnd) {
    const std::vector<float> low = sine(700.0, 8000, 500);
    const FloatSamples source(low, 8000);
    const ResampledStream high(source, 5);
    std::vector<float> whole(high.sampleCount());
    high.read(0, whole);
    // None of these lengths is a multiple of the factor 5, so pieces also start between source
    // samples. Of the 2500 values, 7, 64 and 333 leave short last pieces of 1, 4 and 169.
    for (const uint64_t piece : {1u, 7u, 64u, 333u}) {
        std::vector<float> parts;
        for (uint64_t from = 0; from < whole.size(); from += piece) {
            std::vector<float> part(std::min<uint64_t>(piece, whole.size() - from));
            high.read(from, part);
            parts.insert(parts.end(), part.begin(), part.end());
        }
        EXPECT_EQ(parts, whole) << "pieces of " << piece;
    }
    // The fill of 1 exposes values left unwritten. The read starts at 2480, so 20 values are real
    // and 20 lie past the end.
    std::vector<float> past(40, 1.0f);
    high.read(whole.size() - 20, past);
    for (size_t i = 20; i < past.size(); ++i)
        EXPECT_EQ(past[i], 0.0f) << i;
}

TEST(ResampledStream, FactorReachesTheLowestRate) {
    // The smallest whole factor that reaches the lowest rate: 8000 * 5 is only 40000, 8000 * 6 is
    // 48000.
    EXPECT_EQ(ResampledStream::factorFor(8000, 44100), 6u);
    EXPECT_EQ(ResampledStream::factorFor(11025, 44100), 4u);
    EXPECT_EQ(ResampledStream::factorFor(22050, 44100), 2u);
    EXPECT_EQ(ResampledStream::factorFor(44100, 44100), 1u);
    EXPECT_EQ(ResampledStream::factorFor(96000, 44100), 1u);
    // No multiple of a zero rate reaches 44100; the answer is 1, as for a rate already high
    // enough.
    EXPECT_EQ(ResampledStream::factorFor(0, 44100), 1u);
}
