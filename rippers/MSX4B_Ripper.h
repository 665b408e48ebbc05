#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rippers/LengthRange.h"
#include "wav/WAV_Class.h"

namespace Rippers {

// Recognises Kansas City Standard blocks (TSX block #4B). With the default framing it reads the MSX
// cassette format: a pilot tone of short pulses, then bytes framed by one start bit (0) and two stop
// bits (1), data least significant bit first, a ZERO bit being 2 long pulses and a ONE bit 4 short
// pulses of half that length; then silence. The baud rate is measured on the pilot tone. Other pulse
// counts, bit values and bit orders read the KCS framings of other machines. On request a block may
// also start without a pilot tone, at the first run of frames that decode cleanly; its rate then
// comes from the pulses of the frames.
class MSX4B_Ripper : public WAV_Class::BlockRipper {
public:
    // readByte() results from END_OF_PULSES up end the block.
    static constexpr uint16_t END_OF_PULSES = 0xFFF0;
    static constexpr uint16_t ABANDONED = 0xFFF1;
    static constexpr uint16_t PILOT_FOLLOWS = 0xFFFE;
    static constexpr uint16_t SILENCE_FOLLOWS = 0xFFFF;
    // Set on a byte (in the low 8 bits) whose frame the silence or the end of the pulses cut short
    // after its data bits: the byte is good and the block ends after it.
    static constexpr uint16_t LAST_BYTE = 0x0100;
    // Frames that must decode pulse by pulse where a block starts without a pilot tone.
    static constexpr uint32_t FRAMES_WITHOUT_PILOT = 16;
    // The leader and sync bytes that fix the byte alignment of framings without leading bits.
    static constexpr uint8_t LEADER_BYTE = 0x55;
    static constexpr uint8_t SYNC_BYTE = 0x3C;

    // The MSX framing, the only one the frame prediction knows.
    static constexpr uint8_t MSX_ZERO_PULSES = 2;
    static constexpr uint8_t MSX_ONE_PULSES = 4;
    static constexpr uint8_t MSX_LEADING_VALUE = 0;
    static constexpr uint8_t MSX_TRAILING_VALUE = 1;
    static constexpr uint8_t MSX_LEADING_BITS = 1;
    static constexpr uint8_t MSX_TRAILING_BITS = 2;
    static constexpr uint8_t MSX_MSB_FIRST = 0;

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
    // The byte frame at pulseIndex: a byte (0 to 255, with LAST_BYTE when the block ends after it) or
    // one of the end codes.
    virtual uint16_t readByte();

    // The number of pulses of a bit of `value` (0 or 1) when the pulses at k form one, else 0.
    uint32_t matchBit(uint32_t k, uint8_t value) const;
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
    // Expected length in samples of a ONE pulse at the measured baud rate (a ZERO pulse is twice it).
    float onePulseSamples() const;
    // Pulses in a bit of `value`, and the expected length in samples of each of them.
    uint32_t pulsesPerBit(uint8_t value) const;
    float bitPulseSamples(uint8_t value) const;
    // Whether the `value` bit's pulses at k exist (and a rate has been measured).
    bool bitExists(uint64_t k, uint8_t value) const;
    // The pulse test of matchBit: every pulse of the bit at k near its expected length; `sum` gets
    // their total length. The pulses must exist.
    bool bitPulsesFit(uint64_t k, uint8_t value, uint64_t& sum) const;
    // The tests of matchBit at one rate as ranges of whole lengths, for each value: the first and last
    // pulse of a bit, its inner pulses, and the sum of its pulses.
    struct BitRanges {
        uint32_t rate = 0;
        LengthRange edge[2];
        LengthRange inner[2];
        LengthRange sum[2];
    };
    // The ranges at the current rate; null until the rate has been asked for a few times in a row, so
    // that a pilot scan, which changes it at nearly every pulse at first, does not build them in vain.
    const BitRanges* rangesAtRate() const;
    // Whether the pulses at k form a bit of `value` pulse by pulse.
    bool bitFitsPulses(uint64_t k, uint8_t value) const;
    // Whether the silence (a pulse of more than 49 samples) or the end of the pulses comes before all
    // the pulses of a `value` bit at k, and the `present` pulses before it lie near their length. With
    // `cutAt`, the pulses from that one on count as cut off.
    bool bitCutShort(uint64_t k, uint8_t value, uint32_t& present, uint32_t cutAt = 16) const;
    // Whether a bad data bit at k is silence: checkPulse holds at one of its first four pulses.
    bool silenceAhead(uint64_t k);
    // Whether the `value` bit at k has its last pulse run into the silence that follows it: the pulses
    // before fit, the last one is longer than its length.
    bool lastPulseIntoSilence(uint64_t k, uint8_t value);
    // The value of the last data bit of a frame at k, which may be cut short by the silence or the end
    // of the pulses: the one value whose bit fits there, whole or up to the cut. False when none or
    // both do; `pulses` gets the pulses of the bit that are there.
    bool readLastDataBit(uint64_t k, uint8_t& value, uint32_t& pulses);
    // Whether a pilot tone starts at k: more than 100 pulses of ONE bits before a leading bit.
    bool pilotAhead(uint64_t k) const;
    // The position after the idle line at k: bits of the trailing value beyond the configured ones,
    // which fit pulse by pulse, up to the next leading bit (or the silence or the end of the pulses).
    // Only framings with leading and trailing bits of different values have idle line; a pilot tone
    // is left where it is.
    uint64_t skipIdleBits(uint64_t k) const;
    // Whether pulse j, at which a leading bit seems to start, is rather the last pilot pulse: the bit
    // at j fits only by its sum while the bit one pulse on fits pulse by pulse.
    bool pilotPulseBeforeLeadingBit(uint64_t j) const;
    // Whether the pilot tone ends at pulse j, where a leading bit of `startPulses` pulses fits.
    bool pilotEndsAt(uint64_t j, uint32_t startPulses) const;
    // After detectPilot(k) scanned up to `stop` (a pulse of more than 50 samples or the end of the
    // list) and found no pilot: proves, where it can, that no start up to `stop` can give one either,
    // and keeps that run, so that a tone nobody takes is scanned once and not from every position.
    void provePilotAbsent(uint64_t k, uint64_t stop);
    // Whether the pulses at j could form a `value` bit for some expected pulse length from `low` to
    // `high` samples: false only where matchBit is 0 at every rate that gives such a length.
    bool bitPossible(uint64_t j, uint8_t value, double low, double high) const;
    // Blocks without a pilot tone.
    struct DataStart {
        uint64_t data = 0;  // first pulse of the first frame
        uint64_t pilot = 0; // first of the pulses before it that pass for pilot pulses
        uint32_t baudRate = 0;
    };
    // The rate whose ONE and ZERO pulses explain the pulses from k on; false when they do not fall
    // into a short and a twice as long kind.
    bool measureRateOnData(uint64_t k);
    // Whether most of the `count` pulses from `first` on lie near their average length.
    bool isTone(uint64_t first, uint32_t count) const;
    // Whether pulse k lies near a ONE pulse, as a pilot pulse does.
    bool pilotLikePulse(uint64_t k) const;
    // The position after the frame at k when every bit of it fits pulse by pulse (the data bits as
    // exactly one value), with the idle line after it; 0 when not. `cut` tells that the silence or the
    // end of the pulses cut the frame short after its data bits.
    uint64_t cleanFrameEnd(uint64_t k, uint8_t& value, bool& cut) const;
    // Whether at least FRAMES_WITHOUT_PILOT frames decode pulse by pulse from k.
    bool framesDecodeFrom(uint64_t k) const;
    // Of the frame starts one bit apart from k on, the one at which LEADER_BYTE frames are followed by
    // a SYNC_BYTE frame; k when there is none.
    uint64_t alignOnLeader(uint64_t k) const;
    // Where the data of a block without a pilot tone start, searched from k; false when no run of
    // frames starts near k. Measures the rate.
    bool findDataStart(uint64_t k, DataStart& start);
    // The pulses from pulseIndex up to `end` (at most 255), which are neither pilot nor frames, as a
    // #13 block of their own, so that nothing before the data is lost.
    void makePulseSequence(uint64_t end);

