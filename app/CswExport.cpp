/*
 * Writes the pulses of a recording or of a played tape to the file named by -csw. Both entry
 * functions fill a CswWriter, one from the pulse list and one through the tape player, then hand
 * it to writeCsw for the file and the exit code.
 */
#include "app/CswExport.h"

#include <iostream>
#include <memory>

#include "app/RunReport.h"
#include "app/Settings.h"
#include "console/Console.h"
#include "player/CswSignal.h"
#include "player/TapePlayer.h"
#include "tzx/CswWriter.h"
#include "wav/PulseList.h"

namespace {

int writeCsw(CswWriter& writer, std::string& failure) {
    if (writer.pulseCount() == 0) {
        failure = printRunError(" No pulse to write to the CSW file...");
        return 1;
    }
    const uint64_t pulses = writer.pulseCount();
    if (!writeCswFile(writer, settings.cswFileName)) {
        failure = printRunError(" Error writing CSW file...");
        return 1;
    }
    std::cout << std::dec << pulses << (pulses == 1 ? " pulse" : " pulses") << " written."
              << "\n";
    return 0;
}

void announce(uint32_t rate) {
    std::cout << "Writing CSW file '" << settings.cswFileName << "' (" << std::dec << rate << " Hz)..."
              << "\n";
}

} // namespace

int writeCswOfRecording(const WAV_Class& wav, std::string& failure) {
    if (settings.cswFileName.empty())
        return 0;
    const uint32_t rate = wav.getHeader().SamplesxSec;
    announce(rate);
    // The first length serves as a sample index: with a length of 20, sample 20 is the first one
    // after the pulse, and a low level there makes firstHigh true. An empty list skips the lookup
    // and is reported by writeCsw.
    const std::shared_ptr<const PulseList> pulses = wav.getPulses();
    // The first pulse has the level opposite to the one its end reaches.
    const bool firstHigh =
        pulses->size() != 0 &&
        PulseLevel::of(static_cast<int8_t>(wav.getSamples()[pulses->lengths[0]])) == PulseLevel::low;
    CswWriter writer(rate, firstHigh);
    for (const uint32_t length : pulses->lengths)
        writer.addPulse(length);
    return writeCsw(writer, failure);
}

int writeCswOfTape(const TZX_Class& tape, std::string& failure) {
    if (settings.cswFileName.empty())
        return 0;
    announce(kTapeCswRate);
    player::PlayOptions options;
    options.sampleRate = kTapeCswRate;
    // The writer and the player must use the same rate, or the pulse lengths would stand for other
    // times.
    CswWriter writer(kTapeCswRate);
    player::CswSignal signal(writer);
    const player::PlayReport report = player::playTape(tape, options, signal);
    signal.finish();
    for (const player::PlayWarning& warning : report.warnings) {
        Console::printWarningTag();
        std::cout << ": Block [" << std::dec << warning.block << "] " << warning.text << "\n";
    }
    // Warnings do not change the exit code; only writeCsw decides it.
    return writeCsw(writer, failure);
}
