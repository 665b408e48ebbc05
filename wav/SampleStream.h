#pragma once

#include <cstdint>
#include <span>

// The samples of a recording at the resolution its source holds them, for the front ends that decide
// the levels themselves (-robust, -decode): values as fractions of full scale (-1 to 1 for PCM, where an
// 8-bit sample b is (b - 128) / 128 and a 16-bit sample s is s / 32768; float files may go beyond), read
// a stretch at a time. A front end that passes over the recording more than once reads it again from
// its source each time, so no copy of the recording at full resolution is kept beside the 8-bit
// samples of the default path.
//
// Sources: the WAV file read again (WavFileSamples, canonical or through the wide reader's channel
// choice), samples held in memory (MemorySamples.h), and stages over another stream (a resampler).
class SampleStream {
public:
    SampleStream() = default;
    SampleStream(const SampleStream&) = delete;
    SampleStream& operator=(const SampleStream&) = delete;
    virtual ~SampleStream() = default;

    virtual uint32_t sampleRate() const = 0;
    virtual uint64_t sampleCount() const = 0;
    // The step between two neighbouring values the source can hold, as a fraction of full scale
    // (1 / 128 at 8 bits, 1 / 32768 at 16); 0 where it has none (float samples). A front end keeps
    // clear of deciding on fluctuations of a step or two.
    virtual float resolution() const = 0;
    // Fills `out` with the samples from `first` on; samples past the end (and those a source can no
    // longer read) are 0. May be called from several threads at once, on any stretch, in any order.
    virtual void read(uint64_t first, std::span<float> out) const = 0;
};
