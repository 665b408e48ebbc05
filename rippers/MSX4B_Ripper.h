#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rippers/KcsBitMatcher.h"
#include "rippers/KcsDataStart.h"
#include "rippers/KcsPilotScan.h"
#include "tzx/KcsFraming.h"
#include "wav/WAV_Class.h"

namespace Rippers {

// Recognises Kansas City Standard blocks (TSX block #4B). With the default framing it reads the MSX
// cassette format: a pilot tone of short pulses, then bytes framed by one start bit (0) and two stop
// bits (1), data least significant bit first, a ZERO bit being 2 long pulses and a ONE bit 4 short
// pulses of half that length; then silence. The baud rate is measured on the pilot tone. Other pulse
// counts, bit values and bit orders read the KCS framings of other machines. On request a block may
// also start without a pilot tone, at the first run of frames that decode cleanly; its rate then
// comes from the pulses of the frames.
//
// Its parts: the bit matching (KcsBitMatcher), the pilot scan (KcsPilotScan), the start of a block
// without a pilot (KcsDataStart), and the byte reader with prediction and questions
// (MSX4B_ByteReader.cpp).
class MSX4B_Ripper : public WAV_Class::BlockRipper {
public:
    // readByte() results from END_OF_PULSES up end the block.
    static constexpr uint16_t END_OF_PULSES = 0xFFF0;
    static constexpr uint16_t ABANDONED = 0xFFF1;
    static constexpr uint16_t PILOT_FOLLOWS = 0xFFFE;
    static constexpr uint16_t SILENCE_FOLLOWS = 0xFFFF;
    // Set on a byte (in the low 8 bits) whose frame the silence or the end of the pulses cut short
    // after its data bits: the byte is good and the block ends after it.
    static constexpr uint16_t kLastByte = 0x0100;

    // `noPilot`: where no pilot tone is found, a block may start at the data themselves.
    MSX4B_Ripper(WAV_Class& wav, uint8_t zeroPulses, uint8_t onePulses, uint8_t leadingValue,
                 uint8_t trailingValue, uint8_t leadingBits, uint8_t trailingBits, uint8_t msbFirst,
                 bool noPilot = false);

    bool ripBlock() override;
    // True when one of the pulses k to k+5 that exist is longer than 49 samples: silence ahead.
    bool checkPulse(uint32_t k) override;
    // Number of pilot pulses starting at pulse k, or 0 when no usable pilot tone starts there; measures
    // the baud rate on the way. pulseIndex is left alone.
    virtual uint32_t detectPilot(uint32_t k);
    // The byte frame at pulseIndex: a byte (0 to 255, with kLastByte when the block ends after it) or
    // one of the end codes.
    virtual uint16_t readByte();

    // The number of pulses of a bit of `value` (0 or 1) when the pulses at k form one, else 0.
    uint32_t matchBit(uint32_t k, uint8_t value) const { return bits.matchBit(k, value); }
    // Whether the pulses from k on form the rest of an MSX byte frame: the data bits after `bit` (whose
    // pulses, for `value`, are skipped first; -1 assumes none), the two stop bits and, when asked, the
    // next start bit. The position after what was checked, or 0 when the pulses do not fit.
    uint32_t predictFrame(uint32_t k, int8_t bit, uint8_t value, bool withStartBit) const;
    // Shows the pulses of the bad bit at k and asks for its value: 0, 1, or -1 to abort (also at the
    // end of standard input).
    int8_t askBitValue(uint32_t k) const;

    bool isStandardMsx() const { return standardMsx; }
    uint32_t getBaudRate() const { return baudRate; }
    uint8_t getBitConfig() const { return bitConfig; }
    uint8_t getByteConfig() const { return byteConfig; }

private:
    // The framing of the seven KCS values.
    KcsFraming framing() const {
        return {zeroPulses, onePulses, leadingValue, trailingValue, leadingBits, trailingBits, msbFirst};
    }
    uint32_t pulsesPerBit(uint8_t value) const { return bits.pulsesPerBit(value); }
    uint32_t lengthOf(uint64_t k) const { return pulseLengths[k]; }
    bool exists(uint64_t k) const { return k < pulseCount(); }
    // First sample of pulse k; the end of the list for k at or past it.
    uint64_t startOf(uint64_t k) const;
    // " [a b c]": the lengths of the pulses first to first+count-1 that exist.
    std::string pulseList(uint64_t first, uint32_t count) const {
        return pulseLengthList(first, count, MissingPulses::LeftOut);
    }
    // T-states of a ONE pulse at the measured baud rate.
    uint32_t onePulseTStates() const;

