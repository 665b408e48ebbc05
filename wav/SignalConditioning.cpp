// The conditioning of a loaded recording, in place: local gain, signed bytes, envelope filter.

#include <algorithm>

#include "wav/WAV_Class.h"

namespace {

// Below the peak margin a window counts as quiet on that side and is not stretched.
constexpr int kPeakMargin = 5;
// A run of three samples all this close to their mean is a ripple and is flattened to the mean.
constexpr int kRippleTolerance = 19;

void normalizeWindow(uint8_t* window, uint64_t length) {
    // No v is both above the margin and below minus the margin, so the maximum and the minimum scan
    // independently: the largest v above 5 (else -128) and the smallest below -5 (else 127).
    int maximum = -128;
    int minimum = 127;
    for (uint64_t i = 0; i < length; ++i) {
        const int v = window[i] - 128;
        maximum = std::max(maximum, v > kPeakMargin ? v : -128);
        minimum = std::min(minimum, v < -kPeakMargin ? v : 127);
    }
    // A quiet positive side divides by -128 and the result goes through the negative rescale: the
    // order of the two steps is part of the result.
    for (uint64_t i = 0; i < length; ++i) {
        int v = window[i] - 128;
        if (v > 0)
            v = 127 * v / maximum;
        if (v < 0)
            v = -127 * v / minimum;
        window[i] = static_cast<uint8_t>(v + 128);
    }
}

// The smoothed value (0.5 * previous + sample + 2 * next) / 3.5, truncated toward zero, computed in single
// precision in this order: sample plus 0.5 * previous, then 2 * next plus that sum, then the division.
int8_t smoothedSample(int previous, int sample, int next) {
    float sum = static_cast<float>(sample) + 0.5f * static_cast<float>(previous);
    sum = 2.0f * static_cast<float>(next) + sum;
    return static_cast<int8_t>(sum / 3.5f);
}

// Both sums are exact in single precision (halves of integers below 2^23), so the result depends only on
// twice the sum, previous + 2 * sample + 4 * next, and the division can be looked up: the step on the
// previous result, which every sample waits for, is then an addition and a load.
class SmoothingTable {
public:
    SmoothingTable() {
        for (int twiceSum = kLowest; twiceSum <= kHighest; ++twiceSum) {
            // Every triple with this twice-sum has the same float sums; this is one of them.
            const int previous = twiceSum % 2;
            table[twiceSum - kLowest] = smoothedSample(previous, (twiceSum - previous) / 2, 0);
        }
    }
    int8_t of(int previous, int sample, int next) const {
        return table[previous + 2 * sample + 4 * next - kLowest];
    }

private:
    static constexpr int kLowest = -128 + 2 * -128 + 4 * -128;
    static constexpr int kHighest = 127 + 2 * 127 + 4 * 127;
    int8_t table[kHighest - kLowest + 1];
};

bool withinRipple(int value, int mean) {
    return value - mean <= kRippleTolerance && mean - value <= kRippleTolerance;
}

} // namespace

void WAV_Class::normalize() {
    // 0.25 ms of samples; rates below 4000 Hz would give 0 and are taken one sample at a time.
    const float windowSeconds = 0.00025f;
    uint64_t window = static_cast<uint64_t>(static_cast<float>(header.SamplesxSec) * windowSeconds);
    window = std::max<uint64_t>(window, 1);
    for (uint64_t start = 0; start < sampleCount; start += window)
        normalizeWindow(samples.data() + start, std::min(window, sampleCount - start));
    samplesChanged();
}

void WAV_Class::toSigned() {
    for (uint8_t& sample : samples)
        sample ^= 0x80;
    signedSamples = true;
    samplesChanged();
}

void WAV_Class::envelopeFilter() {
    if (sampleCount < 3)
        return;
    int8_t* s = reinterpret_cast<int8_t*>(samples.data());
    const uint64_t last = sampleCount - 1;

    // Each step sees the replacements of the steps before it; x and y carry them from step to step. A
    // flattened triple includes its outer samples, so the first and last samples can change here (the
    // smoothing never changes them).
    int x = s[0], y = s[1];
    for (uint64_t i = 1; i < last; ++i) {
        const int z = s[i + 1];
        const int mean = (x + y + z) / 3;
        if (withinRipple(x, mean) && withinRipple(y, mean) && withinRipple(z, mean)) {
            s[i - 1] = s[i] = s[i + 1] = static_cast<int8_t>(mean);
            x = y = mean;
        } else {
            x = y;
            y = z;
        }
    }

    // Smoothing weights the previous sample (already smoothed) 0.5, the sample 1 and the next one 2.
    static const SmoothingTable smoothingTable;
    int previous = s[0];
    for (uint64_t i = 1; i < last; ++i) {
        const int8_t smoothed = smoothingTable.of(previous, s[i], s[i + 1]);
        s[i] = smoothed;
        previous = smoothed;
    }
    samplesChanged();
}
