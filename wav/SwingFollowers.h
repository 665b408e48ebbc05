#pragma once

#include <algorithm>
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

    // max(x, keep * peak + release * x) is x at a new maximum and the release otherwise, since the
    // release stays between the old peak and x.
    void step(State& s, double x) const {
        s.peak = std::max(x, keep * s.peak + release * x);
        s.trough = std::min(x, keep * s.trough + release * x);
    }
    static double centre(const State& s) { return (s.peak + s.trough) * 0.5; }
    static double halfSwing(const State& s) { return (s.peak - s.trough) * 0.5; }

private:
    double keep;
    double release;
};
