#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tzx/CswHeader.h"
#include "tzx/TZX_Class.h"

namespace player {

// A CSW file (version 1.01 or 2) as a tape that plays it as the file's pulses: a #2B block that sets
// the level before the first pulse, so that the first pulse has the file's level, and a #18 block
// that holds the pulses, with no pause. False, with what is wrong in `problem`, for a file that is no
// CSW file or whose header this cannot carry into a #18 block (a rate above 2^24 - 1 Hz); the
// header read is in `header`. A version 1.01 file does not say how many pulses it holds: they are
// counted.
bool loadCswAsTape(std::span<const uint8_t> file, TZX_Class& tape, CswHeader& header, std::string& problem);

} // namespace player
