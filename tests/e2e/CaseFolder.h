#pragma once

// What the end-to-end runners share about a case folder (see e2e_runner.cpp for its layout): its lines
// and the setup commands run in the work folder.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/RunProgram.h"

namespace e2e {

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Runs the lines of the setup file (when there is one) in the work folder, with CASRIP_BUILD and
// CASRIP_SOURCE set; false, after a message, when one fails.
inline bool runSetup(const fs::path& setupFile, const fs::path& workDir, const std::string& buildDir,
                     const std::string& sourceDir) {
    auto text = readFile(setupFile);
    if (!text)
        return true;
    for (const auto& line : splitLines(*text)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string command = "cd '" + workDir.string() + "' && export CASRIP_BUILD='" + buildDir +
                              "' CASRIP_SOURCE='" + sourceDir + "' && " + line;
        int rc = std::system(command.c_str());
        if (rc != 0) {
            std::cout << "setup command failed (" << rc << "): " << line << "\n";
            return false;
        }
    }
    return true;
}

} // namespace e2e
