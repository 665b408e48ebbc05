/*
 * Stretches add up in one running length until the level changes; only then does the finished
 * pulse go to the writer, which leaves the last one for finish().
 */
#include "player/CswSignal.h"

#include <cmath>
#include <limits>

namespace player {

void CswSignal::stretch(SignalLevel level, double lengthSamples) {
    // Written as a negation, the test also turns away a length that is not a number.
    if (!(lengthSamples > 0.0))
        return;
    if (level == SignalLevel::ZeroLine || level == current) {
        pulseSamples += lengthSamples;
        return;
    }
    if (current == SignalLevel::ZeroLine) {
        // The first pulse; a silence before it is a pulse at the other level.
        writer.setFirstPulseHigh((pulseSamples > 0.0 ? opposite(level) : level) == SignalLevel::High);
    }
    emit();
    current = level;
    pulseSamples = lengthSamples;
}

void CswSignal::finish() {
    emit();
}

void CswSignal::emit() {
    const double samples = std::round(pulseSamples);
    // Cleared before the early return, so calling finish() again adds no second pulse.
    pulseSamples = 0.0;
    if (samples < 1.0)
        return;
    constexpr double longest = std::numeric_limits<uint32_t>::max();
    writer.addPulse(static_cast<uint32_t>(samples < longest ? samples : longest));
}

} // namespace player
