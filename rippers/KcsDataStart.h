#pragma once

#include <cstdint>

#include "rippers/KcsBitMatcher.h"

namespace Rippers {

// Where a KCS block without a pilot tone starts: the first run of frames that decode cleanly, pulse by
// pulse, near a position, with the rate measured on the pulses of the frames themselves; and whether
// a run of pulses is a tone, which a leader of bytes passes for a pilot tone without being one.
class KcsDataStart {
public:
    // Frames that must decode pulse by pulse where a block starts without a pilot tone.
    static constexpr uint32_t kFramesWithoutPilot = 16;
    // The leader and sync bytes that fix the byte alignment of framings without leading bits.
    static constexpr uint8_t kLeaderByte = 0x55;
    static constexpr uint8_t kSyncByte = 0x3C;

    struct Start {
        uint64_t data = 0;  // first pulse of the first frame
        uint64_t pilot = 0; // first of the pulses before it that pass for pilot pulses
        uint32_t baudRate = 0;
    };

    // Reads the pulses `bits` reads, measuring the rate into `baudRate` (which `bits` reads too).
    KcsDataStart(const KcsBitMatcher& bits, uint32_t& baudRate, uint32_t sampleRate);

    // Where the data of a block without a pilot tone start, searched from k, with the rate measured on
    // them, which baudRate keeps; false when no run of frames starts near k (baudRate is then as it
    // was).
    bool find(uint64_t k, Start& start);
    // Whether most of the `count` pulses from `first` on lie near their average length.
    bool isTone(uint64_t first, uint32_t count) const;

private:
    // The rate whose ONE and ZERO pulses explain the pulses from k on; false when they do not fall
    // into a short and a twice as long kind.
    bool measureRate(uint64_t k);
    // Whether pulse k lies near a ONE pulse, as a pilot pulse does.
    bool pilotLikePulse(uint64_t k) const;
    // The position after the frame at k when every bit of it fits pulse by pulse (the data bits as
    // exactly one value), with the idle line after it; 0 when not. `cut` tells that the silence or the
    // end of the pulses cut the frame short after its data bits.
    uint64_t cleanFrameEnd(uint64_t k, uint8_t& value, bool& cut) const;
    // Whether at least kFramesWithoutPilot frames decode pulse by pulse from k.
    bool framesDecodeFrom(uint64_t k) const;
    // Of the frame starts one bit apart from k on, the one at which kLeaderByte frames are followed by
    // a kSyncByte frame; k when there is none.
    uint64_t alignOnLeader(uint64_t k) const;

    const KcsBitMatcher& bits;
    uint32_t& baudRate;
    uint32_t sampleRate;
};

} // namespace Rippers
