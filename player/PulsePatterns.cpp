#include "player/PulsePatterns.h"

#include "player/TzxTiming.h"

namespace player {

void playTone(TStateTimeline& timeline, double tStates, uint64_t count) {
    for (uint64_t i = 0; i < count && !timeline.exhausted(); ++i)
        timeline.pulse(tStates);
}

void playKcsBytes(TStateTimeline& timeline, const KcsFraming& framing, const uint8_t* data, uint64_t length,
                  double zeroTStates, double oneTStates) {
    for (uint64_t y = 0; y < length && !timeline.exhausted(); ++y) {
        framing.forEachBit(data[y], [&](uint8_t value, int) {
            playTone(timeline, value ? oneTStates : zeroTStates, framing.pulsesOf(value));
        });
    }
}

void playPause(TStateTimeline& timeline, uint32_t pauseMs) {
    if (pauseMs == 0)
        return;
    const double tStates = static_cast<double>(pauseMs) * kTStatesPerMs;
    // A last pulse that is low needs the high millisecond for its closing edge; after a high one the
    // low level itself makes the edge, and at rest there is no edge to make.
    if (!timeline.isAtRest() && timeline.level() == SignalLevel::Low) {
        timeline.hold(SignalLevel::High, kTStatesPerMs);
        if (pauseMs > 1)
            timeline.hold(SignalLevel::Low, tStates - kTStatesPerMs);
        timeline.setLevel(SignalLevel::Low);
    } else {
        timeline.hold(SignalLevel::Low, tStates);
    }
    timeline.settle();
}

} // namespace player
