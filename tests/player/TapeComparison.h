#pragma once

#include <cstdint>
#include <string>

#include "tzx/TZX_Class.h"

namespace player_test {

// Compares a tape ripped again from a rendering at `sampleRate` with the tape it was rendered from:
// the same block kinds in the same order, the same data bytes and texts, pilot pulse counts within one
// pulse, pauses within 1 ms and the timings (T-states) of tones and data within 1 %. The length of a
// single pulse (of a #13 sequence) is measured in whole samples, so it may differ by one sample of the
// rendering as well. Returns the first difference, or an empty string.
std::string compareRippedTapes(const TZX_Class& original, const TZX_Class& ripped, uint32_t sampleRate);

} // namespace player_test
