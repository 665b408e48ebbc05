// The noise table, run by hand (build/survey_noise_table): for each kind of noise and each level,
// how many blocks of a BASIC and a binary MSX file come through a default rip with exactly their
// bytes, over three seeds. The floors that ctest holds are in tests/app/NoiseFloorTest.cpp.
#include <iomanip>
#include <iostream>

#include "tests/app/NoisyMsxTape.h"

int main() {
    for (const noisy_msx::Noise& noise : noisy_msx::kNoises) {
        std::cout << noise.name << ": exact blocks of " << 4 * std::size(noisy_msx::kSeeds) << " ("
                  << std::size(noisy_msx::kSeeds) << " seeds)\nnoise %   ";
        for (double level : noise.levels)
            std::cout << std::setw(4) << level;
        std::cout << "\n";
        for (const noisy_msx::Recording& recording : noisy_msx::kRecordings) {
            const msxgen::TapeLayout layout = noisy_msx::basicAndBinary(recording);
            std::cout << "          ";
            for (double level : noise.levels) {
                int total = 0;
                for (uint32_t seed : noisy_msx::kSeeds)
                    total += noisy_msx::exactBlocks(layout,
                                                    noisy_msx::renderOptions(recording, noise, level, seed));
                std::cout << std::setw(4) << total << std::flush;
            }
            std::cout << "  " << recording.name << "\n";
        }
        std::cout << "\n";
    }
    return 0;
}
