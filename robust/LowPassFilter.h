#pragma once

#include <cstdint>

#include "robust/Biquad.h"

// A second-order Butterworth low-pass. Its delay is the same for every edge of a square wave, so the
// lengths of the pulses in a train are kept while the noise above the corner is taken out.
class LowPassFilter : public Biquad {
public:
    // A corner at or above 0.45 times the rate (or 0) leaves the filter off: the output is the input.
    LowPassFilter(uint32_t sampleRate, uint32_t cornerHz);

    // The memory of a filter that has seen nothing but `level` for ever.
    static Memory steady(double level) { return {level, level, level, level}; }
};
