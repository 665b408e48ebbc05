#pragma once

#include <cstdint>

#include "wav/WAV_Class.h"

namespace Rippers {

// Recognises a pure tone: at least 50 pulses of about the same length that end in a long pulse (a gap
// or silence), and writes it as one #12 block. A pilot tone that runs straight into sync pulses and
// data does not end in a long pulse and is left to the data rippers.
class B12_PureTone_Ripper : public WAV_Class::BlockRipper {
public:
    static constexpr uint32_t kMinTonePulses = 50;
    // The most pulses a #12 block holds; a longer tone continues in the next block.
    static constexpr uint32_t kMaxTonePulses = 0xFFFF;

    explicit B12_PureTone_Ripper(WAV_Class& wav);

    bool ripBlock() override;
    // A pulse at least five times the mean of the tone being measured: the end of the tone.
    bool checkPulse(uint32_t k) override;

    // Number of tone pulses starting at pulse k, or 0 when there is no tone there that ends in a long
    // pulse; leaves toneMean at the mean length of the pulses scanned.
    uint32_t detectTone(uint32_t k);

    static float getToneMean() { return toneMean; }

private:
    // A pair of pulses whose sum is further than this share of the mean from two means is odd (the
    // tolerances here are fixed by the output).
    static constexpr double kPairTolerance = 0.15;
    // Odd pairs in a row that still count as part of the tone; one more ends it.
    static constexpr uint32_t kMaxOddPairs = 3;
    // A pulse at least this many times the tone's mean ends the tone.
    static constexpr float kEndPulseFactor = 5.0f;

    // After detectTone(k) scanned up to `stop` and found no tone: proves, where it can, that no start
    // after k up to the stop can give one either, and keeps that run (B12_AbsenceProof.cpp).
    void proveToneAbsent(uint64_t k, uint64_t stop);

    // Mean pulse length in samples of the tone being measured.
    static inline float toneMean = 0.0f;
    // A run of starts at which detectTone is proven to find no tone: pulses noToneFrom to
    // noToneTo - 1.
    uint64_t noToneFrom = 0;
    uint64_t noToneTo = 0;
};

} // namespace Rippers
