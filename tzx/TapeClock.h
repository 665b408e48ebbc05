#pragma once

#include <cstdint>

// The clock of every TZX timing: T-states of the ZX Spectrum's 3.5 MHz Z80.
namespace TapeClock {
inline constexpr uint32_t tStatesPerSecond = 3500000;
inline constexpr uint32_t tStatesPerMs = tStatesPerSecond / 1000;
} // namespace TapeClock
