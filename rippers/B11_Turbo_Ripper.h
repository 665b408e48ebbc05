#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "rippers/B10_Standard_Ripper.h"
#include "rippers/StandardTolerance.h"
#include "wav/WAV_Class.h"

namespace Rippers {

// Recognises data blocks of the ROM's scheme at any timing (TZX block #11, turbo speed): a tone of equal
// pulses, two shorter sync pulses, then bits of two equal pulses of one of two lengths, most significant
// bit first. The timings come from the block itself: the pilot's from the mean of its pulses, the syncs'
// from their own, the bits' from the data's pulses. A block that the standard speed ripper reads by the
// ROM's timings (its pilot within the speed window, its bits within 5 % of the ROM's at that speed, or
// within 10 % and read by the ROM's lengths about as well as by the measured ones) is read by it,
// exactly as without this ripper, and comes out as #10; every other one is read with its measured bits and
// comes out as #11 with the measured T-states. The bytes, the checksum, the bad bits and their prediction or
// question are those of the standard speed ripper.
class B11_Turbo_Ripper : public B10_Standard_Ripper {
public:
    // The fewest pulses of a turbo pilot tone: fewer make a tone too easily from noise or data.
    static constexpr uint32_t kMinPilotPulses = 300;
    // The most a #11 block's 16-bit pilot length holds; a longer tone is no pilot of one.
    static constexpr uint32_t kMaxPilotPulses = 0xFFFF;
    // Pulses of the data that the bit lengths are measured from.
    static constexpr uint32_t kMeasuredPulses = 8192;
    // Pulses at the pilot's length in a row that end the measured data: the next block's pilot.
    static constexpr uint32_t kNextPilotPulses = 32;
    // Pulses of the pilot's end and of the data's start that their edges are fitted to.
    static constexpr uint32_t kFittedPulses = 1024;
    // The share of the data's pulses that must lie near one of its two bit lengths; where noise left
    // fewer, the bits are not measured (the standard speed ripper still reads a pilot of its own).
    static constexpr float kFittingShare = 0.9f;
    // The fewest pulses to measure from: one byte.
    static constexpr uint32_t kFewestPulses = 16;

    explicit B11_Turbo_Ripper(WAV_Class& wav, StandardTolerance tolerance = {});

    bool ripBlock() override;

    // A block of the scheme as measured at a pulse, before its bytes are read: the lengths in samples
    // and in T-states of the 3.5 MHz clock (truncated, as the block stores them).
    struct Measured {
        uint32_t pilotPulses = 0;
        float pilotSamples = 0.0f;
        float zeroSamples = 0.0f;
        float oneSamples = 0.0f;
        uint16_t pilotTStates = 0;
        uint16_t sync1TStates = 0;
        uint16_t sync2TStates = 0;
        uint16_t zeroTStates = 0;
        uint16_t oneTStates = 0;
    };
    // Measures the block at pulse k without a word; none when no block of the scheme starts there.
    std::optional<Measured> measure(uint64_t k);

protected:
    bool pilotFollowsAt(uint64_t k) override;

private:
    // A tone of equal pulses from a pulse on: it ends where its last three pulses drift from its mean
    // by half a pulse or at a pulse of at most 0.55 of its mean (a sync), as the standard pilot does.
    struct Tone {
        uint32_t pulses = 0;
        uint64_t samples = 0;
        float mean() const {
            return pulses ? static_cast<float>(samples) / static_cast<float>(pulses) : 0.0f;
        }
    };
    Tone scanTone(uint64_t k) const;
    // The mean ZERO and ONE pulse lengths in samples of the data from pulse `first` on; false when there
    // is less than a byte of it, or too few of its pulses are near those two lengths.
    bool measureBits(uint64_t first, float pilotSamples, float& zero, float& one) const;
    // Whether the measured bits of a block whose pilot the standard speed ripper takes (detectPilot has
    // measured its speed) lie within `share` of the ROM's at that speed.
    bool hasRomBits(const Measured& block, float share) const;
    // Whether the block at pulse k, whose pilot the standard speed ripper takes, reads better by its
    // measured bit lengths than by the ROM's: they lie more than 10 % off the ROM's (no ROM block
    // measures so far off), or more than 5 % and the bits that the ROM's lengths leave in doubt are more
    // than twice those the measured ones leave, and more than a hundredth of the bits (noise can move
    // the measure that far).
    bool readsBetterMeasured(uint64_t k, const Measured& block);
    // The bits from pulse `first` on that neither or both values fit, with the bit lengths set.
    uint64_t badBitsFrom(uint64_t first);
    float toTStates(float samples) const;
    bool ripMeasured(uint64_t start, Measured block);
    // After the bytes of the block are read: the bit lengths from a line through the data's edges, the
    // syncs from the end of the pilot and the start of the data, each fitted to many edges, and the edge
    // between the two syncs.
    void refineTimings(uint64_t start, const std::vector<uint8_t>& bytes, Measured& block) const;

    // While a block is read by its measured bits (not by the standard speed ripper).
    bool readingMeasured = false;
    // Starts proven to give a tone too long for a pilot: pulses noToneFrom to noToneTo - 1.
    uint64_t noToneFrom = 0;
    uint64_t noToneTo = 0;
    // After the scan from k ran past the longest pilot: proves, where it can, that the scans from the
    // starts after it do too.
    void proveToneTooLong(uint64_t k);
};

} // namespace Rippers
