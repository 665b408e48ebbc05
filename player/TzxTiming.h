#pragma once

#include <cstdint>

#include "tzx/RomTiming.h"

// The clock of TZX timings; the ROM's pulse lengths are RomTiming's.
namespace player {

inline constexpr double kTStatesPerSecond = 3500000.0;
inline constexpr uint32_t kTStatesPerMs = 3500;

} // namespace player
