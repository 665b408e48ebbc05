#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rippers/LengthRange.h"
#include "rippers/StandardTolerance.h"
#include "tzx/RomTiming.h"
#include "wav/WAV_Class.h"

namespace Rippers {

// Recognises data blocks saved with the ZX Spectrum ROM scheme (TZX block #10): a pilot tone, two
// short sync pulses, then every bit as two equal pulses (short for 0, long for 1), most significant bit
// first, the last byte being the XOR of all the others. The pilot tone gives a speed factor that scales
// every expected pulse length, so recordings whose pilot lies within the speed window (10 %, or what
// -speed sets) of the standard one are read.
class B10_Standard_Ripper : public WAV_Class::BlockRipper {
public:
    // Standard pulse lengths in T-states of the 3.5 MHz clock.
    static constexpr uint32_t kPilotTStates = RomTiming::pilotTStates;
    static constexpr uint32_t kSync1TStates = RomTiming::sync1TStates;
    static constexpr uint32_t kSync2TStates = RomTiming::sync2TStates;
    static constexpr uint32_t kZeroTStates = RomTiming::zeroTStates;
    static constexpr uint32_t kOneTStates = RomTiming::oneTStates;
    // readByte() result when the block ends before the byte.
    static constexpr uint16_t END_OF_BLOCK = 0xFFFF;

    enum class BitAnswer { Zero = 0, One = 1, Abort = -1 };

    explicit B10_Standard_Ripper(WAV_Class& wav, StandardTolerance tolerance = {});

    bool ripBlock() override;
    // A pulse of about a millisecond or more: silence to this ripper.
    bool checkPulse(uint32_t k) override;

    // Number of pilot pulses starting at pulse k, or 0; sets the speed factor from their mean.
    uint32_t detectPilot(uint32_t k);
    // Whether the pilot of another block starts at pulse k, right after a byte that could be the
    // checksum of the block being read; the block's speed stays.
    virtual bool pilotFollowsAt(uint64_t k);
    bool isZeroBit(uint32_t k);
    bool isOneBit(uint32_t k);
    // The next byte at pulseIndex, or END_OF_BLOCK.
    uint16_t readByte();
    // Questions on standard input; end of input answers Abort.
    bool askSyncAction(uint32_t firstSync);
    BitAnswer askBitValue(uint32_t bitStart);

    float getSpeed() const { return speed; }
    // Expected length in samples of a pulse of `tStates` at the current speed.
    float expectedLength(uint32_t tStates) const;

protected:
    StandardTolerance tolerance;
    float speed = 1.0f;
    // The bit pulses the bytes are read by, in T-states at `speed`: the ROM's unless a ripper of another
    // timing of the scheme sets its own.
    uint32_t zeroBitTStates = kZeroTStates;
    uint32_t oneBitTStates = kOneTStates;
    void setBitTStates(uint32_t zero, uint32_t one) {
        zeroBitTStates = zero;
        oneBitTStates = one;
        bitRanges.built = false;
    }

    // Keeps in the record the pulse lengths of a ZERO and a ONE bit at the current speed and bit
    // timings, as the bits from pulseIndex on are read.
    void recordBitLengths();

    // Length of pulse k, or 0 for a pulse past the end of the list (shown in messages as such).
    uint32_t lengthAt(uint64_t k) const;
    // " [L[first] ... L[first+count-1]]", the lengths a message shows, in decimal.
    std::string lengthsAt(uint64_t first, uint32_t count) const {
        return pulseLengthList(first, count, MissingPulses::AsZero);
    }

    // The bytes of a block, the XOR of all but the last, and the last (the checksum the block carries).
    struct BlockBytes {
        std::vector<uint8_t> bytes;
        uint8_t checksum = 0;
        uint8_t lastByte = 0;
    };
    // Reads bytes from pulseIndex on up to the end of the block: a silence, an unreadable bit, the pilot
    // of the next block after a byte that could be the checksum, or the end of the recording.
    BlockBytes readBytes();
    // Prints the checksum line and keeps the checksum in the record.
    void printChecksum(const BlockBytes& data);
    // Bytes of the block read so far, for the events of the byte being read.
    uint64_t bytesRead = 0;

private:
    static constexpr uint32_t kMinPilotPulses = StandardTolerance::kMinPilotPulses;

    // Runs of starts proven to hold nothing for this ripper: detectPilot finds no pilot at pulses
    // noPilotFrom to noPilotTo - 1, and ripBlock makes no block at noBlockFrom to noBlockTo - 1.
    uint64_t noPilotFrom = 0;
    uint64_t noPilotTo = 0;
    uint64_t noBlockFrom = 0;
    uint64_t noBlockTo = 0;

    // The absence proofs (B10_AbsenceProofs.cpp). After detectPilot(k) scanned up to `stop` (where the
    // tone drifted, a short pulse came or the list ended) and found no pilot: proves, where it can, that
    // no start up to the stop finds one.
    void provePilotAbsent(uint64_t k, uint64_t stop);
    // After a pilot from k ran up to the end of the list (so that no block follows it): proves, where
    // it can, that the scan from every later start runs up to the end too.
    void proveToneToTheEnd(uint64_t k);

    bool nearLength(uint64_t k, float expected) const;
    // The pulse lengths near a ZERO and near a ONE pulse at the current speed, as nearLength finds them.
    struct BitRanges {
        bool built = false;
        float speed = 0.0f;
        LengthRange zero;
        LengthRange one;
    };
    const BitRanges& rangesAtSpeed() {
        return bitRanges.built && bitRanges.speed == speed ? bitRanges : buildRanges();
    }
    const BitRanges& buildRanges();
    bool nearRange(uint64_t k, const LengthRange& range) const {
        return k < pulseLengths.size() && range.contains(pulseLengths[k]);
    }
    BitRanges bitRanges;
    bool readSyncs(uint32_t firstSync, uint32_t pilotPulses);

    // An ambiguous bit at pulse bitStart: 0 or 1 when prediction or the user settles it, Abort otherwise;
    // `key` is the answer when the user was asked (0 at the end of input or when nobody was).
    BitAnswer settleBit(uint32_t bitStart, uint32_t bitNumber, char& key);
    // The questions' answers as typed: 'O', 'o', 'A' or 'a' for the syncs; '0', '1', 'A' or 'a' for a
    // bit; 0 at the end of input.
    char askSyncKey(uint32_t firstSync);
    char askBitKey(uint32_t bitStart);
    // Notes an event about pulse k of the byte being read; `warning` when its line carries the tag.
    RipEvent& note(RipEventKind kind, uint64_t k, bool warning);
};

} // namespace Rippers
