/*
 * Pulses and holds both end in advance(), which alone moves the clock, turns its running total
 * into a sample position and passes the sink the difference.
 */
#include "player/TStateTimeline.h"

#include <algorithm>
#include <cmath>

#include "tzx/TapeClock.h"

namespace player {

TStateTimeline::TStateTimeline(uint32_t sampleRate, SignalSink& sink) : sampleRate(sampleRate), sink(sink) {}

void TStateTimeline::pulse(double tStates) {
    current = opposite(current);
    atRest = false;
    advance(current, tStates);
}

void TStateTimeline::pulseUntil(double endTStates) {
    // An end already passed gives a pulse of length 0, which still flips the level, so later
    // pulses keep their polarity.
    pulse(endTStates > clock ? endTStates - clock : 0.0);
}

void TStateTimeline::hold(SignalLevel level, double tStates) {
    if (level != SignalLevel::ZeroLine)
        current = level;
    atRest = false;
    advance(level, tStates);
}

double TStateTimeline::seconds() const {
    return clock / static_cast<double>(TapeClock::tStatesPerSecond);
}

void TStateTimeline::setLimits(uint64_t samples, uint64_t pulsesAndStretches) {
    maxSamples = samples;
    maxStretches = pulsesAndStretches;
}

void TStateTimeline::advance(SignalLevel level, double tStates) {
    if (exhausted())
        return;
    // Whole T-states add up exactly in a double for far longer than any tape runs.
    clock += tStates;
    // At 44100 Hz two pulses of 2168 T-states end at 27.32 and 54.63 samples, so they get 27 and
    // 28 samples.
    const auto edge = std::min<uint64_t>(
        std::llround(clock * sampleRate / static_cast<double>(TapeClock::tStatesPerSecond)), maxSamples);
    // The comparison keeps the unsigned subtraction from wrapping.
    const uint64_t length = edge > position ? edge - position : 0;
    position += length;
    ++stretches;
    if (level != SignalLevel::ZeroLine)
        lastLevel = level;
    sink.stretch(level, static_cast<double>(length));
}

} // namespace player
