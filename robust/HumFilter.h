#pragma once

#include <cstdint>

#include "robust/Biquad.h"

// A second-order Butterworth high-pass ahead of the level decision: it takes out mains hum (50 or 60 Hz
// and its first harmonics) and a zero line that wanders (DC, rumble, the swing of brown noise), which would
// otherwise be decided as slow pulses or shift the centre of the fast ones. The pulses of the tape schemes
// lie well above its corner; their edges pass unchanged, their flat tops droop a little, which the swing
// followers follow.
class HumFilter : public Biquad {
public:
    // A corner of 0 (or at or above 0.45 times the rate) leaves the filter off: the output is the input.
    HumFilter(uint32_t sampleRate, uint32_t cornerHz);

    // The memory of a filter that has seen nothing but `level` for ever: its output has settled at 0.
    static Memory steady(double level) { return {level, level, 0, 0}; }
};
