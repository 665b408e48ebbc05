#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tzx/TapeClock.h"
#include "wav/BlockRecord.h"
#include "wav/LargeArray.h"
#include "wav/ParallelChunks.h"
#include "wav/PulseList.h"
#include "wav/WavHeader.h"

namespace TZX_Blocks {
class Block;
}

// One tape recording in memory: the header of the WAV file it came from and one byte per sample.
// After loading the samples are offset binary (128 is the zero line) whatever the file's sample
// width; toSigned() turns them into signed bytes in place.
class WAV_Class {
public:
    class BlockRipper;

    WAV_Class() = default;
    // Loads the file; a failed load leaves getSampleCount() at 0. Throws std::bad_alloc as load() does.
    explicit WAV_Class(const std::string& fileName);

    // A recording built in memory, as if loaded from a file with this header: offset-binary bytes, or
    // signed bytes as after toSigned().
    static WAV_Class fromOffsetBinary(const WavHeader& header, std::vector<uint8_t> samples);
    static WAV_Class fromSigned(const WavHeader& header, const std::vector<int8_t>& samples);

    // Reads a canonical 8- or 16-bit WAV file: the samples from offset 44 on, as many as DataSize says
    // or as the file holds, whichever is fewer. Prints "Bad WAV header..." (also for a file shorter than
    // the header) or "Only supported 8/16 bits WAVs..." (no line end) when it refuses the file. False
    // when the file cannot be opened (the recording is then unchanged) or is refused. Samples that do not
    // fit in memory are no fault of the file: that throws std::bad_alloc, with no samples kept.
    bool load(const std::string& fileName);
    bool load(std::istream& in);
    // What the last load printed when it refused the file; empty otherwise.
    const std::string& getLoadError() const { return loadError; }

    uint64_t getSampleCount() const { return sampleCount; }
    const WavHeader& getHeader() const { return header; }
    // The sample bytes in their current representation (see hasSignedSamples()).
    const uint8_t* getSamples() const { return samples.data(); }
    bool hasSignedSamples() const { return signedSamples; }

    // The twelve header lines, in decimal.
    void printHeader() const;
    // Whether the recording can be ripped: a 16-byte fmt chunk, PCM, mono, 8 or 16 bits, and a sample
    // rate (0 would make every conversion between samples and time divide by zero).
    bool isSupportedFormat() const;
    // Writes an 8-bit mono WAV file of the same sample rate, in offset binary whatever the current
    // representation, through the safe file output: false when it cannot be written whole, and an
    // existing file then stays as it was.
    bool save(const std::string& fileName) const;
    // Writes a signal that is not held in memory as save() does: `produce(first, out)` fills out.size()
    // offset-binary samples from sample `first` on, called in order over the recording.
    using SampleProducer = std::function<void(uint64_t first, std::span<uint8_t> out)>;
    bool save(const std::string& fileName, const SampleProducer& produce) const;

    // Signal conditioning, in place: a local automatic gain over windows of 0.25 ms (on offset binary),
    // the change to signed bytes, and the ripple flattening and smoothing (on signed bytes).
    void normalize();
    void toSigned();
    void envelopeFilter();
    // normalize() and toSigned() in one pass.
    void normalizeToSigned();

    // How the conditioning and the pulse detection share their work among threads; the samples and
    // the pulses are the same whatever the plan.
    void setChunkPlan(const ChunkPlan& newPlan) { plan = newPlan; }
    const ChunkPlan& getChunkPlan() const { return plan; }

    // For a front end that decides the levels itself, in place of the three steps above: `decide` gets
    // the samples as loaded (offset binary) and rewrites them into its level decision (signed bytes of
    // LevelDecision). The samples count as signed afterwards and the pulses of the old ones are dropped.
    void rewriteAsLevels(const std::function<void(std::span<uint8_t> samples)>& decide);

    // The pulses of the current samples, computed on first use and shared by every ripper built from
    // this recording until the samples change.
    std::shared_ptr<const PulseList> getPulses() const;

private:
    void adopt(const WavHeader& newHeader, const std::vector<uint8_t>& newSamples, bool isSigned);
    // The load from a stream; a regular file's name, when given, lets several threads read its samples.
    bool load(std::istream& in, const std::string* regularFile);
    void samplesChanged() { pulses.reset(); }

    WavHeader header;
    static constexpr char riffId[] = "RIFF";
    static constexpr char waveId[] = "WAVE";
    static constexpr char fmtId[] = "fmt ";
    LargeArray<uint8_t> samples;
    uint64_t sampleCount = 0;
    bool signedSamples = false;
    std::string loadError;
    ChunkPlan plan;
    mutable std::shared_ptr<const PulseList> pulses;
};

// The base of every ripper. A ripper looks at the pulse list from the shared position pulseIndex on,
// and either recognises one tape block there, builds it and moves pulseIndex past its pulses, or
// declines and leaves pulseIndex where it was. The recording must outlive its rippers.
class WAV_Class::BlockRipper {
public:
    // A pulse longer than this many samples is silence to the base's checkPulse (and to the KCS ripper).
    static constexpr uint32_t kMaxDataPulseSamples = 49;

