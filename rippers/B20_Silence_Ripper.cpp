#include "rippers/B20_Silence_Ripper.h"

#include <algorithm>
#include <iostream>

#include "console/Console.h"
#include "tzx/DataBlocks.h"

namespace Rippers {

namespace {

// Noise pulses are measured against a pulse of this length in T-states of the 3.5 MHz clock (fixed by
// the output, as the lookahead).
constexpr float kNoiseTStates = 2000.0f;
// Pulses after a noise pulse that may bring the silence back.
constexpr uint32_t kNoiseLookahead = 3;

} // namespace

B20_Silence_Ripper::B20_Silence_Ripper(WAV_Class& wav) : BlockRipper(wav) {}

bool B20_Silence_Ripper::checkPulse(uint32_t k) {
    return isMillisecondPulse(k);
}

uint16_t B20_Silence_Ripper::noiseLimit() const {
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<float>(header->SamplesxSec) *
                                                       kNoiseTStates / TSTATES_PER_SECOND_F));
}

bool B20_Silence_Ripper::isSilenceNoise(uint32_t k) const {
    const uint32_t limit = noiseLimit();
    if (outOfRange(k) || pulseLengths[k] >= limit)
        return false;
    for (uint64_t next = uint64_t{k} + 1; next <= uint64_t{k} + kNoiseLookahead && next < pulseCount();
         ++next) {
        if (pulseLengths[next] >= limit)
            return true;
    }
    return false;
}

bool B20_Silence_Ripper::ripBlock() {
    block = nullptr;
    const uint64_t start = pulseIndex;
    uint64_t i = start;
    uint64_t sumSamples = 0;
    // Both tests are false past the end of the list.
    while (checkPulse(static_cast<uint32_t>(i)) || isSilenceNoise(static_cast<uint32_t>(i))) {
        sumSamples += pulseLengths[i];
        ++i;
    }
    // The pulses taken are consumed even when they add up to less than a millisecond.
    pulseIndex = i;
    const uint64_t pauseMs = sumSamples * 1000 / header->SamplesxSec;
    if (pauseMs == 0)
        return false;

    printTimePrefix(static_cast<uint32_t>(start));
    std::cout << Console::RESULT << "Detected #20 Silence Block (";
    Console::printSeconds(static_cast<float>(sumSamples) / static_cast<float>(header->SamplesxSec));
    std::cout << "sec)" << Console::RESET << "\n";
    block = new TZX_Blocks::Block20(static_cast<uint16_t>(std::min<uint64_t>(pauseMs, kMaxPauseMs)));
    return true;
}

} // namespace Rippers
