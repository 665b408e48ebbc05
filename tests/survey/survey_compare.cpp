// survey_compare ORIGINAL RIPPED [COUNTED]
//   ORIGINAL is a TAP file, or a TZX/TSX file whose data blocks (#10, #11, #14 and #4B) are the blocks
//   on the tape; RIPPED is a TZX/TSX file. Prints "<exact> <total> <junk>":
//   - exact: how many of the first COUNTED blocks of the original (default all) come out byte for
//     byte, in order, in the ripped tape (the data of the blocks, not their timings);
//   - total: COUNTED;
//   - junk: how many blocks of the ripped tape are not on the tape, less one for every block of the
//     original that did not come out, which may stand there as a damaged copy. Information blocks
//     (#30, #32, #35) are not counted, nor is a pause (#20) unless it follows a junk block.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tzx/BlockKinds.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct TapeBlock {
    uint8_t id;
    Bytes data; // empty for a block that carries no data
};

bool carriesData(uint8_t id) {
    namespace Id = TZX_Blocks::BlockId;
    return id == Id::StandardSpeed || id == Id::TurboSpeed || id == Id::PureData ||
           id == Id::KansasCityStandard;
}

bool isInformation(uint8_t id) {
    namespace Id = TZX_Blocks::BlockId;
    return id == Id::TextDescription || id == Id::ArchiveInfo || id == Id::CustomInfo;
}

bool readTzx(const std::string& path, std::vector<TapeBlock>& blocks) {
    TZX_Class tape;
    if (!tape.loadFromFile(path))
        return false;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const TZX_Blocks::Block* block = tape.getBlock(i);
        TapeBlock b{block->getId(), {}};
        if (carriesData(b.id))
            b.data.assign(block->getData() + block->getHeaderLength(), block->getData() + block->getSize());
        blocks.push_back(b);
    }
    return true;
}

bool readTap(const std::string& path, std::vector<TapeBlock>& blocks) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    for (;;) {
        uint8_t size[2];
        if (!in.read(reinterpret_cast<char*>(size), 2))
            return true;
        Bytes data(size[0] | size[1] << 8);
        if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
            return false;
        blocks.push_back({TZX_Blocks::BlockId::StandardSpeed, data});
    }
}

bool readAny(const std::string& path, std::vector<TapeBlock>& blocks) {
    std::ifstream in(path, std::ios::binary);
    char signature[7] = {};
    in.read(signature, 7);
    if (in && std::string(signature, 7) == "ZXTape!")
        return readTzx(path, blocks);
    return readTap(path, blocks);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<TapeBlock> original, ripped;
    if (argc < 3 || argc > 4 || !readAny(argv[1], original) || !readTzx(argv[2], ripped)) {
        std::cout << "usage: survey_compare ORIGINAL(.tap/.tzx/.tsx) RIPPED(.tzx/.tsx) [COUNTED]\n";
        return 1;
    }
    std::vector<Bytes> wanted;
    for (const TapeBlock& b : original)
        if (carriesData(b.id))
            wanted.push_back(b.data);
    const size_t counted = argc == 4 ? std::min<size_t>(std::stoul(argv[3]), wanted.size()) : wanted.size();

    std::vector<bool> matched(ripped.size(), false);
    size_t exact = 0, found = 0, next = 0;
    for (size_t w = 0; w < wanted.size(); ++w) {
        for (size_t k = next; k < ripped.size(); ++k) {
            if (carriesData(ripped[k].id) && ripped[k].data == wanted[w]) {
                matched[k] = true;
                ++found;
                exact += w < counted;
                next = k + 1;
                break;
            }
        }
    }
    size_t others = 0;
    bool afterJunk = false;
    for (size_t k = 0; k < ripped.size(); ++k) {
        const uint8_t id = ripped[k].id;
        if (isInformation(id))
            continue;
        if (matched[k]) {
            afterJunk = false;
        } else if (id == TZX_Blocks::BlockId::Pause) {
            others += afterJunk;
        } else {
            ++others;
            afterJunk = true;
        }
    }
    const size_t missed = wanted.size() - found;
    std::cout << exact << " " << counted << " " << (others > missed ? others - missed : 0) << "\n";
    return 0;
}