    // T-states of a ONE pulse at the measured baud rate.
    uint32_t onePulseTStates() const;
    uint32_t lengthOf(uint64_t k) const { return pulseLengths[k]; }
    bool exists(uint64_t k) const { return k < pulseCount(); }
    // First sample of pulse k; the end of the list for k at or past it.
    uint64_t startOf(uint64_t k) const;
    // " [a b c]": the lengths of the pulses first to first+count-1 that exist.
    std::string pulseList(uint64_t first, uint32_t count) const {
        return pulseLengthList(first, count, MissingPulses::LeftOut);
    }

    // Steps of ripBlock().
    void packConfiguration();
    // Messages of the pilot found at `first` (or of its absence) and of the rate.
    void reportPilot(uint64_t first, const char* label, bool withPilot);
    // The block's pulse lengths in T-states and its pilot count.
    void setTimings(uint32_t pilotCount);
    // Moves pulseIndex to the first data pulse after the pilot (past a stray pulse) and reports it.
    void enterData(uint64_t first, uint32_t pilotCount);
    void readData(std::vector<uint8_t>& data, uint16_t& last);
    void skipNoiseAfterData();
    void measurePause();

    // Steps of readByte(); each returns 0 to go on or the end code that ends the frame.
    uint16_t readLeadingBits(uint64_t& d);
    // `complete` tells that all eight data bits were read.
    uint16_t readDataBits(uint64_t& d, uint8_t& value, bool& complete);
    // LAST_BYTE when the silence or the end of the pulses cuts the trailing bits of a frame whose data
    // bits are `complete`. `allFit` turns false when a trailing bit had to be assumed.
    uint16_t readTrailingBits(uint64_t& d, bool complete, bool& allFit);
    // The value of the bad data bit t at d by trying both values on the rest of the frame; may move d
    // by one pulse. False when the frame does not tell.
    bool predictBit(uint64_t& d, uint32_t t, uint8_t& value) const;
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
    bool noPilot;
    // Whether a pilot tone ahead ends the block being read; not in a block without a pilot tone whose
    // frames have no leading bits, where ONE bits cannot be told from a pilot.
    bool lookForPilot = true;
    uint16_t pauseMs = 0;
    uint16_t pilotPulseLength = 0;
    uint16_t pilotPulses = 0;
    uint16_t zeroPulseLength = 0;
    uint16_t onePulseLength = 0;
    uint8_t bitConfig = 0x24;
    uint8_t byteConfig = 0x54;
    // Bytes of the block read so far, for the events noted while reading the next one.
    uint64_t bytesRead = 0;
    // A run of starts at which detectPilot is proven to find nothing: pulses noPilotFrom to
    // noPilotTo - 1.
    uint64_t noPilotFrom = 0;
    uint64_t noPilotTo = 0;
    mutable BitRanges ranges;
    mutable uint32_t lastRateAsked = 0;
    mutable uint32_t timesAsked = 0;
};

} // namespace Rippers
