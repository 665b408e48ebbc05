#pragma once

#include <vector>

namespace msxgen {

// A tape as a run of pulses and silences, lengths in samples (fractional: the renderer places each
// edge at its exact time). Pulses alternate in level, starting high; a silence is at the zero line
// and does not change the alternation.
struct TapeSignal {
    struct Segment {
        double lengthSamples;
        bool silence;
    };
    std::vector<Segment> segments;

    void pulse(double lengthSamples) { segments.push_back({lengthSamples, false}); }
    void silence(double lengthSamples) { segments.push_back({lengthSamples, true}); }
};

} // namespace msxgen
