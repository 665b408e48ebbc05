#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tapegen/TapFile.h"
#include "tzx/RomTiming.h"

// Renders ROM-saved blocks as an 8-bit mono WAV recording through the player: a square wave with the
// standard timings (pilot, two syncs, two pulses per bit, most significant bit first), each block
// followed by a 1 ms edge and a pause at the zero line. The knobs make recordings that run slow or
// fast, or carry bad syncs or a bad bit.
namespace tapegen {

struct RenderOptions {
    uint32_t sampleRate = 44100;
    // Every pulse is this much longer than standard (1.09: the tape runs 9% slow).
    double speed = 1.0;
    // 0: the ROM's pilot, longer before a header (flag below 128) than before data.
    uint32_t pilotPulses = 0;
    uint32_t pilotTStates = RomTiming::pilotTStates;
    uint32_t sync1TStates = RomTiming::sync1TStates;
    uint32_t sync2TStates = RomTiming::sync2TStates;
    uint32_t zeroTStates = RomTiming::zeroTStates;
    uint32_t oneTStates = RomTiming::oneTStates;
    uint32_t pauseMs = 1000;
    // When oddBlock is not negative, both pulses of bit oddBit (counted from the first bit of the
    // block, 0 the top bit of its first byte) of block oddBlock last oddTStates.
    int oddBlock = -1;
    uint32_t oddBit = 0;
    uint32_t oddTStates = 0;
};

std::vector<uint8_t> renderWav(const std::vector<Bytes>& blocks, const RenderOptions& options);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace tapegen