    // Takes the recording (already conditioned), resets pulseIndex for all rippers and detects the
    // pulses.
    explicit BlockRipper(WAV_Class& wav);
    BlockRipper(const BlockRipper&) = delete;
    BlockRipper& operator=(const BlockRipper&) = delete;
    virtual ~BlockRipper() = default;

    // Recognises one block at pulseIndex. On success the new block is getBlock() (the caller takes
    // ownership) and pulseIndex has moved past its pulses.
    virtual bool ripBlock() = 0;
    // Whether pulse k can be part of this ripper's kind of block; false past the end of the list.
    virtual bool checkPulse(uint32_t k);

    // Consume the run of pulses from pulseIndex on for which checkPulse holds (fails); return their
    // total length in samples.
    uint32_t skipValidPulses();
    uint32_t skipInvalidPulses();

    TZX_Blocks::Block* getBlock() const { return block; }
    void nextPulse();
    bool atEnd() const { return pulseIndex >= pulseCount(); }
    bool outOfRange(uint32_t k) const { return k >= pulseCount(); }
    uint64_t pulseCount() const { return pulseLengths.size(); }
    // Start in seconds of pulse k, or of the last pulse when k is past the end; 0 for an empty list.
    float pulseTime(uint32_t k) const;

    // Level of the sample at a position: levelLow, levelHigh or levelNone (also for a position outside
    // the recording).
    uint8_t sampleLevel(int32_t position) const;
    bool isLowSample(int32_t position) const;
    bool isHighSample(int32_t position) const;

    // Takes the pulse list of the recording's current samples.
    void detectPulses();

    static void setVerbose(bool on) { verbose = on; }
    static void setInteractive(bool on) { interactive = on; }
    static void setPredictive(bool on) { predictive = on; }
    static bool isVerbose() { return verbose; }
    static bool isInteractive() { return interactive; }
    static bool isPredictive() { return predictive; }
    static uint64_t getPulseIndex() { return pulseIndex; }

    // What the ripper noted since the last call (its events, and the checksum and end of the block it
    // read), leaving it a fresh record; the caller fills in the block made and the span of its pulses.
    BlockRecord takeRecord();
    // Forgets what the ripper noted since the last take, for a caller that keeps no records.
    void dropRecord() {
        if (!record.events.empty() || record.checksum || record.abandoned)
            record = BlockRecord{};
    }

protected:
    // The clock of TZX timings, as the rippers compute with it.
    static constexpr uint32_t TSTATES_PER_SECOND = TapeClock::tStatesPerSecond;
    static constexpr float TSTATES_PER_SECOND_F = static_cast<float>(TapeClock::tStatesPerSecond);

    // The time prefix of a ripper message about pulse k: "[<seconds>s] " in bold blue. A position past
    // the pulse list stands for its last pulse.
    void printTimePrefix(uint64_t k) const;
    // What a message shows of the pulses first to first + count - 1: " [a b c]", their lengths in
    // decimal. A pulse past the end of the list shows as 0 or is left out.
    enum class MissingPulses { AsZero, LeftOut };
    std::string pulseLengthList(uint64_t first, uint32_t count, MissingPulses missing) const;
    // Whether pulse k lasts about a millisecond or more (SamplesxSec / 1000 samples, in whole numbers).
    bool isMillisecondPulse(uint32_t k) const {
        return !outOfRange(k) && pulseLengths[k] >= header->SamplesxSec / 1000;
    }
    // Consumes the silence from pulseIndex on (skipValidPulses) and returns its length in whole
    // milliseconds, at most `longestMs`; a pause that is not 0 gets its "Skip silence" line.
    uint32_t skipSilence(uint32_t longestMs);
    // The verbose line of a byte read, about pulse k: its position in the block in hexadecimal and the
    // byte in hexadecimal and decimal.
    void printByteLine(uint64_t k, uint64_t position, uint8_t byte) const;
    // Notes an event about pulse k (clamped to the pulse list) in the record of the block being read,
    // with its first sample; the caller fills in what else the event says.
    RipEvent& noteEvent(RipEventKind kind, uint64_t k);

    // What the attempts since the last takeRecord() noted.
    BlockRecord record;

    const uint8_t levelLow = PulseLevel::low;
    const uint8_t levelHigh = PulseLevel::high;
    const uint8_t levelNone = PulseLevel::none;
    const int8_t levelThreshold = PulseLevel::threshold;
    // The block of the last successful ripBlock(); not owned once handed over.
    TZX_Blocks::Block* block = nullptr;
    const WavHeader* header;
    std::span<const uint32_t> pulseLengths;
    PulseStarts pulseStarts;
    const int8_t* samples;
    uint64_t sampleCount;

    // One position and one set of switches for all rippers.
    static inline uint64_t pulseIndex = 0;
    static inline bool verbose = false;
    static inline bool interactive = true;
    static inline bool predictive = true;

private:
    // Consumes the pulses from pulseIndex on while checkPulse gives `valid`; returns their total length.
    uint32_t skipPulsesWhile(bool valid);

    const WAV_Class& recording;
    std::shared_ptr<const PulseList> pulses;
};
