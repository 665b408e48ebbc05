#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "app/Settings.h"
#include "rippers/B10_Standard_Ripper.h"
#include "rippers/B12_PureTone_Ripper.h"
#include "rippers/B13_PulseSequence_Ripper.h"
#include "rippers/B15_DirectRecording_Ripper.h"
#include "rippers/B20_Silence_Ripper.h"
#include "rippers/MSX4B_Ripper.h"
#include "tzx/Block.h"
#include "tzx/TZX_Class.h"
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

// The rippers of one run and the walk over the pulse list. The recording outlives the rippers, which
// keep references into it.
class RipSession {
public:
    RipSession(WAV_Class& wav, TZX_Class& tape)
        : tape(tape), standard(wav), pureTone(wav), pulseSequence(wav), directRecording(wav), silence(wav),
          msx(wav, settings.kcsZeroPulses, settings.kcsOnePulses, settings.kcsLeadingValue,
              settings.kcsTrailingValue, settings.kcsLeadingBits, settings.kcsTrailingBits,
              settings.kcsMsbFirst, settings.noPilot) {}

    void ripAll();
    void dropTrailingSilence();

private:
    // Tries the rippers in order at the current position; false when none recognises a block.
    bool ripOneBlock();
    void handleSilence(std::unique_ptr<TZX_Blocks::Block> silenceBlock);
    void handleMsxBlock(std::unique_ptr<TZX_Blocks::Block> msxBlock);
    void appendRipped(WAV_Class::BlockRipper& ripper, const char* phrase);
    void dropUnmatchedPulse();

    TZX_Class& tape;
    // Constructed in this order; each construction resets the shared position to the first pulse.
    Rippers::B10_Standard_Ripper standard;
    Rippers::B12_PureTone_Ripper pureTone;
    Rippers::B13_PulseSequence_Ripper pulseSequence;
    Rippers::B15_DirectRecording_Ripper directRecording;
    Rippers::B20_Silence_Ripper silence;
    Rippers::MSX4B_Ripper msx;
    // Blocks on the tape when the walk starts: while the tape holds no more, nothing has been ripped.
    uint64_t blocksBeforeRipping = 0;
    bool loaderHandled = false;
};
