/*
 * Writes the tape to the other formats asked for, through one routine driven by a small table
 * entry per format. The entry's build function turns the tape into a TapeExport, which carries the
 * blocks left out as well as the result to write. Failures travel as a bool, with their text in a
 * string shared by both exports.
 */
#include "app/TapeExports.h"

#include <iomanip>
#include <iostream>
#include <string>

#include "app/RunReport.h"
#include "app/Settings.h"
#include "console/Console.h"
#include "tzx/CasWriter.h"
#include "tzx/TapWriter.h"

namespace {

struct ExportFormat {
    const char* name;      // as the messages call the file
    const char* blockKind; // the blocks it holds, for the count and the error
    TapeExport (*build)(const TZX_Class&);
};

const ExportFormat kCas = {"CAS", "MSX", exportCas};
const ExportFormat kTap = {"TAP", "standard speed", exportTap};

bool writeExport(const ExportFormat& format, const TZX_Class& tape, const std::string& fileName,
                 std::string& failure) {
    std::cout << "Writing " << format.name << " file '" << fileName << "'..."
              << "\n";
    const TapeExport result = format.build(tape);
    // Listed before the check for an empty result, so the reasons are shown even when no block is
    // left to write.
    for (const TapeExport::SkippedBlock& skipped : result.skipped) {
        Console::printWarningTag();
        // Hex and the fill character stay set on the stream, so both are put back after the id;
        // setw holds for one value only. An id of 5 prints as "05".
        std::cout << ": Block [" << std::dec << skipped.index << "] #" << std::hex << std::setw(2)
                  << std::setfill('0') << static_cast<unsigned>(skipped.id) << std::setfill(' ') << std::dec
                  << " left out: " << skipped.reason << "\n";
    }
    if (result.blocksWritten == 0) {
        failure = printRunError(std::string(" No ") + format.blockKind + " block to write to the " +
                                format.name + " file...");
        return false;
    }
    if (!writeTapeExport(result, fileName)) {
        failure = printRunError(std::string(" Error writing ") + format.name + " file...");
        return false;
    }
    std::cout << result.blocksWritten << " " << format.blockKind
              << (result.blocksWritten == 1 ? " block" : " blocks") << " written."
              << "\n";
    return true;
}

} // namespace

int writeTapeExports(const TZX_Class& tape, std::string& failure) {
    bool ok = true;
    if (!settings.casFileName.empty())
        ok = writeExport(kCas, tape, settings.casFileName, failure) && ok;
    // The call comes before && ok, so TAP is tried even after CAS failed; if both fail, its text
    // replaces the one from CAS.
    if (!settings.tapFileName.empty())
        ok = writeExport(kTap, tape, settings.tapFileName, failure) && ok;
    return ok ? 0 : 1;
}
