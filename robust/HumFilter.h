#pragma once

#include <cstdint>

#include "robust/LowPassFilter.h"

// A second-order Butterworth high-pass (Q = 1/sqrt(2), bilinear transform) in double precision, ahead of
// the level decision: it takes out mains hum (50 or 60 Hz and its first harmonics) and a zero line that
// wanders (DC, rumble, the swing of brown noise), which would otherwise be decided as slow pulses or
// shift the centre of the fast ones. The pulses of the tape schemes lie well above its corner; their
// edges pass unchanged, their flat tops droop a little, which the swing followers follow.
class HumFilter {
public:
    using Memory = LowPassFilter::Memory;

    // A corner of 0 leaves the filter off: the output is the input.
    HumFilter(uint32_t sampleRate, uint32_t cornerHz);

    bool isOn() const { return on; }
    // The memory of a filter that has seen nothing but `level` for ever: its output has settled at 0.
    static Memory steady(double level) { return {level, level, 0, 0}; }

    double step(Memory& m, double x) const { return on ? filtered(m, x) : x; }

    // As LowPassFilter::filtered, with the coefficients of the high-pass.
    template <class Value, class MemoryOfValues> Value filtered(MemoryOfValues& m, Value x) const {
        const Value y = b0 * x + b1 * m.x1 + b2 * m.x2 - a2 * m.y2 - a1 * m.y1;
        m.x2 = m.x1;
        m.x1 = x;
        m.y2 = m.y1;
        m.y1 = y;
        return y;
    }

private:
    bool on = false;
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
