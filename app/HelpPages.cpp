/*
 * Prints the program's fixed screens to standard output: the banner, two pages of switches and a
 * page of sample commands. The pages are put together by small helpers that take brace lists, so a
 * new switch or example is one more row in a list. Switch names, ranges and defaults are literal
 * text that nothing here checks against the settings; the CSW rate is the exception, as it comes
 * from a constant. A colour stays on until another is set, so a helper that sets one resets it
 * before it returns.
 */
#include "app/HelpPages.h"
#include "app/CswExport.h"
#include "console/Console.h"

#include <algorithm>
#include <iostream>
#include <string>

namespace {

// The text description that app/RipDriver.cpp puts into ripped tapes holds its own copy of this
// version text, so a new number has to go into both.
const char* const kVersion = "0.8.3b";
const char* const kDate = "2019.03.12";
const char* const kLibrary = "QRV_TZX Lib v0.2b";

// Holds bare pointers and owns no text: whatever they point to must live until printSwitches
// returns. String literals always do; a built string needs a named variable.
struct SwitchLine {
    const char* name; // switch and its argument placeholder
    const char* description;
};

// Five spaces, the switch left-aligned in 9 characters (a longer one followed by a space), then the
// description.
void printSwitches(std::initializer_list<SwitchLine> lines) {
    for (const auto& line : lines) {
        std::string name = line.name;
        // The new length is at least one more than the old, so resize only pads and never cuts a
        // name. "-h" grows from 2 to 9 characters, while "-threads n" has 10 and grows to 11,
        // which moves its description two columns right of the others. The explicit size_t is
        // needed because 9 is an int and std::max wants both arguments of one type.
        name.resize(std::max<size_t>(9, name.size() + 1), ' ');
        std::cout << "     " << name << line.description << "\n";
    }
}

void printGroupTitle(const char* title) {
    std::cout << "   " << Console::GREEN << title << Console::RESET << "\n";
}

// The title stands in the middle of a sentence, "Extract <title> blocks:", so callers pass just
// the machine or game name. The empty line at the end separates the groups, and callers add none.
void printExampleGroup(const std::string& title, std::initializer_list<const char*> commands) {
    std::cout << Console::GREEN << "Extract " << Console::EMPHASIS << title << Console::GREEN
              << " blocks:" << Console::RESET << "\n";
    for (const char* command : commands)
        std::cout << "    " << command << "\n";
    std::cout << "\n";
}

} // namespace

void showBanner() {
    // Round brackets matter here: with braces this would be a string of two characters instead of
    // 52 equal signs.
    const std::string rule(52, '=');
    std::cout << Console::HIGHLIGHT << rule << "\n";
    std::cout << " casRIP v" << kVersion << " - WAV to TSX(~TZX 1.21) " << kDate << "\n";
    std::cout << " Using " << kLibrary << " by Ulvenmar"
              << "\n";
    std::cout << rule << "\n";
    std::cout << Console::RESET << "\n";
}

void showUsage() {
    std::cout << Console::GREEN << "Usage:" << Console::RESET << "\n";
    std::cout << "       casRIP [switchesWAV] -wav <WAV_IN_FILE> -tsx <TSX_OUT_FILE>\n";
    std::cout << "       casRIP [switchesTSX] -tsx <TSX_IN_FILE>\n";
    std::cout << Console::GREEN << "SwitchesWAV:" << Console::RESET << "\n";
    printSwitches({
        {"-h", "Show this page."},
        {"-h1", "Show a page with usage examples."},
        {"-v", "Verbose mode."},
        {"-di", "Disable interactive mode."},
        {"-dp", "Disable predictive mode."},
        {"-dn", "Disable normalize audio."},
        {"-de", "Disable enveloppe filter correction."},
    });
    // These rows describe how a byte is framed in a #4B block: pulses per bit, the bits before and
    // after the data, and the bit order. The commands in showExamples are combinations of them, so
    // the two pages have to agree.
    printGroupTitle("Block#4B (KCS) modifiers");
    printSwitches({
        {"-nopilot", "Create blocks without pilot pulses."},
        {"-p0 n", "Pulses in a ZERO bit {1-16 default:2}"},
        {"-p1 n", "Pulses in a ONE bit {1-16 default:4}"},
        {"-lv n", "Leading bits value {0/1 default:0}"},
        {"-tv n", "Trailing bits value {0/1 default:1}"},
        {"-lb n", "Check for 'n' leading bits {0-3 default:1}"},
        {"-tb n", "Check for 'n' trailing bits {0-3 default:2}"},
        {"-sbf n", "Significant bits first {0:Lsb 1:Msb default:0}"},
    });
    printGroupTitle("Other blocks");
    printSwitches({{"-b15", "Use only blocks #15(Direct Recording) & #20(Pause)."}});
    printGroupTitle("Export WAVs options");
    printSwitches({
        {"-outn", "Save the file 'wav_normalized.wav'."},
        {"-oute", "Save the file 'wav_envelopped.wav'."},
    });
    std::cout << Console::GREEN << "SwitchesTSX:" << Console::RESET << "\n";
    printSwitches({
        {"-i", "Show TSX/TZX verbose blocks info."},
        {"-c", "Dump TSX/TZX data blocks in hex-char format."},
        {"-d", "Dump TSX/TZX data blocks in hexadecimal format."},
    });
    std::cout << "\n";
}

