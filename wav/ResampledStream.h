#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "wav/SampleStream.h"

// A sample stream at a whole multiple of another's rate, for a front end that needs pulses of several
// samples from a recording at a low rate (a ONE pulse of MSX at 1200 baud is 1.67 samples at 8000 Hz).
// Band-limited: the samples between the source's are interpolated through a Blackman-windowed sinc cut off
// at the source's Nyquist frequency, over 16 source samples on either side; the source's own samples come
// through unchanged at every factor-th sample.
class ResampledStream : public SampleStream {
public:
    // The source must outlive the stream; a factor of 0 counts as 1.
    ResampledStream(const SampleStream& source, uint32_t factor);

    uint32_t sampleRate() const override { return source.sampleRate() * factor; }
    uint64_t sampleCount() const override { return source.sampleCount() * factor; }
    // The source's step: the samples between its own are finer, but carry no more of the signal.
    float resolution() const override { return source.resolution(); }
    void read(uint64_t first, std::span<float> out) const override;

    // The smallest factor that brings `sampleRate` to at least `lowestRate` (1 when it is there already).
    static uint32_t factorFor(uint32_t sampleRate, uint32_t lowestRate);

private:
    static constexpr int64_t kHalfTaps = 16;

    const SampleStream& source;
    uint32_t factor;
    // The taps of each phase: phase p weighs the source samples m - 15 ... m + 16 for output sample
    // m·factor + p.
    std::vector<float> taps;
};
