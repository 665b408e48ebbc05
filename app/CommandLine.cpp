/*
 * Turns the command line into the global settings and then starts the one mode they ask for.
 * readArguments walks the arguments once and must run before runChosenMode, which decides from two
 * flags, tsxSwitchSeen and wavSwitchSeen, and from the file names filled in by then. The helpers
 * that read a switch's value share the loop index by reference and move it past what they take. A
 * refused value ends the process at once through one of two noreturn functions, which differ in
 * the help page they show.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "app/HelpPages.h"
#include "app/Modes.h"
#include "app/RunReport.h"
#include "app/Settings.h"
#include "console/Console.h"
#include "wav/WAV_Class.h"

namespace {

namespace fs = std::filesystem;

// Callers have no return or else after this call, so it must keep ending the process:
// readKcsSwitch would otherwise go on to store the value it has just refused.
[[noreturn]] void failWithUsage(const std::string& message, int exitCode) {
    reportFailure(printRunError(message));
    showUsage();
    std::exit(exitCode);
}

// The value of a KCS switch: the next argument as a decimal integer with strtol's conventions
// (leading blanks and a sign, reading stops at the first non-digit, no digits gives 0), of which only
// the low 8 bits count. Returns false when there is no next argument.
bool readLowByte(int argc, char** argv, int& i, uint8_t& value) {
    if (i + 1 >= argc)
        return false;
    // The caller's index moves onto the value, so the loop of readArguments goes on behind it and
    // does not take it for a switch.
    ++i;
    long parsed = std::strtol(argv[i], nullptr, 10);
    // A negative number wraps: -1 becomes 255, which is above every maximum in the table below,
    // while 257 becomes 1 and counts as 1.
    value = static_cast<uint8_t>(static_cast<unsigned long>(parsed) & 0xFF);
    return true;
}

// The member pointer says which setting a row fills, so another one-byte switch whose value is
// echoed as a number needs a new row and no new code.
struct KcsSwitch {
    std::string_view name;
    uint8_t Settings::*field;
    uint8_t maximum;  // largest accepted value
    bool pulseCount;  // 0 stands for 16 pulses
    const char* echo; // text before the echoed value
};

const KcsSwitch kKcsSwitches[] = {
    {"-p0", &Settings::kcsZeroPulses, 16, true, "KCS 0 bit pulses: "},
    {"-p1", &Settings::kcsOnePulses, 16, true, "KCS 1 bit pulses: "},
    {"-lv", &Settings::kcsLeadingValue, 1, false, "KCS Leading bit value: "},
    {"-tv", &Settings::kcsTrailingValue, 1, false, "KCS Trailing bit value: "},
    {"-lb", &Settings::kcsLeadingBits, 3, false, "KCS Leading bits: "},
    {"-tb", &Settings::kcsTrailingBits, 3, false, "KCS Trailing bits: "},
    {"-sbf", &Settings::kcsMsbFirst, 1, false, "KCS bits order: "},
};

void readKcsSwitch(const KcsSwitch& kcs, int argc, char** argv, int& i) {
    uint8_t value = 0;
    bool present = readLowByte(argc, argv, i, value);
    // The 0 is replaced before the range check and the echo, so "-p0 0" stores and prints 16,
    // while 17 is refused. A missing value leaves 0 as well, hence the test of present.
    if (present && kcs.pulseCount && value == 0)
        value = 16;
    if (!present || value > kcs.maximum)
        failWithUsage(" Parameter '" + std::string(kcs.name) + " n' needs a valid 'n' number!", 1);
    settings.*kcs.field = value;
    settings.wavSwitchSeen = true;
    std::cout << kcs.echo;
    // The bit order is echoed as a name. The other values are widened to unsigned, since a uint8_t
    // would be printed as a character.
    if (kcs.field == &Settings::kcsMsbFirst)
        std::cout << (value == 1 ? "MsB" : "LsB");
    else
        std::cout << std::dec << static_cast<unsigned>(value);
    std::cout << "\n";
}

// The pointer leads into the constant table and stays valid. Null lets readArguments go on to its
// other switches.
const KcsSwitch* findKcsSwitch(std::string_view arg) {
    for (const auto& kcs : kKcsSwitches)
        if (kcs.name == arg)
            return &kcs;
    return nullptr;
}

// Takes the next argument as a file name when there is one; the name stays as it was otherwise.
void readFileName(int argc, char** argv, int& i, std::string& name) {
    // A name still empty after this is no error yet: runChosenMode refuses it once the mode is
    // known.
    if (i + 1 < argc)
        name = argv[++i];
}

// The errors of the -h2 switches show the page that describes them.
[[noreturn]] void failWithMoreSwitches(const std::string& message) {
    reportFailure(printRunError(message));
    showMoreSwitches();
    std::exit(1);
}

// The value of a numeric switch of the -h2 page: the next argument, all decimal digits, at most
// `digits` of them and no larger than `max`.
uint32_t readBoundedNumber(int argc, char** argv, int& i, std::string_view name, size_t digits,
                           uint32_t max) {
    // A missing argument becomes an empty view, which fails the digit test like any other bad
    // value.
    const std::string_view value = (i + 1 < argc) ? std::string_view(argv[i + 1]) : std::string_view();
    const bool allDigits = !value.empty() && value.size() <= digits &&
                           value.find_first_not_of("0123456789") == std::string_view::npos;
    // The digit test comes first, so strtoul never gets the null pointer of a missing argument,
    // and the length limit keeps the number small enough to convert. For -lp, 1000000 passes,
    // 1000001 is above the maximum and 00000001 has one digit too many.
    if (!allDigits || std::strtoul(value.data(), nullptr, 10) > max)
        failWithMoreSwitches(" Parameter '" + std::string(name) + " n' needs a valid 'n' number!");
    return static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
}

void readChannel(int argc, char** argv, int& i) {
    const std::string_view value = (i + 1 < argc) ? std::string_view(argv[i + 1]) : std::string_view();
    if (value == "left")
        settings.channel = ChannelChoice::Left;
    else if (value == "right")
        settings.channel = ChannelChoice::Right;
    else if (value == "mix")
        settings.channel = ChannelChoice::Mix;
    else
        failWithMoreSwitches(" Parameter '-ch x' needs 'left', 'right' or 'mix'!");
    // Reached only with an accepted word, since the error branch does not return.
    ++i;
    settings.wavSwitchSeen = true;
}

// -cas and -tap name an output in either mode, so they set neither mode flag; unlike -tsx, a missing
// name is an error, since nothing else would tell the user that no file is written.
void readOutputName(int argc, char** argv, int& i, const char* option, std::string& name) {
    if (i + 1 >= argc)
        failWithMoreSwitches(std::string(" Parameter '") + option + " f' needs a file name!");
    name = argv[++i];
}

// The switches of the -h2 page. False when `arg` is none of them.
bool readMoreSwitch(std::string_view arg, int argc, char** argv, int& i) {
    if (arg == "-h2") {
        showMoreSwitches();
        std::exit(1);
    } else if (arg == "-robust") {
        // -robust and -decode write the same setting, so the later one on the command line wins.
        settings.frontEnd = FrontEnd::Robust;
        settings.wavSwitchSeen = true;
    } else if (arg == "-decode") {
        settings.frontEnd = FrontEnd::Decode;
        settings.wavSwitchSeen = true;
    } else if (arg == "-lp") {
        settings.lowPassHz = readBoundedNumber(argc, argv, i, "-lp", 7, 1000000);
        settings.wavSwitchSeen = true;
    } else if (arg == "-ch") {
        readChannel(argc, argv, i);
    } else if (arg == "-threads") {
        settings.threads = readBoundedNumber(argc, argv, i, "-threads", 4, 1024);
        settings.wavSwitchSeen = true;
    } else if (arg == "-cas") {
        readOutputName(argc, argv, i, "-cas", settings.casFileName);
    } else if (arg == "-tap") {
        readOutputName(argc, argv, i, "-tap", settings.tapFileName);
    } else if (arg == "-csw") {
        // Like -cas and -tap, this sets no mode flag, so it goes with a recording or with a tape.
        readOutputName(argc, argv, i, "-csw", settings.cswFileName);
    } else if (arg == "-turbo") {
        settings.turbo = true;
        settings.wavSwitchSeen = true;
    } else if (arg == "-speed") {
        settings.speedPercent =
            readBoundedNumber(argc, argv, i, "-speed", 2, Rippers::StandardTolerance::kMaxSpeedPercent);
        // readBoundedNumber has no lower limit, so 0 has to be refused here.
        if (settings.speedPercent == 0)
            failWithMoreSwitches(" Parameter '-speed n' needs a valid 'n' number!");
        settings.wavSwitchSeen = true;
    } else if (arg == "-report") {
        // -report, -labels and -html also set the ripping flag, so runChosenMode refuses them
        // together with -i, -d or -c.
        readOutputName(argc, argv, i, "-report", settings.reportFileName);
        settings.wavSwitchSeen = true;
    } else if (arg == "-labels") {
        readOutputName(argc, argv, i, "-labels", settings.labelsFileName);
        settings.wavSwitchSeen = true;
    } else if (arg == "-html") {
        readOutputName(argc, argv, i, "-html", settings.htmlFileName);
        settings.wavSwitchSeen = true;
    } else {
        // No argument has been consumed on this way out, so the caller can still report the switch
        // as unknown.
        return false;
    }
    return true;
}

// A CAS or TAP file or a report file must not replace the recording, the tape or another file of the
// run: each of them would be lost.
void refuseOutputOverInput() {
    // The recording and the tape stand only in this list, not among the outputs looped over below:
    // they are compared against, in whichever mode runs.
    const std::string* names[] = {&settings.wavFileName,  &settings.tsxFileName,    &settings.casFileName,
                                  &settings.tapFileName,  &settings.reportFileName, &settings.labelsFileName,
                                  &settings.htmlFileName, &settings.cswFileName};
    for (const std::string* output :
         {&settings.casFileName, &settings.tapFileName, &settings.reportFileName, &settings.labelsFileName,
          &settings.htmlFileName, &settings.cswFileName}) {
        if (output->empty())
            continue;
        // The addresses are compared, not the names, so an entry skips only itself and two
        // switches with one name are caught: "-cas a.bin -tap a.bin" stops when the CAS name meets
        // the TAP name.
        for (const std::string* other : names)
            if (other != output && !other->empty() && sameFile(*output, *other)) {
                reportFailure(
                    printRunError(" Output file '" + *output + "' would replace '" + *other + "'..."));
                std::exit(1);
            }
    }
}

} // namespace

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    // A file not made yet cannot be matched on disk, so the resolved paths decide: with an
    // existing directory out, out/a.cas and out/../out/a.cas are equal. If neither path can be
    // resolved, both results are empty and would match, which the test of error turns into false.
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error) && !error;
}

void readArguments(int argc, char** argv) {
    using Ripper = WAV_Class::BlockRipper;
    // Leaves out the program name. The min keeps the start from passing the end when argc is 0.
    settings.arguments.assign(argv + std::min(argc, 1), argv + argc);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h") {
            showUsage();
            std::exit(1);
        } else if (arg == "-h1") {
            showExamples();
            std::exit(1);
        } else if (arg == "-i") {
            // The mode flags are only collected here. Conflicts are judged in runChosenMode, so
            // the order of the switches does not matter for them.
            settings.showInfo = true;
            settings.tsxSwitchSeen = true;
        } else if (arg == "-d") {
            settings.dumpHex = true;
            settings.tsxSwitchSeen = true;
        } else if (arg == "-c") {
            settings.dumpHexChar = true;
            settings.tsxSwitchSeen = true;
        } else if (arg == "-v") {
            Ripper::setVerbose(true);
            settings.wavSwitchSeen = true;
        } else if (arg == "-b15") {
            settings.onlyDirectRecording = true;
            settings.wavSwitchSeen = true;
        } else if (arg == "-nopilot") {
            settings.noPilot = true;
            settings.wavSwitchSeen = true;
        } else if (const KcsSwitch* kcs = findKcsSwitch(arg)) {
            readKcsSwitch(*kcs, argc, argv, i);
        } else if (arg == "-dn") {
            // Saving the normalised signal requires making it, so -dn clears both settings and
            // -outn sets both. The later one wins: "-dn -outn" normalises and saves, "-outn -dn"
            // does neither. -de and -oute work the same way.
            settings.normalize = false;
            settings.saveNormalized = false;
            settings.wavSwitchSeen = true;
        } else if (arg == "-de") {
            settings.envelope = false;
            settings.saveEnvelope = false;
            settings.wavSwitchSeen = true;
        } else if (arg == "-di") {
            Ripper::setInteractive(false);
            settings.wavSwitchSeen = true;
        } else if (arg == "-dp") {
            Ripper::setPredictive(false);
            settings.wavSwitchSeen = true;
        } else if (arg == "-outn") {
            settings.saveNormalized = true;
            settings.normalize = true;
            settings.wavSwitchSeen = true;
        } else if (arg == "-oute") {
            settings.saveEnvelope = true;
            settings.envelope = true;
            settings.wavSwitchSeen = true;
        } else if (arg == "-wav") {
            readFileName(argc, argv, i, settings.wavFileName);
            settings.wavSwitchSeen = true;
        } else if (arg == "-tsx") {
            // No mode flag is set, because this file is the input when a tape is inspected and the
            // output when a recording is ripped.
            readFileName(argc, argv, i, settings.tsxFileName);
        } else if (readMoreSwitch(arg, argc, argv, i)) {
            continue;
        } else {
            failWithUsage(" Unknown switch: " + std::string(arg), 1);
        }
    }
}

void runChosenMode() {
    const bool exporting =
        !settings.casFileName.empty() || !settings.tapFileName.empty() || !settings.cswFileName.empty();
    if (settings.tsxSwitchSeen) {
        if (settings.wavSwitchSeen)
            failWithUsage(" Incompatible switches at same time...", 1);
        if (settings.tsxFileName.empty())
            failWithUsage(" Input filename for TSX/TZX needed [use -tsx switch]...", 1);
        refuseOutputOverInput();
        // Control must not come back from inspectTape, or it would run on into the tests for the
        // other modes.
        inspectTape();
    }
    if (!settings.wavSwitchSeen) {
        if (!exporting) {
            // -tsx alone ends up here, since it asks for no mode.
            showUsage();
            return;
        }
        // -cas, -tap or -csw without a ripping switch: the tape of -tsx is converted.
        if (settings.tsxFileName.empty())
            failWithMoreSwitches(" Input filename for TSX/TZX needed [use -tsx switch]...");
        refuseOutputOverInput();
        inspectTape();
    }
    // This is the only failure here that exits with 255; the others use 1.
    if (settings.wavFileName.empty())
        failWithUsage(" Input filename for WAV needed [use -wav switch]...", 255);
    if (settings.tsxFileName.empty())
        failWithUsage(" Output filename for TSX/TZX needed [use -tsx switch]...", 1);
    // The check needs the final names and has to come before ripWav, which may write to them.
    refuseOutputOverInput();
    ripWav();
}
