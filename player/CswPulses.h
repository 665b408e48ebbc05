#pragma once

#include <cstdint>
#include <functional>

#include "tzx/CswHeader.h"

namespace player {

enum class CswStatus {
    Complete,           // every pulse decoded
    Stopped,            // the caller asked to stop
    UnknownCompression, // neither RLE nor Z-RLE
    DamagedCompression, // the zlib stream is damaged or cut short
    CutPulse,           // the data ends inside the 32-bit length of a long pulse
};

// Decodes CSW data: in RLE every byte is the length of a pulse in samples, and a 0 byte is followed
// by the length as a 32-bit number; Z-RLE is the same bytes compressed with zlib (inflated as they
// are read, so a small block cannot claim memory for what it inflates to). Calls `pulse(samples)` for
// each pulse until it returns false.
CswStatus decodeCswPulses(uint8_t compression, const uint8_t* data, uint64_t size,
                          const std::function<bool(uint32_t lengthSamples)>& pulse);

} // namespace player
