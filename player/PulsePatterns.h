#pragma once

#include <cstdint>

#include "player/TStateTimeline.h"
#include "tzx/KcsFraming.h"

// The pulse patterns that several block kinds, and the recording generators, have in common. Each
// stops early once the timeline is exhausted.
namespace player {

// `count` pulses of `tStates` each: a pilot tone or a pure tone.
void playTone(TStateTimeline& timeline, double tStates, uint64_t count);

// The bits of `length` data bytes, most significant bit first, each as two pulses of the length
// `tStatesOf(bitIndex, value)` gives (bits counted from 0, the top bit of the first byte); of the last
// byte only its `usedBits` top bits (1 to 8).
template <class BitLength>
void playDataBits(TStateTimeline& timeline, const uint8_t* data, uint64_t length, uint8_t usedBits,
                  BitLength&& tStatesOf) {
    uint64_t bitIndex = 0;
    for (uint64_t y = 0; y < length && !timeline.exhausted(); ++y) {
        const int bits = y + 1 == length ? usedBits : 8;
        for (int k = 7; k > 7 - bits; --k, ++bitIndex) {
            const double tStates = tStatesOf(bitIndex, static_cast<uint8_t>((data[y] >> k) & 1));
            timeline.pulse(tStates);
            timeline.pulse(tStates);
        }
    }
}

// Data bits with one length for every ZERO and one for every ONE.
inline void playDataBits(TStateTimeline& timeline, const uint8_t* data, uint64_t length, uint8_t usedBits,
                         double zeroTStates, double oneTStates) {
    playDataBits(timeline, data, length, usedBits,
                 [=](uint64_t, uint8_t value) { return value ? oneTStates : zeroTStates; });
}

// KCS byte frames: every bit of a frame as its number of ZERO or ONE pulses.
void playKcsBytes(TStateTimeline& timeline, const KcsFraming& framing, const uint8_t* data, uint64_t length,
                  double zeroTStates, double oneTStates);

// The pause after a block: 1 ms at the level opposite to the last pulse's, so that the last edge is
// made as TZX 1.21 asks, then silence ("low amplitude level (0)") at the zero line. The next pulse
// takes the other level than that millisecond, so it starts with an edge for any detector, as the
// first pulse after a silence does on a real recording. The signal is then at rest: a pause right
// after another one is silent throughout. A pause of 0 is nothing at all.
void playPause(TStateTimeline& timeline, uint32_t pauseMs);

} // namespace player
