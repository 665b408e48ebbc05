/*
 * Turns the command line into a BatchOptions in one pass from left to right, and supplies the
 * usage page and the number of cores a batch can count on. The batch's own switches are tried
 * first, then the table of refused ones, and what is left over is queued for casRIP, together with
 * its value when kValueSwitches says it has one. The first mistake ends the reading with an error
 * text and no options. Nothing here touches the disk: whether a recording or folder exists is left
 * to the code that gets the options.
 */
#include "batch/BatchOptions.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <thread>

#include "console/Console.h"

namespace {

// readJobCount lets through four digits at most, so a limit above 9999 needs its length test
// changed too. The usage page spells the number out by hand.
constexpr unsigned kMaxJobs = 4096;

// casRIP switches that take the next argument as their value; every other switch stands alone.
constexpr std::string_view kValueSwitches[] = {"-p0",  "-p1", "-lv", "-tv",      "-lb",   "-tb",
                                               "-sbf", "-lp", "-ch", "-threads", "-speed"};

// `reason` is the whole error line, handed on unchanged, hence the space each one starts with.
struct RefusedSwitch {
    std::string_view name;
    const char* reason;
};

// casRIP switches that make no sense for a batch of rips, or that would make parallel rips overwrite
// each other's files.
const RefusedSwitch kRefusedSwitches[] = {
    {"-outn",
     " -outn writes 'wav_normalized.wav' in the current folder: parallel rips would overwrite it. Use "
     "casRIP on that recording alone."},
    {"-oute",
     " -oute writes 'wav_envelopped.wav' in the current folder: parallel rips would overwrite it. Use "
     "casRIP on that recording alone."},
    {"-wav", " -wav is not needed: give the recordings and folders to rip as arguments."},
    {"-tsx", " -tsx is not needed: each tape goes beside its recording, or under -o OUTDIR."},
    {"-report", " -report is not needed: each rip's report goes beside its tape as NAME.report.json."},
    {"-labels", " -labels names one file that every rip would write. Rip that recording alone with casRIP."},
    {"-cas",
     " -cas names one file that every rip would write. Convert each tape afterwards: casRIP -tsx T -cas C."},
    {"-tap",
     " -tap names one file that every rip would write. Convert each tape afterwards: casRIP -tsx T -tap P."},
    {"-csw", " -csw names one file that every rip would write. Rip that recording alone with casRIP -csw."},
    {"-i", " -i lists a tape instead of ripping: use casRIP -i -tsx T."},
    {"-c", " -c dumps a tape instead of ripping: use casRIP -c -tsx T."},
    {"-d", " -d dumps a tape instead of ripping: use casRIP -d -tsx T."},
    {"-h1", " -h1 is a page of casRIP: run casRIP -h1."},
    {"-h2", " -h2 is a page of casRIP: run casRIP -h2."},
};

// Compares whole names, so -csw is not taken for -c. The pointer leads into the static table and
// stays good for the whole run.
const RefusedSwitch* findRefused(std::string_view arg) {
    for (const auto& refused : kRefusedSwitches)
        if (refused.name == arg)
            return &refused;
    return nullptr;
}

// A switch that takes a value but is absent from the table would go to casRIP alone, and its
// value, say the 3 of '-lv 3', would land among the recordings to rip.
bool takesValue(std::string_view arg) {
    return std::find(std::begin(kValueSwitches), std::end(kValueSwitches), arg) != std::end(kValueSwitches);
}

// A whole decimal number from 1 to kMaxJobs.
bool readJobCount(const std::string& text, unsigned& jobs) {
    // Digits only, so signs and spaces are out, and four of them at most, so strtoul cannot
    // overflow. Leading zeros count towards the four: 0016 gives 16, 00016 is refused.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    // 0 must not get through, as in BatchOptions it means that the machine decides. 5000 passes
    // the length test and stops here.
    if (value < 1 || value > kMaxJobs)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

} // namespace

// With -j 4 -lv 2 a.wav, 4 goes to jobs, -lv and 2 to ripSwitches, and a.wav to inputs. A branch
// that uses up a value moves `i` past it, or the next turn would read the value as a recording or
// a switch. A batch switch given twice keeps its last value.
std::optional<BatchOptions> readBatchArguments(const std::vector<std::string>& args, std::string& error) {
    BatchOptions options;
    options.showUsage = args.empty();
    bool switchesEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasNext = i + 1 < args.size();
        if (switchesEnded || arg.empty() || arg[0] != '-') {
            options.inputs.push_back(arg);
        } else if (arg == "--") {
            switchesEnded = true;
        } else if (arg == "-h") {
            // Does not stop the reading: a mistake further on still makes the call return an
            // error.
            options.showUsage = true;
        } else if (arg == "-merge") {
            options.mergeTakes = true;
        } else if (arg == "-j") {
            // hasNext is tested first, because after the last argument there is no args[i + 1] to
            // read.
            if (!hasNext || !readJobCount(args[i + 1], options.jobs)) {
                error = " Parameter '-j n' needs a number from 1 to " + std::to_string(kMaxJobs) + "!";
                return std::nullopt;
            }
            ++i;
        } else if (arg == "-o" || arg == "-json") {
            // The next argument is taken whatever it starts with, so a folder named -x can be
            // given. An empty one is refused, because an empty outDir or jsonFile means that the
            // switch was not given.
            if (!hasNext || args[i + 1].empty()) {
                error = arg == "-o" ? " Parameter '-o OUTDIR' needs a folder name!"
                                    : " Parameter '-json FILE' needs a file name!";
                return std::nullopt;
            }
            (arg == "-o" ? options.outDir : options.jsonFile) = args[++i];
        } else if (arg == "-html" || arg == "-summarize") {
            if (!hasNext || args[i + 1].empty()) {
                error = " Parameter '" + arg + " DIR' needs a folder name!";
                return std::nullopt;
            }
            (arg == "-html" ? options.htmlDir : options.summarizeDir) = args[++i];
        } else if (const RefusedSwitch* refused = findRefused(arg)) {
            // Only arguments in the place of a switch are looked up: the value of -lb, say, was
            // used up together with its switch.
            error = refused->reason;
            return std::nullopt;
        } else {
            // Handed to every rip as it stands; casRIP itself checks it before the first rip.
            options.ripSwitches.push_back(arg);
            options.ripThreadsGiven = options.ripThreadsGiven || arg == "-threads";
            options.ripChannelGiven = options.ripChannelGiven || arg == "-ch";
            // As the last argument, a value switch is handed on alone, and the lack of a value is
            // left to casRIP's own check.
            if (takesValue(arg) && hasNext)
                options.ripSwitches.push_back(args[++i]);
        }
    }
    return options;
}

