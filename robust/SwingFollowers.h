#pragma once

#include <cstdint>

// Two followers of a signal's swing: the peak jumps to each new maximum and the trough to each new
// minimum; otherwise each releases toward the signal with a time constant of 10 ms. Their mean is the
// centre of the swing and half their distance its half swing.
class SwingFollowers {
public:
    struct State {
        double peak = 0, trough = 0;
        bool operator==(const State&) const = default;
    };

    explicit SwingFollowers(uint32_t sampleRate);

    // Value is double, or a vector of doubles for several followers side by side, each lane doing these
    // operations in this order. The peak is max(x, keep * peak + release * x), written as std::max
    // would (the first operand unless it is less than the second); that is x at a new maximum and the
    // release otherwise, since the release stays between the old peak and x. The trough likewise with
    // std::min.
    template <class Value, class StateOfValues> void step(StateOfValues& s, Value x) const {
        const Value rising = keep * s.peak + release * x;
        const Value falling = keep * s.trough + release * x;
        s.peak = x < rising ? rising : x;
        s.trough = falling < x ? falling : x;
    }
    // A follower of the magnitude alone, as the peak: max(magnitude, keep * envelope + release * magnitude).
    template <class Value> Value envelope(Value envelope, Value magnitude) const {
        const Value rising = keep * envelope + release * magnitude;
        return magnitude < rising ? rising : magnitude;
    }
    template <class StateOfValues> static auto centre(const StateOfValues& s) {
        return (s.peak + s.trough) * 0.5;
    }
    template <class StateOfValues> static auto halfSwing(const StateOfValues& s) {
        return (s.peak - s.trough) * 0.5;
    }

private:
    double keep;
    double release;
};
