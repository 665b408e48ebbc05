// tapegen tap OUT.tap BLOCK...
//   Writes a TAP file of the blocks given, in order:
//     header:TYPE:NAME:LENGTH:PARAM1:PARAM2   a tape header (TYPE 0 program, 3 bytes)
//     data:FLAG:LENGTH:SEED                   LENGTH seeded random bytes behind the flag
//     tap:FILE                                every block of another TAP file, unchanged
//
// tapegen wav OUT.wav IN.tap RATE [KEY=VALUE...]
//   Renders the blocks of a TAP file as an 8-bit mono WAV recording with the ROM timings. Keys:
//     speed=F        every pulse F times its standard length
//     pilot=N        N pilot pulses before every block (default 8063 before headers, 3223 before data)
//     sync1=T sync2=T zero=T one=T pilot_t=T   pulse lengths in T-states
//     pause=MS       silence after every block
//     oddbit=B:K:T   both pulses of bit K of block B last T T-states
//
// tapegen compare ORIGINAL.tap RIPPED
//   Prints how many blocks of the original come out exactly, in order, in the ripped tape (a TAP file,
//   or a TZX/TSX file whose #10, #11 and #14 blocks count), and how many blocks the original has:
//   "<exact> <total>".

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tapegen/TapFile.h"
#include "tools/tapegen/WavRender.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"

namespace {

std::vector<std::string> fields(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

unsigned long number(const std::string& text) {
    return std::strtoul(text.c_str(), nullptr, 0);
}

bool addBlocks(const std::string& item, std::vector<tapegen::Bytes>& blocks) {
    const std::vector<std::string> f = fields(item, ':');
    if (f.size() == 6 && f[0] == "header") {
        blocks.push_back(tapegen::headerBlock(
            static_cast<uint8_t>(number(f[1])), f[2], static_cast<uint16_t>(number(f[3])),
            static_cast<uint16_t>(number(f[4])), static_cast<uint16_t>(number(f[5]))));
        return true;
    }
    if (f.size() == 4 && f[0] == "data") {
        const auto payload =
            tapegen::randomBytes(static_cast<uint32_t>(number(f[2])), static_cast<uint32_t>(number(f[3])));
        blocks.push_back(tapegen::romBlock(static_cast<uint8_t>(number(f[1])), payload));
        return true;
    }
    if (f.size() == 2 && f[0] == "tap")
        return tapegen::readTap(f[1], blocks);
    return false;
}

bool setOption(const std::string& item, tapegen::RenderOptions& options) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string key = item.substr(0, equals);
    const std::string value = item.substr(equals + 1);
    const auto tStates = static_cast<uint32_t>(number(value));
    if (key == "speed")
        options.speed = std::strtod(value.c_str(), nullptr);
    else if (key == "pilot")
        options.pilotPulses = tStates;
    else if (key == "pilot_t")
        options.pilotTStates = tStates;
    else if (key == "sync1")
        options.sync1TStates = tStates;
    else if (key == "sync2")
        options.sync2TStates = tStates;
    else if (key == "zero")
        options.zeroTStates = tStates;
    else if (key == "one")
        options.oneTStates = tStates;
    else if (key == "pause")
        options.pauseMs = tStates;
    else if (key == "oddbit") {
        const std::vector<std::string> f = fields(value, ':');
        if (f.size() != 3)
            return false;
        options.oddBlock = static_cast<int>(number(f[0]));
        options.oddBit = static_cast<uint32_t>(number(f[1]));
        options.oddTStates = static_cast<uint32_t>(number(f[2]));
    } else
        return false;
    return true;
}

int usage() {
    std::cout
        << "usage: tapegen tap OUT.tap header:TYPE:NAME:LENGTH:P1:P2 | data:FLAG:LENGTH:SEED | tap:FILE ...\n"
           "       tapegen wav OUT.wav IN.tap RATE [speed=F pilot=N sync1=T sync2=T zero=T one=T\n"
           "                                        pilot_t=T pause=MS oddbit=B:K:T]\n";
    return 2;
}

int writeTap(int argc, char** argv) {
    std::vector<tapegen::Bytes> blocks;
    for (int i = 3; i < argc; ++i) {
        if (!addBlocks(argv[i], blocks)) {
            std::cout << "tapegen: cannot use block '" << argv[i] << "'\n";
            return 1;
        }
    }
    if (!tapegen::writeTap(argv[2], blocks)) {
        std::cout << "tapegen: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

int writeWav(int argc, char** argv) {
    std::vector<tapegen::Bytes> blocks;
    if (!tapegen::readTap(argv[3], blocks)) {
        std::cout << "tapegen: cannot read " << argv[3] << "\n";
        return 1;
    }
    tapegen::RenderOptions options;
    options.sampleRate = static_cast<uint32_t>(number(argv[4]));
    for (int i = 5; i < argc; ++i) {
        if (!setOption(argv[i], options)) {
            std::cout << "tapegen: unknown option '" << argv[i] << "'\n";
            return 1;
        }
    }
    if (options.sampleRate == 0 || !tapegen::writeFile(argv[2], tapegen::renderWav(blocks, options))) {
        std::cout << "tapegen: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

// The data of the blocks of a TZX or TSX file that carry ROM-framed bytes.
bool readTzxData(const std::string& path, std::vector<tapegen::Bytes>& blocks) {
    TZX_Class tape;
    if (!tape.loadFromFile(path))
        return false;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const TZX_Blocks::Block* block = tape.getBlock(i);
        const uint8_t id = block->getId();
        if (id == TZX_Blocks::BlockId::StandardSpeed || id == TZX_Blocks::BlockId::TurboSpeed ||
            id == TZX_Blocks::BlockId::PureData)
            blocks.emplace_back(block->getData() + block->getHeaderLength(),
                                block->getData() + block->getSize());
    }
    return true;
}

bool readAnyTape(const std::string& path, std::vector<tapegen::Bytes>& blocks) {
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    if (in && std::string(signature, 7) == "ZXTape!")
        return readTzxData(path, blocks);
    return tapegen::readTap(path, blocks);
}

int compareTaps(char** argv) {
    std::vector<tapegen::Bytes> original;
    std::vector<tapegen::Bytes> ripped;
    if (!tapegen::readTap(argv[2], original) || !readAnyTape(argv[3], ripped)) {
        std::cout << "tapegen: cannot read " << argv[2] << " or " << argv[3] << "\n";
        return 1;
    }
    size_t exact = 0;
    size_t next = 0;
    for (const tapegen::Bytes& block : original) {
        for (size_t k = next; k < ripped.size(); ++k) {
            if (ripped[k] == block) {
                ++exact;
                next = k + 1;
                break;
            }
        }
    }
    std::cout << exact << " " << original.size() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "tap" && argc >= 3)
        return writeTap(argc, argv);
    if (mode == "wav" && argc >= 5)
        return writeWav(argc, argv);
    if (mode == "compare" && argc == 4)
        return compareTaps(argv);
    return usage();
}
