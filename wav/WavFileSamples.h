#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "wav/PcmFrames.h"
#include "wav/SampleStream.h"

// The samples of a WAV file at full resolution, read again from the file on every read(): the chosen
// signal (a channel, or the mean of all) of PCM frames of 8 to 32 bits or float frames of 32 or 64 bits.
// Reads at positions in the file, so threads share one open file; the file must stay as it was while
// the stream reads it (a pipe cannot be read again: copy it to a file first, TemporaryCopy).
class WavFileSamples : public SampleStream {
public:
    // None when the file cannot be opened or its frames are of no kind this reader takes.
    static std::unique_ptr<WavFileSamples> open(const std::string& fileName, const PcmFrames& frames,
                                                uint32_t sampleRate);
    ~WavFileSamples() override;

    uint32_t sampleRate() const override { return rate; }
    uint64_t sampleCount() const override { return frames.frameCount; }
    // 2^-(bits - 1) for PCM; none for float.
    float resolution() const override;
    void read(uint64_t first, std::span<float> out) const override;

private:
    WavFileSamples(int descriptor, const PcmFrames& frames, uint32_t rate)
        : descriptor(descriptor), frames(frames), rate(rate) {}

    int descriptor;
    PcmFrames frames;
    uint32_t rate;
};
