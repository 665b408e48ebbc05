#pragma once

#include <cstdint>

#include "player/SignalSink.h"

namespace player {

// The signal of a tape on the T-state clock (3.5 MHz). It keeps the exact running time and the
// current level, and hands the sink stretches of whole samples: each edge falls on the sample nearest
// to its exact time (halves round up), so rounding never adds up to drift.
//
// A pulse changes the level, then holds it for its length; the level starts low, so the first pulse
// of a tape is high.
class TStateTimeline {
public:
    TStateTimeline(uint32_t sampleRate, SignalSink& sink);

    // A pulse of `tStates` at the other level.
    void pulse(double tStates);
    // A pulse that ends at the absolute time `endTStates` (not before the current time), so that a run
    // of pulses of fractional length keeps its exact time.
    void pulseUntil(double endTStates);
    // `tStates` at `level`, which becomes the current level unless it is the zero line.
    void hold(SignalLevel level, double tStates);
    // The level the next pulse starts from (low or high).
    void setLevel(SignalLevel level) { current = level; }
    // Whether the signal rests: nothing played yet, or a pause was the last thing played (settle()),
    // so that no pulse waits for the edge that ends it.
    bool isAtRest() const { return atRest; }
    void settle() { atRest = true; }

    SignalLevel level() const { return current; }
    // The level of the last stretch played that was not on the zero line (low before anything was
    // played): the level a silence lies after.
    SignalLevel lastSignalLevel() const { return lastLevel; }
    double tStates() const { return clock; }
    double seconds() const;
    // Pulses and stretches so far, and the sample the signal has reached.
    uint64_t stretchCount() const { return stretches; }
    uint64_t samplePosition() const { return position; }

    // Bounds for a signal that could run on for ever: once it has reached `maxSamples` samples or
    // `maxStretches` pulses and stretches, nothing more reaches the sink (the last stretch is cut at
    // `maxSamples`) and exhausted() is true, so that callers stop.
    void setLimits(uint64_t maxSamples, uint64_t maxStretches);
    bool exhausted() const { return position >= maxSamples || stretches >= maxStretches; }

private:
    void advance(SignalLevel level, double tStates);

    uint32_t sampleRate;
    SignalSink& sink;
    double clock = 0.0;
    uint64_t position = 0;
    uint64_t stretches = 0;
    SignalLevel current = SignalLevel::Low;
    SignalLevel lastLevel = SignalLevel::Low;
    bool atRest = true;
    uint64_t maxSamples = UINT64_MAX;
    uint64_t maxStretches = UINT64_MAX;
};

} // namespace player
