#pragma once

#include <cstdint>

#include "wav/WAV_Class.h"

namespace Rippers {

// Takes the run of short pulses (up to 255) at the current position and writes their lengths as one
// #13 block. Offered the position last, it collects what the other rippers decline.
class B13_PulseSequence_Ripper : public WAV_Class::BlockRipper {
public:
    static constexpr uint32_t kMaxPulses = 255;

    explicit B13_PulseSequence_Ripper(WAV_Class& wav);

    // The length in T-states of a pulse of `samples` samples, as a #13 block stores it.
    static uint16_t tStatesOf(uint32_t samples, uint32_t sampleRate);

    bool ripBlock() override;
    // A pulse of more than 1 ms, which ends a pulse sequence.
    bool checkPulse(uint32_t k) override;
};

} // namespace Rippers
