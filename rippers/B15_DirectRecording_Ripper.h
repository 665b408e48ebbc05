#pragma once

#include <cstdint>

#include "wav/WAV_Class.h"

namespace Rippers {

// Copies the waveform itself, one bit per sample (1 for a high pulse, 0 for a low one), into a #15
// direct recording block, up to the next pulse of 5 ms or more. Used only when the whole recording is
// to be kept as direct recording blocks separated by silences.
class B15_DirectRecording_Ripper : public WAV_Class::BlockRipper {
public:
    // The largest data length of a #15 block (24-bit field).
    static constexpr uint32_t kMaxDataBytes = 0xFFFFFF;

    explicit B15_DirectRecording_Ripper(WAV_Class& wav);

    bool ripBlock() override;
    // A pulse of 5 ms or more: the silence that ends a direct recording block.
    bool checkPulse(uint32_t k) override;

    // 3500000 / SamplesxSec rounded to the nearest integer: 79 at 44100 Hz.
    uint32_t tStatesPerSample() const;
};

} // namespace Rippers
