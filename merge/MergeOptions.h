#pragma once

#include <optional>
#include <string>
#include <vector>

// What casrip-merge was asked to do.
struct MergeOptions {
    std::string tapeFile = "merged.tsx";
    std::string jsonFile; // empty: no JSON table
    std::string casFile;  // empty: no CAS file
    std::string tapFile;  // empty: no TAP file
    bool showUsage = false;
    std::vector<std::string> inputs;      // tapes (with their reports beside them) and recordings
    std::vector<std::string> ripSwitches; // after --: handed to every rip of a recording
};

// Reads the arguments (without the program name). On a mistake returns nothing and sets `error` to
// the message of the error line (starting with a space).
std::optional<MergeOptions> readMergeArguments(const std::vector<std::string>& args, std::string& error);

void printMergeUsage();
