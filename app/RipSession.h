#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/Settings.h"
#include "rippers/B10_Standard_Ripper.h"
#include "rippers/B11_Turbo_Ripper.h"
#include "rippers/B12_PureTone_Ripper.h"
#include "rippers/B13_PulseSequence_Ripper.h"
#include "rippers/B15_DirectRecording_Ripper.h"
#include "rippers/B20_Silence_Ripper.h"
#include "rippers/MSX4B_Ripper.h"
#include "tzx/Block.h"
#include "tzx/TZX_Class.h"
#include "wav/BlockRecord.h"
#include "wav/PulseList.h"
#include "wav/WAV_Class.h"

// The prefixes of the driver's report lines.
namespace ReportPrefix {
inline constexpr const char* block = "<<-------------------- ";
inline constexpr const char* detect = ">>#################### ";
inline constexpr const char* start = ">>================ ";
inline constexpr const char* end = "<<================ ";
} // namespace ReportPrefix

// A report line of the driver: green, its prefix, the text.
void printReportLine(const char* prefix, std::string_view text);

// The rippers of one run and the walk over the pulse list, with a record of every block the rippers
// made and of every attempt that noted something on the way. The recording outlives the rippers, which
// keep references into it.
class RipSession {
public:
    RipSession(WAV_Class& wav, TZX_Class& tape)
        : tape(tape), standard(wav, Rippers::StandardTolerance::withSpeedPercent(settings.speedPercent)),
          turbo(wav, Rippers::StandardTolerance::withSpeedPercent(settings.speedPercent)), pureTone(wav),
          pulseSequence(wav), directRecording(wav), silence(wav),
          msx(wav, settings.kcsZeroPulses, settings.kcsOnePulses, settings.kcsLeadingValue,
              settings.kcsTrailingValue, settings.kcsLeadingBits, settings.kcsTrailingBits,
              settings.kcsMsbFirst, settings.noPilot),
          pulses(wav.getPulses()) {}

    // Whether the walk keeps the records of its blocks (the default): a rip that nobody reads them
    // from leaves them, which saves a record per block on tapes of many short blocks.
    void keepRecords(bool keep) { keeping = keep; }

    void ripAll();
    void dropTrailingSilence();

    // In the order of the attempts, which is that of the tape: each block made, with what the driver
    // did with it, and each declined attempt that noted events.
    const std::vector<BlockRecord>& getRecords() const { return records; }
    std::vector<BlockRecord> takeRecords() { return std::move(records); }

private:
    // Tries the rippers in order at the current position; false when none recognises a block.
    bool ripOneBlock();
    // Offers the current position to one ripper and takes its record: a declined attempt's is kept
    // when it noted events, a block's waits in `ripped` for its placement.
    bool attempt(WAV_Class::BlockRipper& ripper);
    // Keeps the record of the block just made, placed so.
    void place(Placement placement, std::optional<uint64_t> tapeIndex);
    // The first and last sample of the pulses from `first` up to `end`.
    void spanPulses(BlockRecord& record, uint64_t first, uint64_t end) const;
    void handleSilence(std::unique_ptr<TZX_Blocks::Block> silenceBlock);
    void handleMsxBlock(std::unique_ptr<TZX_Blocks::Block> msxBlock);
    void appendRipped(WAV_Class::BlockRipper& ripper, const char* phrase);
    void dropUnmatchedPulse();

    TZX_Class& tape;
    // Constructed in this order; each construction resets the shared position to the first pulse.
    Rippers::B10_Standard_Ripper standard;
    // With -turbo in place of the standard speed ripper, which it runs for the blocks of the ROM's timing.
    Rippers::B11_Turbo_Ripper turbo;
    Rippers::B12_PureTone_Ripper pureTone;
    Rippers::B13_PulseSequence_Ripper pulseSequence;
    Rippers::B15_DirectRecording_Ripper directRecording;
    Rippers::B20_Silence_Ripper silence;
    Rippers::MSX4B_Ripper msx;
    // Blocks on the tape when the walk starts: while the tape holds no more, nothing has been ripped.
    uint64_t blocksBeforeRipping = 0;
    bool loaderHandled = false;
    std::shared_ptr<const PulseList> pulses;
    bool keeping = true;
    std::vector<BlockRecord> records;
    BlockRecord ripped;
};
