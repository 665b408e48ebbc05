#pragma once

#include <cstdint>

#include "wav/WAV_Class.h"

namespace Rippers {

// Measures a stretch of silence: pulses of about a millisecond or more, with short noise pulses inside
// it, and makes a #20 pause block of its length in milliseconds. Whether the silence becomes a block
// of its own or lengthens the pause of the block before it is the driver's decision.
class B20_Silence_Ripper : public WAV_Class::BlockRipper {
public:
    // The longest pause a #20 block holds; longer silences are stored as this.
    static constexpr uint32_t kMaxPauseMs = 0xFFFF;

    explicit B20_Silence_Ripper(WAV_Class& wav);

    bool ripBlock() override;
    // A pulse of at least SamplesxSec / 1000 samples (integer division): a millisecond or about that.
    bool checkPulse(uint32_t k) override;

    // A pulse shorter than a 2000-T-state pulse with a pulse at least that long within the next three:
    // noise inside a silence rather than the start of a signal.
    bool isSilenceNoise(uint32_t k) const;
    // Length in samples of a pulse of 2000 T-states (25 at 44100 Hz).
    uint16_t noiseLimit() const;
};

} // namespace Rippers
