#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/castool/CastoolTapes.h"

// A tape container rendered by castool, optionally resampled with noise by sox, ripped by a casRIP
// program, and the ripped blocks compared with the container's.
namespace castool_test {

struct Rendering {
    // 0: castool's own rate (a rendering below 8 kHz, such as the BBC's 4800 Hz, with every sample
    // repeated up to about 40 kHz); else resampled to this rate by sox.
    uint32_t sampleRate = 0;
    // White noise mixed in by sox, in parts of full scale.
    double noise = 0.0;
};

struct RipResult {
    std::string failure; // the step that failed; empty when the rip ran
    size_t exact = 0;    // blocks of the container that came back whole
    size_t total = 0;
    std::string console; // casRIP's standard output
};

// The names of the programs the rendering needs that are not installed; empty when all are.
std::string missingTools();

// Renders and rips `tape` in `folder` with `casrip` and the switches.
RipResult renderAndRip(const std::string& casrip, const Tape& tape, const std::vector<std::string>& switches,
                       const Rendering& rendering, const std::string& folder);

} // namespace castool_test
