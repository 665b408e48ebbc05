/*
 * Raises the sample rate of a source by a whole factor, interpolating with a windowed sinc. The
 * constructor works out one row of weights for each position an output sample can take between two
 * source samples. A read fetches the stretch of source it needs, then weighs it with the row for
 * each output sample. Reads keep no state, so they can come in any order.
 */
#include "wav/ResampledStream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The bare name is the parameter, which may be 0; this->factor is the member, at least 1.
ResampledStream::ResampledStream(const SampleStream& source, uint32_t factor)
    : source(source), factor(std::max<uint32_t>(1, factor)), taps(this->factor * 2 * kHalfTaps, 0.0f) {
    const double width = static_cast<double>(kHalfTaps);
    for (uint32_t p = 0; p < this->factor; ++p) {
        const double offset = static_cast<double>(p) / this->factor;
        for (int64_t k = -kHalfTaps + 1; k <= kHalfTaps; ++k) {
            // The distance of source sample m + k from the output sample at m + offset.
            const double t = static_cast<double>(k) - offset;
            const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            // Blackman over [-width, width].
            const double phase = std::numbers::pi * (t + width) / width;
            const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
            // Row 0 falls on the source samples themselves, so exact weights of 1 and 0 pass them
            // through unchanged.
            taps[p * 2 * kHalfTaps + static_cast<size_t>(k + kHalfTaps - 1)] =
                p == 0 ? (k == 0 ? 1.0f : 0.0f) : static_cast<float>(sinc * window);
        }
    }
}

uint32_t ResampledStream::factorFor(uint32_t sampleRate, uint32_t lowestRate) {
    if (sampleRate == 0 || sampleRate >= lowestRate)
        return 1;
    // Rounded up to reach lowestRate: 8000 against 44100 gives 6, hence 48000.
    return (lowestRate + sampleRate - 1) / sampleRate;
}

void ResampledStream::read(uint64_t first, std::span<float> out) const {
    if (out.empty())
        return;
    if (factor == 1) {
        source.read(first, out);
        return;
    }
    // The source samples that the output samples [first, first + size) weigh, with the zeros before the
    // recording's start held as samples too.
    const auto firstBase = static_cast<int64_t>(first / factor);
    const auto lastBase = static_cast<int64_t>((first + out.size() - 1) / factor);
    const int64_t from = firstBase - kHalfTaps + 1;
    // One past the last sample weighed, lastBase + kHalfTaps.
    const int64_t to = lastBase + kHalfTaps + 1;
    std::vector<float> held(static_cast<size_t>(to - from), 0.0f);
    const int64_t readFrom = std::max<int64_t>(0, from);
    if (to > readFrom)
        source.read(static_cast<uint64_t>(readFrom),
                    std::span<float>(held).subspan(static_cast<size_t>(readFrom - from)));
    const uint64_t count = sampleCount();
    for (size_t i = 0; i < out.size(); ++i) {
        const uint64_t n = first + i;
        if (n >= count) {
            out[i] = 0.0f;
            continue;
        }
        const auto base = static_cast<int64_t>(n / factor);
        // With factor 4, n = 10 gives base 2 and row 2: halfway between source samples 2 and 3.
        const float* phaseTaps = taps.data() + (n % factor) * 2 * kHalfTaps;
        const float* x = held.data() + (base - kHalfTaps + 1 - from);
        float sum = 0.0f;
        for (int64_t k = 0; k < 2 * kHalfTaps; ++k)
            sum += phaseTaps[k] * x[k];
        out[i] = sum;
    }
}
