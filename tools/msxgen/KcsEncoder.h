#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/msxgen/TapeSignal.h"
#include "tzx/KcsFraming.h"

namespace msxgen {

// Pulse counts, bit values and bit order of a KCS byte frame, as casRIP's switches -p0 -p1 -lv -tv
// -lb -tb -sbf give them.
using ::KcsFraming;

// One block on tape: a pilot tone of ONE pulses, the byte frames, then silence.
struct TapeBlock {
    uint32_t pilotPulses = 0;
    std::vector<uint8_t> bytes;
    // Silence after the block; 0 lets the next pilot follow at once.
    double gapMs = 500.0;
};

// A deliberately damaged bit: the pulses of data bit `bit` (0 to 7, in tape order) of byte `byte`
// of block `block` are stretched by `factor`.
struct BitDamage {
    size_t block = 0;
    size_t byte = 0;
    uint32_t bit = 0;
    double factor = 1.0;
};

struct TapeLayout {
    double sampleRate = 44100.0;
    double baud = kMsxBaudRates[0];
    KcsFraming framing;
    double leadInMs = 500.0;
    std::vector<TapeBlock> blocks;
    std::vector<BitDamage> damages;
    // False: a block ends with its last bit, whose last pulse then runs into the silence, as some
    // encoders write it.
    bool closingEdges = true;
};

// The pulses of a tape. A ONE pulse lasts a quarter of a baud period, a ZERO pulse twice that. Each
// block that is followed by silence ends with one more half cycle (unless closingEdges is off), so
// that its last pulse ends with an edge as on a real tape; the last silence is closed by a final edge,
// so that the pulse detector keeps it.
TapeSignal encodeTape(const TapeLayout& layout);

} // namespace msxgen
