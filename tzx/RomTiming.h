#pragma once

#include <cstdint>

// The timing of the ZX Spectrum ROM's save routine, which the standard speed block #10 implies: pulse
// lengths in T-states of the 3.5 MHz clock, and the pilot lengths the ROM writes.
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
