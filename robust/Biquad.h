#pragma once

#include <cstdint>

// A second-order Butterworth section (Q = 1/sqrt(2), bilinear transform) in double precision: what the
// low-pass and the high-pass ahead of the level decision share. They differ in their numerators only.
class Biquad {
public:
    // The two previous inputs and outputs: all the filter carries from one sample to the next.
    struct Memory {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        bool operator==(const Memory&) const = default;
    };

    bool isOn() const { return on; }

    double step(Memory& m, double x) const { return on ? filtered(m, x) : x; }

    // One step of the filter when it is on. Value is double, or a vector of doubles for several filters
    // side by side: each lane then does these operations in this order, with the same results. The
    // feedback of the previous output comes last, so one sample waits for the one before it only
    // through a multiplication and a subtraction.
    template <class Value, class MemoryOfValues> Value filtered(MemoryOfValues& m, Value x) const {
        const Value y = b0 * x + b1 * m.x1 + b2 * m.x2 - a2 * m.y2 - a1 * m.y1;
        m.x2 = m.x1;
        m.x1 = x;
        m.y2 = m.y1;
        m.y1 = y;
        return y;
    }

protected:
    // Turns the filter on with the denominator of a corner at `cornerHz`, and gives the cosine of the
    // corner's angle and the denominator's leading term for the numerator; a corner of 0, or at or
    // above 0.45 times the rate, leaves it off (the output is the input) and gives false.
    bool design(uint32_t sampleRate, uint32_t cornerHz, double& cosw0, double& a0);

    bool on = false;
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
