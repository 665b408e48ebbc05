#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/castool/CastoolRip.h"
#include "tests/castool/CastoolTapes.h"

namespace castool_test {

// One way of ripping one machine's tapes: the switches after -di, and the rendering.
struct Case {
    std::string name;
    Machine machine;
    std::vector<std::string> switches;
    Rendering rendering;
};

// A case in test listings: its name and switches.
inline void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
    for (const std::string& s : c.switches)
        *out << " " << s;
}

// The machines with the switch sets of the examples page (MSX also with -tb 3), each at castool's own
// rate and resampled to 44.1 and 48 kHz with `noise` (white, in parts of full scale).
inline std::vector<Case> allCases(double noise = 0.05) {
    struct Ripping {
        std::string name;
        Machine machine;
        std::vector<std::string> switches;
    };
    const std::vector<Ripping> rippings = {
        {"Msx", Machine::Msx, {}},
        {"MsxTb3", Machine::Msx, {"-tb", "3"}},
        {"Zx", Machine::Zx, {}},
        {"Bbc", Machine::Bbc, examplesSwitches(Machine::Bbc)},
        {"Dragon", Machine::Dragon, examplesSwitches(Machine::Dragon)},
        {"Svi", Machine::Svi, examplesSwitches(Machine::Svi)},
    };
    std::vector<Case> cases;
    for (const Ripping& r : rippings) {
        cases.push_back({r.name + "_castool", r.machine, r.switches, {}});
        cases.push_back({r.name + "_44100_noise", r.machine, r.switches, {44100, noise}});
        cases.push_back({r.name + "_48000_noise", r.machine, r.switches, {48000, noise}});
    }
    return cases;
}

} // namespace castool_test
