// Blocks that come back whole from castool's renderings, for a casRIP program given on the command
// line (so that two builds can be compared):
//
//     castool_survey CASRIP [SEEDS [NOISE]]
//
// For every case of the castool tests and SEEDS tapes each (default 5), prints the blocks found
// whole of all blocks; NOISE replaces the noise of the resampled cases (default 0.05 of full scale).
// Run by hand; it takes about a second per tape.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/castool/CastoolCases.h"

int main(int argc, char** argv) {
    using namespace castool_test;
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::cout << "usage: castool_survey CASRIP [SEEDS [NOISE]]\n";
        return 2;
    }
    const std::string missing = missingTools();
    if (!missing.empty()) {
        std::cout << missing << " not installed\n";
        return 1;
    }
    const std::string casrip = fs::absolute(argv[1]).string();
    const uint32_t seeds = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 5;
    const fs::path folder = fs::temp_directory_path() / ("castool_survey_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const double noise = argc > 3 ? std::strtod(argv[3], nullptr) : 0.05;
    for (const Case& c : allCases(noise)) {
        size_t exact = 0;
        size_t total = 0;
        std::string failures;
        for (uint32_t seed = 1; seed <= seeds; ++seed) {
            const Tape tape = makeTape(c.machine, seed);
            const RipResult result = renderAndRip(casrip, tape, c.switches, c.rendering, folder.string());
            exact += result.exact;
            total += result.total;
            if (!result.failure.empty())
                failures += " " + result.failure + " failed (seed " + std::to_string(seed) + ")";
        }
        std::cout << c.name << ": " << exact << " of " << total << " blocks whole" << failures << "\n";
    }
    fs::remove_all(folder);
    return 0;
}
