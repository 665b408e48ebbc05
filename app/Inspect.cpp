/*
 * Runs the tape mode: loads the tape, prints the listings asked for, writes the exports and ends
 * the process with their result.
 */
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/CswExport.h"
#include "app/Modes.h"
#include "app/Settings.h"
#include "app/TapeExports.h"
#include "console/Console.h"
#include "tzx/TZX_Class.h"

namespace {

// The rule's length comes from the caller, not from the title, so a changed title needs its number
// changed too.
void printListingTitle(const char* title, size_t ruleLength) {
    std::cout << Console::GREEN << title << "\n" << std::string(ruleLength, '=') << "\n" << Console::RESET;
}

} // namespace

void inspectTape() {
    TZX_Class tape(settings.tsxFileName);
    // A tape without blocks counts as a failed load, so no export is tried.
    if (tape.getNumBlocks() == 0) {
        Console::printErrorLine(" Error loading TSX file...");
        std::exit(1);
    }
    // The listings come in this order whatever the order of their switches.
    if (settings.showInfo) {
        printListingTitle("TSX/TZX Blocks info:", 20);
        tape.printInfo();
        std::cout << "\n";
    }
    if (settings.dumpHexChar) {
        printListingTitle("TSX/TZX Blocks Hex-Char dump", 29);
        tape.printHexCharDump();
        std::cout << "\n";
    }
    if (settings.dumpHex) {
        printListingTitle("TSX/TZX Blocks dump", 20);
        tape.printHexDump();
        std::cout << "\n";
    }
    std::string failure;
    int exitCode = writeTapeExports(tape, failure);
    // The CSW export runs even if the one before failed, and a failure of either survives: 1 then
    // 0 still gives 1.
    exitCode = writeCswOfTape(tape, failure) != 0 ? 1 : exitCode;
    std::cout.flush();
    std::exit(exitCode);
}