    // Steps of ripBlock().
    void packConfiguration();
    // Messages of the pilot found at `first` (or of its absence) and of the rate.
    void reportPilot(uint64_t first, const char* label, bool withPilot);
    // The block's pulse lengths in T-states and its pilot count.
    void setTimings(uint32_t pilotCount);
    // Moves pulseIndex to the first data pulse after the pilot (past a stray pulse) and reports it.
    void enterData(uint64_t first, uint32_t pilotCount);
    // Keeps in the record the pulse lengths of a bit of each value at the measured rate, as the bits
    // from pulseIndex on are read.
    void recordBitLengths();
    void readData(std::vector<uint8_t>& data, uint16_t& last);
    void skipNoiseAfterData();
    void measurePause();
    // The pulses from pulseIndex up to `end` (at most 255), which are neither pilot nor frames, as a
    // #13 block of their own, so that nothing before the data is lost.
    void makePulseSequence(uint64_t end);

    // Steps of readByte(), in MSX4B_ByteReader.cpp; each returns 0 to go on or the end code that ends
    // the frame, and moves `cursor` over the pulses it read.
    struct FramingLine;
    struct FramingBits;
    FramingBits leadingFramingBits() const;
    FramingBits trailingFramingBits(bool complete) const;
    void printFramingLine(uint64_t cursor, const FramingLine& line, uint32_t number, uint8_t value) const;
    // The leading or the trailing bits of the frame. `assumed` turns true when a bit had to be assumed.
    uint16_t readFramingBits(uint64_t& cursor, const FramingBits& framingBits, bool& assumed);
    // `complete` tells that all eight data bits were read.
    uint16_t readDataBits(uint64_t& cursor, uint8_t& value, bool& complete);
    // A data bit whose pulses fit neither value or both: the silence, or its value settled by prediction
    // or by the user's answer; 0 when settled (into `bit`, with the cursor maybe moved by a pulse).
    uint16_t settleBadBit(uint64_t& cursor, uint32_t dataBit, uint8_t& bit);
    // The value of the bad data bit at the cursor by trying both values on the rest of the frame; may
    // move the cursor by one pulse. False when the frame does not tell.
    bool predictBit(uint64_t& cursor, uint32_t dataBit, uint8_t& value) const;
    // Whether a bad data bit at k is silence: checkPulse holds at one of its first four pulses.
    bool silenceAhead(uint64_t k);
    // Whether the `value` bit at k has its last pulse run into the silence that follows it: the pulses
    // before fit, the last one is longer than its length.
    bool lastPulseIntoSilence(uint64_t k, uint8_t value);
    // The value of the last data bit of a frame at k, which may be cut short by the silence or the end
    // of the pulses: the one value whose bit fits there, whole or up to the cut. False when none or
    // both do; `pulses` gets the pulses of the bit that are there.
    bool readLastDataBit(uint64_t k, uint8_t& value, uint32_t& pulses);
    // askBitValue's question; the key that answered it ('0', '1', 'A' or 'a'), 0 at the end of input.
    char askBitKey(uint32_t k) const;

    // Notes an event about the bit numbered `bit` (as its message numbers it) at pulse k, of the byte
    // being read; `warning` when its line carries the WARNING tag.
    RipEvent& noteBitEvent(RipEventKind kind, uint64_t k, uint32_t bit, uint8_t value, bool warning);
    // Notes one of the block's other warnings, about pulse k.
    void noteWarning(uint64_t k);

    bool standardMsx;
    uint32_t baudRate = 0;
    uint8_t zeroPulses;
    uint8_t onePulses;
    uint8_t leadingValue;
    uint8_t trailingValue;
    uint8_t leadingBits;
    uint8_t trailingBits;
    uint8_t msbFirst;
    uint16_t pauseMs = 0;
    uint16_t pilotPulseLength = 0; // T-states
    uint16_t pilotPulses = 0;
    uint16_t zeroPulseLength = 0; // T-states
    uint16_t onePulseLength = 0;  // T-states
    uint8_t bitConfig = KcsFraming::msx().bitConfig();
    uint8_t byteConfig = KcsFraming::msx().byteConfig();

    bool noPilot;
    // Whether a pilot tone ahead ends the block being read; not in a block without a pilot tone whose
    // frames have no leading bits, where ONE bits cannot be told from a pilot.
    bool lookForPilot = true;
    // Bytes of the block read so far, for the events noted while reading the next one.
    uint64_t bytesRead = 0;
    // The parts, which read the pulse list and the rate above.
    KcsBitMatcher bits;
    KcsPilotScan pilotScan;
    KcsDataStart dataStart;
};

} // namespace Rippers
