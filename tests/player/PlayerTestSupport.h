#pragma once

// Helpers of the player tests: tapes from bytes, and a sink that records the stretches it receives.

#include <sstream>
#include <string>
#include <vector>

#include "player/SignalSink.h"
#include "player/TapePlayer.h"
#include "tests/tzx/TapeTestSupport.h"
#include "tzx/TZX_Class.h"

namespace player_test {

using tzx_test::Bytes;
using tzx_test::bytes;
using tzx_test::operator+;

inline Bytes u16(unsigned v) {
    return bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF)});
}
inline Bytes u24(unsigned v) {
    return u16(v & 0xFFFF) + bytes({static_cast<int>(v >> 16 & 0xFF)});
}
inline Bytes u32(unsigned v) {
    return u16(v & 0xFFFF) + u16(v >> 16);
}

// Loads a tape whose blocks are `blocks` (the ten header bytes are added).
inline void loadTape(TZX_Class& tape, const Bytes& blocks) {
    const Bytes file = tzx_test::tapeHeader() + blocks;
    std::istringstream in(std::string(file.begin(), file.end()));
    tape.loadFromStream(in, "test");
}

struct Stretch {
    player::SignalLevel level;
    double length;
    bool operator==(const Stretch&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Stretch& s) {
    return out << "{" << static_cast<int>(s.level) << ", " << s.length << "}";
}

constexpr player::SignalLevel H = player::SignalLevel::High;
constexpr player::SignalLevel L = player::SignalLevel::Low;
constexpr player::SignalLevel Z = player::SignalLevel::ZeroLine;

// Records the stretches as they come, and as a signal looks: runs at one level joined, empty ones
// dropped.
class Recorder : public player::SignalSink {
public:
    void stretch(player::SignalLevel level, double lengthSamples) override {
        received.push_back({level, lengthSamples});
        if (lengthSamples <= 0)
            return;
        if (!joined.empty() && joined.back().level == level)
            joined.back().length += lengthSamples;
        else
            joined.push_back({level, lengthSamples});
    }

    std::vector<Stretch> received;
    std::vector<Stretch> joined;
};

// One sample per T-state, so that the recorded lengths are the T-states of the tape.
constexpr uint32_t kTStateRate = 3500000;

inline player::PlayReport play(const TZX_Class& tape, Recorder& recorder, uint32_t rate = kTStateRate,
                               uint32_t gapMs = 0) {
    player::PlayOptions options;
    options.sampleRate = rate;
    options.stopGapMs = gapMs;
    return player::playTape(tape, options, recorder);
}

} // namespace player_test
