// specgen OUT.tap BLOCK...
//
// Writes a TAP file of the blocks given, in order:
//   header:TYPE:NAME:LENGTH:PARAM1:PARAM2   a tape header (TYPE 0 program, 3 bytes)
//   data:FLAG:LENGTH:SEED                   LENGTH seeded random bytes behind the flag
//   tap:FILE                                every block of another TAP file, unchanged

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/specgen/TapFile.h"

namespace {

// Splits at each colon. An empty field between colons is kept, but one after the last colon is
// not, so `data:255:10:` gives three fields and addBlocks refuses it.
std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ':'))
        parts.push_back(part);
    return parts;
}

// Base 0 lets the prefix choose the notation: 0xFF is 255, 010 is octal 8. Text that does not
// start with a number gives 0, not an error.
unsigned long number(const std::string& text) {
    return std::strtoul(text.c_str(), nullptr, 0);
}

// Appends what one argument describes, or returns false if it fits no form. The field count
// includes the keyword and must match exactly, so a NAME or FILE cannot have a colon inside it.
bool addBlocks(const std::string& spec, std::vector<specgen::Bytes>& blocks) {
    const std::vector<std::string> f = fields(spec);
    if (f.size() == 6 && f[0] == "header") {
        blocks.push_back(specgen::headerBlock(
            static_cast<uint8_t>(number(f[1])), f[2], static_cast<uint16_t>(number(f[3])),
            static_cast<uint16_t>(number(f[4])), static_cast<uint16_t>(number(f[5]))));
        return true;
    }
    if (f.size() == 4 && f[0] == "data") {
        const auto payload =
            specgen::randomBytes(static_cast<uint32_t>(number(f[2])), static_cast<uint32_t>(number(f[3])));
        blocks.push_back(specgen::romBlock(static_cast<uint8_t>(number(f[1])), payload));
        return true;
    }
    if (f.size() == 2 && f[0] == "tap")
        return specgen::readTap(f[1], blocks);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cout << "usage: specgen OUT.tap header:TYPE:NAME:LENGTH:P1:P2 | data:FLAG:LENGTH:SEED | "
                     "tap:FILE ...\n";
        return 2;
    }
    // Blocks gather here in argument order, and writeTap is called only after every argument has
    // been accepted, so a bad one ends the run before the output is touched.
    std::vector<specgen::Bytes> blocks;
    for (int i = 2; i < argc; ++i) {
        if (!addBlocks(argv[i], blocks)) {
            std::cout << "specgen: cannot use block '" << argv[i] << "'\n";
            return 1;
        }
    }
    if (!specgen::writeTap(argv[1], blocks)) {
        std::cout << "specgen: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