// Asks for the CPUs this process is allowed to use, so a batch held to 4 cores by taskset on a
// machine of 64 gets 4.
unsigned availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    // The affinity call fails where the kernel's CPU mask is larger than cpu_set_t.
    // hardware_concurrency may answer 0 when it does not know, which max lifts to 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

void printBatchUsage() {
    std::cout
        << Console::GREEN << "Usage:" << Console::RESET << "\n"
        << "       casrip-batch [switches] [casRIP switches] FILE.wav|FOLDER ...\n"
        << "\n"
        << "Rips every recording given, and every *.wav (any case; with -ch also *.flac, *.ogg, *.oga,\n"
        << "*.opus, *.mp3, *.aif, *.aiff, *.w64 and *.rf64) in the folders given and their\n"
        << "subfolders, each with 'casRIP -di [casRIP switches] -wav FILE.wav -tsx FILE.tsx', several at\n"
        << "once. Each tape goes beside its recording, with casRIP's whole output in FILE.log beside it.\n"
        << "At the end a table shows for each recording the blocks ripped, the standard speed checksums,\n"
        << "the bits that were bad or guessed, the blocks abandoned, and a verdict: clean, check or failed.\n"
        << "\n"
        << Console::GREEN << "Switches:" << Console::RESET << "\n"
        << "     -h        Show this page.\n"
        << "     -j n      Rips at once {1-4096 default: one per core}\n"
        << "     -o dir    Write the tapes and logs under 'dir', in the same subfolders as their\n"
        << "               recordings have under the folder given (a file given goes to 'dir' itself).\n"
        << "     -json f   Write the table as JSON to the file 'f' too.\n"
        << "     -html dir Write each rip's page beside its tape and an index of them in 'dir'.\n"
        << "     -merge    Recordings NAME.take1.wav, NAME.take2.wav, ... are takes of one tape: after\n"
        << "               the rips, casrip-merge builds NAME.merged.tsx from their tapes, with a row.\n"
        << "     -summarize dir  Rip nothing: the table (and -json, -html) of the reports found\n"
        << "               under 'dir', of a box ripped by any runner.\n"
        << "     --        Every argument after this one is a recording or folder.\n"
        << "\n"
        << "Every other switch goes to each rip (see casRIP -h and casRIP -h2); -di is always on.\n"
        << "-outn and -oute (fixed file names), -cas, -tap and -csw (one file name), -wav and -tsx are\n"
        << "refused.\n"
        << "\n"
        << Console::GREEN << "Exit code:" << Console::RESET << "\n"
        << "     0  every tape is clean\n"
        << "     2  some tapes need a look (verdict check), none failed\n"
        << "     1  a rip failed (unreadable recording, unwritable output, crash) or nothing could start\n"
        << "\n";
}
