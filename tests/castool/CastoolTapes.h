#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Tape containers of other machines, written with generated contents, for rendering by Debian's
// castool (mame-tools) and ripping by casRIP.
namespace castool_test {

using Bytes = std::vector<uint8_t>;

enum class Machine { Msx, Zx, Bbc, Dragon, Svi };

struct Tape {
    std::string castoolFormat; // the format name of `castool convert`
    std::string extension;     // of the container file
    Bytes file;
    // The blocks as the container holds them. For the byte-stream containers (Dragon/CoCo, SVI) each
    // block as a run of bytes that the ripped data must hold whole.
    std::vector<Bytes> blocks;
    bool byteStream = false;
    // Which ripped blocks hold the data: 0x4B (KCS) or 0x10 (standard speed).
    uint8_t blockId = 0x4B;
};

// The container of `machine` with contents from `seed`.
Tape makeTape(Machine machine, uint32_t seed);

// The switches of casRIP's examples page for the machine ("MSX", "Atom/BBC micro", "Dragon/CoCo",
// "SVI-318/328"; none for the ZX Spectrum).
std::vector<std::string> examplesSwitches(Machine machine);

const char* machineName(Machine machine);

} // namespace castool_test
