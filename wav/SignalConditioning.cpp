// The conditioning of a loaded recording, in place: local gain, signed bytes, envelope filter.

#include <algorithm>

#include "wav/WAV_Class.h"

namespace {

// Below the peak margin a window counts as quiet on that side and is not stretched.
constexpr int kPeakMargin = 5;
// A run of three samples all this close to their mean is a ripple and is flattened to the mean.
constexpr int kRippleTolerance = 19;

void normalizeWindow(uint8_t* window, uint64_t length) {
    int maximum = -128;
    int minimum = 127;
    for (uint64_t i = 0; i < length; ++i) {
        const int v = window[i] - 128;
        if (v > maximum && v > kPeakMargin)
            maximum = v;
        else if (v < minimum && v < -kPeakMargin)
            minimum = v;
    }
    // A quiet positive side divides by -128 and the result goes through the negative rescale: the
    // order of the two tests is part of the result.
    for (uint64_t i = 0; i < length; ++i) {
        int v = window[i] - 128;
        if (v > 0)
            v = 127 * v / maximum;
        if (v < 0)
            v = -127 * v / minimum;
        window[i] = static_cast<uint8_t>(v + 128);
    }
}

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

    // Each step sees the replacements of the steps before it.
    for (uint64_t i = 1; i < last; ++i) {
        const int x = s[i - 1], y = s[i], z = s[i + 1];
        const int mean = (x + y + z) / 3;
        if (withinRipple(x, mean) && withinRipple(y, mean) && withinRipple(z, mean))
            s[i - 1] = s[i] = s[i + 1] = static_cast<int8_t>(mean);
    }

    // The weights lean toward the next sample; the previous one is already smoothed. Single precision
    // in this order of operations.
    float previous = s[0];
    for (uint64_t i = 1; i < last; ++i) {
        float sum = static_cast<float>(s[i]) + 0.5f * previous;
        sum = 2.0f * static_cast<float>(s[i + 1]) + sum;
        const int8_t smoothed = static_cast<int8_t>(sum / 3.5f);
        s[i] = smoothed;
        previous = smoothed;
    }
    samplesChanged();
}
