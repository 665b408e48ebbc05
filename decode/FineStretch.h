#pragma once

#include <cstdint>
#include <vector>

// The values v of a stretch of a recording as the decoder reads them: in fine steps of 1/256 of a sample
// unit of 8 bits (a 16-bit sample is one step), less the mains hum, times the gain of a quiet recording.
// The decoder never holds the whole recording at this resolution: each pass reads the stretch it works
// on, with the margin its moving means need.
class FineStretch {
public:
    static constexpr int32_t kFineSteps = 256;

    FineStretch() = default;
    // `values` of the samples from `first` on, of a recording of `recordingSamples`.
    FineStretch(uint64_t first, std::vector<int32_t> values, uint64_t recordingSamples)
        : firstSample(first), recordingLength(recordingSamples), values(std::move(values)) {}

    uint64_t begin() const { return firstSample; }
    uint64_t end() const { return firstSample + values.size(); }
    int32_t fineValue(uint64_t i) const { return values[i - firstSample]; }
    double sampleValue(uint64_t i) const { return values[i - firstSample] * (1.0 / kFineSteps); }
    // The moving mean of v over [i-h, i+h], clipped at the ends of the recording, for i in [from, to); the
    // stretch holds every sample of those windows.
    std::vector<double> movingMean(uint64_t from, uint64_t to, uint64_t h) const;

private:
    uint64_t firstSample = 0;
    uint64_t recordingLength = 0;
    std::vector<int32_t> values;
};
