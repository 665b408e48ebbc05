/*
 * Tones, framed bytes and pauses become calls on the timeline. Tones and bytes give up early once
 * it is exhausted, so a huge count costs no further time.
 */
#include "player/PulsePatterns.h"

#include "tzx/TapeClock.h"

namespace player {

void playTone(TStateTimeline& timeline, double tStates, uint64_t count) {
    for (uint64_t i = 0; i < count && !timeline.exhausted(); ++i)
        timeline.pulse(tStates);
}

void playKcsBytes(TStateTimeline& timeline, const KcsFraming& framing, const uint8_t* data, uint64_t length,
                  double zeroTStates, double oneTStates) {
    for (uint64_t y = 0; y < length && !timeline.exhausted(); ++y) {
        framing.forEachBit(data[y], [&](uint8_t value, int) {
            // The bit's value picks both the pulse length and the number of pulses. Once the
            // timeline is exhausted, playTone adds nothing for the bits left in the byte.
            playTone(timeline, value ? oneTStates : zeroTStates, framing.pulsesOf(value));
        });
    }
}

void playPause(TStateTimeline& timeline, uint32_t pauseMs) {
    if (pauseMs == 0)
        return;
    // A pause of 1000 ms on a signal not at rest becomes 1 ms at the opposite level and 999 ms of
    // zero line; a pause of 1 ms leaves no zero line at all.
    double silence = static_cast<double>(pauseMs) * TapeClock::tStatesPerMs;
    // The last pulse waits for its closing edge unless the signal is at rest already.
    if (!timeline.isAtRest()) {
        timeline.hold(opposite(timeline.level()), TapeClock::tStatesPerMs);
        silence -= TapeClock::tStatesPerMs;
    }
    if (silence > 0)
        timeline.hold(SignalLevel::ZeroLine, silence);
    timeline.settle();
}

} // namespace player
