#pragma once

#include <algorithm>
#include <cstdint>

#include "wav/LargeArray.h"
#include "wav/SampleStream.h"

// A window onto a SampleStream for a pass that walks forward through it: at() hands out the samples
// of a stretch from a buffer refilled a window at a time, so the pass reads the stream in large reads
// and holds no more than a window of it.
class SampleWindow {
public:
    SampleWindow(const SampleStream& stream, uint64_t windowSamples)
        : stream(stream), windowSamples(std::max<uint64_t>(windowSamples, 1)) {}

    // The samples [first, first + count); valid until the next call. A window reaches no farther than
    // the end of the stream, so it never holds more than the stream has.
    const float* at(uint64_t first, uint64_t count) {
        if (first < begin || first + count > end) {
            const uint64_t left = stream.sampleCount() - std::min(stream.sampleCount(), first);
            const uint64_t length = std::max(count, std::min(windowSamples, left));
            values.resize(static_cast<size_t>(length));
            stream.read(first, std::span<float>(values.data(), values.size()));
            begin = first;
            end = first + length;
        }
        return values.data() + (first - begin);
    }

private:
    const SampleStream& stream;
    uint64_t windowSamples;
    LargeArray<float> values;
    uint64_t begin = 0, end = 0;
};