void showExamples() {
    // No reset follows, because the first example group sets its own colour straight away and
    // resets it after its title.
    std::cout << Console::EMPHASIS << "Usage examples:"
              << "\n\n";
    // The second command spells out the defaults given in showUsage (-p0 2, -p1 4, -lv 0, -lb 1,
    // -tv 1, -tb 2), so by that page both ask for the same framing.
    printExampleGroup("MSX", {"casRIP -wav in.wav -tsx out.tsx",
                              "casRIP -wav in.wav -tsx out.tsx -p0 2 -p1 4 -lv 0 -lb 1 -tv 1 -tb 2"});
    printExampleGroup("MSX Opera", {"casRIP -wav in.wav -tsx out.tsx -nopilot"});
    // Differs from the plain MSX command only in asking for 3 trailing bits where the default is
    // 2.
    printExampleGroup("MSX \"Elite\"/\"Howard the Duck\"", {"casRIP -wav in.wav -tsx out.tsx -tb 3"});
    printExampleGroup(
        "SVI-318/328",
        {"casRIP -wav in.wav -tsx out.tsx -p0 2 -p1 2 -lv 0 -lb 0 -tv 0 -tb 1 -sbf 1 -nopilot"});
    printExampleGroup("Dragon/CoCo",
                      {"casRIP -wav in.wav -tsx out.tsx -p0 2 -p1 2 -lv 0 -lb 0 -tv 0 -tb 0 -nopilot"});
    printExampleGroup("Atom/BBC micro",
                      {"casRIP -wav in.wav -tsx out.tsx -p0 2 -p1 4 -lv 0 -lb 1 -tv 1 -tb 1"});
    printExampleGroup("Sord M5", {"casRIP -wav in.wav -tsx out.tsx -p0 2 -p1 2 -lv 0 -lb 1 -tv 1 -tb 1"});
}

void showMoreSwitches() {
    // Kept in a named string because the table row below takes its c_str(), which must stay valid
    // while the rows are printed. Building it from kTapeCswRate keeps the page in step with the
    // exporter's constant.
    const std::string cswLine =
        "Write the pulses as a CSW file too (a tape's at " + std::to_string(kTapeCswRate) + " Hz).";
    std::cout << Console::GREEN << "More switches:" << Console::RESET << "\n";
    std::cout << "       casRIP [switchesWAV] -wav <WAV_IN_FILE> -tsx <TSX_OUT_FILE> [switchesOUT]\n";
    std::cout << "       casRIP -tsx <TSX_IN_FILE> switchesOUT\n";
    std::cout << Console::GREEN << "SwitchesWAV:" << Console::RESET << "\n";
    printGroupTitle("Front ends (-dn and -de have no effect with them; -b15 keeps the default path)");
    printSwitches({
        {"-robust", "Adaptive front end for noisy and worn tapes."},
        {"-lp n", "Low-pass corner of -robust in Hz {0:off default:6000}"},
        {"-decode", "Decoding front end for the hardest tapes."},
    });
    printGroupTitle("ZX Spectrum blocks");
    printSwitches({
        {"-turbo", "Rip blocks at any timing as #11 (turbo speed data)."},
        {"-speed n", "Speed tolerance of the pilot tones in % {1-50 default:10}"},
    });
    printGroupTitle("Input");
    printSwitches({{"-ch x", "Read wide WAVs, FLAC, Ogg, MP3, AIFF... {left/right/mix}"}});
    printGroupTitle("Speed (the output is the same whatever n)");
    printSwitches({{"-threads n", "Threads for the audio passes {0:all cores default:0}"}});
    printGroupTitle("Report");
    printSwitches({
        {"-report f", "Write every block and what the rippers saw as JSON."},
        {"-labels f", "Write the blocks and events as an Audacity label track."},
        {"-html f", "Write a page with the blocks and a picture of every event."},
    });
    std::cout << Console::GREEN << "SwitchesOUT:" << Console::RESET << "\n";
    printSwitches({
        {"-cas f", "Write the MSX blocks as a CAS file too."},
        {"-tap f", "Write the standard speed blocks as a TAP file too."},
        {"-csw f", cswLine.c_str()},
    });
    std::cout << "\n";
}
