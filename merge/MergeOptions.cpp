/*
 * Turns the command line into MergeOptions in one pass from left to right. Before "--" an argument
 * is an input, -h, or a file switch looked up in a table that names the member it fills. After
 * "--" the arguments are collected for casRIP, and only those casrip-merge sets itself are
 * refused. The first mistake ends the pass with a message and no options.
 */
#include "merge/MergeOptions.h"

#include <iostream>
#include <string_view>

#include "console/Console.h"

namespace {

// `file` is a pointer to a member, so one assignment serves every file switch; `what` is the
// placeholder shown when the file name is lacking.
struct FileSwitch {
    std::string_view name;
    std::string MergeOptions::*file;
    const char* what;
};

// A new output file needs a row here, a member in MergeOptions and a line in the usage page.
const FileSwitch kFileSwitches[] = {
    {"-o", &MergeOptions::tapeFile, "OUT.tsx"},
    {"-json", &MergeOptions::jsonFile, "FILE"},
    {"-cas", &MergeOptions::casFile, "FILE"},
    {"-tap", &MergeOptions::tapFile, "FILE"},
};

// The switches casRIP gets from casrip-merge itself for every rip.
constexpr std::string_view kSetByMerge[] = {"-wav", "-tsx", "-report", "-di"};

} // namespace

std::optional<MergeOptions> readMergeArguments(const std::vector<std::string>& args, std::string& error) {
    MergeOptions options;
    options.showUsage = args.empty();
    bool ripSwitches = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Never reset once "--" is seen, so a second "--" goes to casRIP like any other argument.
        if (ripSwitches) {
            for (std::string_view set : kSetByMerge)
                if (arg == set) {
                    error =
                        " " + arg + " is set by casrip-merge for every rip: give the recordings as inputs.";
                    return std::nullopt;
                }
            options.ripSwitches.push_back(arg);
            continue;
        }
        if (arg == "--") {
            ripSwitches = true;
            continue;
        }
        // An empty argument counts as an input. A lone "-" does not: it goes on to the switches
        // and is refused as unknown.
        if (arg.empty() || arg[0] != '-') {
            options.inputs.push_back(arg);
            continue;
        }
        // Reading goes on after -h, so a mistake later on the line still gives an error instead of
        // the page.
        if (arg == "-h") {
            options.showUsage = true;
            continue;
        }
        const FileSwitch* file = nullptr;
        for (const FileSwitch& known : kFileSwitches)
            if (arg == known.name)
                file = &known;
        if (!file) {
            error = " Unknown switch '" + arg + "': casRIP's switches for the rips go after '--'.";
            return std::nullopt;
        }
        // The next argument is the file name whatever it begins with: "-o -cas" names the tape
        // "-cas".
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = " Parameter '" + arg + " " + file->what + "' needs a file name!";
            return std::nullopt;
        }
        // Stepping i past the name keeps it from being read as an input: in "-o a.tsx b.tsx" only
        // b.tsx is one. A repeated switch overwrites the earlier name.
        options.*(file->file) = args[++i];
    }
    if (!options.showUsage && options.inputs.empty()) {
        error = " No takes to merge: give two or more tapes or recordings of one tape.";
        return std::nullopt;
    }
    return options;
}

// Plain text that nothing checks against the code: the switches, the default tape name and the
// exit codes must be kept in step by hand with kFileSwitches, MergeOptions and
// MergeOutcome::exitCode.
void printMergeUsage() {
    std::cout
        << Console::GREEN << "Usage:" << Console::RESET << "\n"
        << "       casrip-merge [switches] IN ... [-- casRIP switches]\n"
        << "\n"
        << "Builds the best tape from several rips (takes) of one tape. Each IN is a tape (NAME.tsx or\n"
        << "NAME.tzx with casRIP's report NAME.report.json beside it) or a recording, which is ripped with\n"
        << "'casRIP -di [casRIP switches] -wav IN' into a temporary folder. The data blocks of the takes "
           "are\n"
        << "matched in tape order; each block is taken from a take whose checksum holds (#10, #11), else\n"
        << "from a KCS block ripped without an event, else voted byte by byte. A table shows where each\n"
        << "block came from and how.\n"
        << "\n"
        << Console::GREEN << "Switches:" << Console::RESET << "\n"
        << "     -h          Show this page.\n"
        << "     -o OUT.tsx  The merged tape {default: merged.tsx}\n"
        << "     -json FILE  Write the table as JSON to FILE too.\n"
        << "     -cas FILE   Write the merged tape's MSX blocks as a CAS file too.\n"
        << "     -tap FILE   Write the merged tape's standard speed blocks as a TAP file too.\n"
        << "     --          Every argument after this one goes to casRIP for each recording.\n"
        << "\n"
        << Console::GREEN << "Exit code:" << Console::RESET << "\n"
        << "     0  every block is whole (by its checksum, or ripped clean)\n"
        << "     2  some blocks are voted or missing\n"
        << "     1  failure (an input that cannot be read or ripped, an output that cannot be written)\n"
        << "\n";
}
