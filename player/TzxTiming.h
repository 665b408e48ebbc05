#pragma once

#include <cstdint>

// The clock of TZX timings and the timing of the ZX Spectrum ROM's save routine, which the standard
// speed block #10 implies.
namespace player {

inline constexpr double kTStatesPerSecond = 3500000.0;
inline constexpr uint32_t kTStatesPerMs = 3500;

namespace RomTiming {
inline constexpr uint16_t pilotTStates = 2168;
inline constexpr uint16_t sync1TStates = 667;
inline constexpr uint16_t sync2TStates = 735;
inline constexpr uint16_t zeroTStates = 855;
inline constexpr uint16_t oneTStates = 1710;
// Pilot pulses before a header (flag byte below 128) and before a data block.
inline constexpr uint16_t headerPilotPulses = 8063;
inline constexpr uint16_t dataPilotPulses = 3223;
} // namespace RomTiming

} // namespace player
