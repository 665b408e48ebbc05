#pragma once

#include <optional>
#include <string>
#include <vector>

// What casrip-batch was asked to do: its own switches, the casRIP switches handed to every rip, and
// the recordings and folders to rip.
struct BatchOptions {
    unsigned jobs = 0;        // rips at once; 0 follows the machine
    std::string outDir;       // empty: every tape goes beside its recording
    std::string jsonFile;     // empty: no JSON summary
    std::string htmlDir;      // empty: no pages; else each rip's page beside its tape, the index in it
    std::string summarizeDir; // not empty: no rips, the summary of the reports found under it
    bool showUsage = false;   // -h, or no argument at all
    bool mergeTakes = false;  // -merge: NAME.takeN.wav are takes of one tape, merged after the rips
    std::vector<std::string> ripSwitches;
    bool ripThreadsGiven = false; // -threads is among ripSwitches
    bool ripChannelGiven = false; // -ch is among ripSwitches: the folders hold other audio files too
    std::vector<std::string> inputs;
};

// Reads the arguments (without the program name). On a mistake returns nothing and sets `error` to
// the message of the error line (starting with a space).
std::optional<BatchOptions> readBatchArguments(const std::vector<std::string>& args, std::string& error);

// The number of cores this process may run on (at least 1).
unsigned availableCores();

void printBatchUsage();
