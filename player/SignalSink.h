#pragma once

#include <cstdint>

namespace player {

// The three levels a rendered tape signal takes: the two levels of its pulses and the zero line of a
// silence between them.
enum class SignalLevel : int8_t { Low = -1, ZeroLine = 0, High = 1 };

inline SignalLevel opposite(SignalLevel level) {
    return level == SignalLevel::High ? SignalLevel::Low : SignalLevel::High;
}

// Takes a signal as stretches at one level, one after the other, each `lengthSamples` long in samples
// of the recording (fractional lengths allowed). A sample at position i belongs to the stretch that
// holds the instant i.
class SignalSink {
public:
    virtual ~SignalSink() = default;
    virtual void stretch(SignalLevel level, double lengthSamples) = 0;
};

// Counts the samples a signal fills, as SampleRenderer renders them, without rendering.
class SampleCounter : public SignalSink {
public:
    void stretch(SignalLevel, double lengthSamples) override { end += lengthSamples; }
    uint64_t sampleCount() const;

private:
    double end = 0.0;
};

} // namespace player
