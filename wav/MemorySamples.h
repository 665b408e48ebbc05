#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "wav/SampleStream.h"

// Sample streams over samples held in memory, which must outlive them.

// 8-bit offset-binary samples (128 is the zero line), as the default path holds them: a recording built
// in memory, whose 8 bits are all it has.
class OffsetBinarySamples : public SampleStream {
public:
    OffsetBinarySamples(std::span<const uint8_t> samples, uint32_t rate) : samples(samples), rate(rate) {}

    uint32_t sampleRate() const override { return rate; }
    uint64_t sampleCount() const override { return samples.size(); }
    float resolution() const override { return 1.0f / 128; }
    void read(uint64_t first, std::span<float> out) const override {
        for (size_t i = 0; i < out.size(); ++i) {
            const uint64_t k = first + i;
            out[i] =
                k < samples.size() ? static_cast<float>(static_cast<int>(samples[k]) - 128) / 128.0f : 0.0f;
        }
    }

private:
    std::span<const uint8_t> samples;
    uint32_t rate;
};

// Samples as fractions of full scale, on a grid of `resolution` (0: none).
class FloatSamples : public SampleStream {
public:
    FloatSamples(std::span<const float> samples, uint32_t rate, float resolution = 0)
        : samples(samples), rate(rate), step(resolution) {}

    uint32_t sampleRate() const override { return rate; }
    uint64_t sampleCount() const override { return samples.size(); }
    float resolution() const override { return step; }
    void read(uint64_t first, std::span<float> out) const override {
        const uint64_t held =
            first < samples.size() ? std::min<uint64_t>(samples.size() - first, out.size()) : 0;
        if (held != 0)
            std::copy_n(samples.data() + first, held, out.data());
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(held), out.end(), 0.0f);
    }

private:
    std::span<const float> samples;
    uint32_t rate;
    float step;
};
