// survey_compare ORIGINAL RIPPED [COUNTED] [bytes] [timings=PILOT,SYNC1,SYNC2,ZERO,ONE]
//   ORIGINAL is a TAP file, or a TZX/TSX file whose data blocks (#10, #11, #14 and #4B) are the blocks
//   on the tape; RIPPED is a TZX/TSX file. Prints "<exact> <total> <junk>":
//   - exact: how many of the first COUNTED blocks of the original (default all) come out byte for
//     byte, in order, in the ripped tape (the data of the blocks, not their timings);
//   - total: COUNTED;
//   - junk: how many blocks of the ripped tape are not on the tape, less one for every block of the
//     original that did not come out, which may stand there as a damaged copy. Information blocks
//     (#30, #32, #35) are not counted, nor is a pause (#20) unless it follows a junk block.
//   With `bytes`, then "<kept> <bytes>": the bytes of the counted blocks, and how many of them came out
//   at their place: all of a block that came out whole, and of one that did not, the bytes of the
//   ripped data block between its neighbours' that agree with it most, position by position from its
//   start.
//   With `timings=`, then five numbers: the largest difference, in percent of the given T-states, of
//   the pilot, sync, ZERO and ONE pulses of the #10 and #11 blocks that came out whole (a #10 block
//   has the ROM's), or five "-" when none did.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tzx/BlockKinds.h"
#include "tzx/Blocks.h"
#include "tzx/RomTiming.h"
#include "tzx/TZX_Class.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Pilot, sync 1, sync 2, ZERO and ONE pulses in T-states.
using Timings = std::array<double, 5>;

constexpr Timings kRomTimings{RomTiming::pilotTStates, RomTiming::sync1TStates, RomTiming::sync2TStates,
                              RomTiming::zeroTStates, RomTiming::oneTStates};

struct TapeBlock {
    uint8_t id;
    Bytes data; // empty for a block that carries no data
    Timings timings{};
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
        TapeBlock b{block->getId(), {}, kRomTimings};
        if (carriesData(b.id))
            b.data.assign(block->getData() + block->getHeaderLength(), block->getData() + block->getSize());
        if (b.id == TZX_Blocks::BlockId::TurboSpeed) {
            namespace Turbo = TZX_Blocks::Field::TurboSpeed;
            const uint8_t* d = block->getData();
            const auto word = [&](uint64_t at) { return static_cast<double>(d[at] | d[at + 1] << 8); };
            b.timings = {word(Turbo::pilotTStates), word(Turbo::sync1TStates), word(Turbo::sync2TStates),
                         word(Turbo::zeroTStates), word(Turbo::oneTStates)};
        }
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
        blocks.push_back({TZX_Blocks::BlockId::StandardSpeed, data, kRomTimings});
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
    const auto usage = [] {
        std::cout << "usage: survey_compare ORIGINAL(.tap/.tzx/.tsx) RIPPED(.tzx/.tsx) [COUNTED] [bytes]\n"
                     "                      [timings=PILOT,SYNC1,SYNC2,ZERO,ONE]\n";
        return 1;
    };
    if (argc < 3 || argc > 6 || !readAny(argv[1], original) || !readTzx(argv[2], ripped))
        return usage();
    std::vector<Bytes> wanted;
    for (const TapeBlock& b : original)
        if (carriesData(b.id))
            wanted.push_back(b.data);
    size_t counted = wanted.size();
    bool bytes = false;
    Timings written{};
    bool timings = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "bytes") {
            bytes = true;
        } else if (a.rfind("timings=", 0) == 0) {
            timings = std::sscanf(a.c_str(), "timings=%lf,%lf,%lf,%lf,%lf", &written[0], &written[1],
                                  &written[2], &written[3], &written[4]) == 5;
            if (!timings)
                return usage();
        } else {
            counted = std::min<size_t>(std::strtoul(a.c_str(), nullptr, 10), wanted.size());
        }
    }

    std::vector<bool> matched(ripped.size(), false);
    // The ripped block that each wanted block came out as, or ripped.size().
    std::vector<size_t> as(wanted.size(), ripped.size());
    size_t exact = 0, found = 0, next = 0;
    for (size_t w = 0; w < wanted.size(); ++w) {
        for (size_t k = next; k < ripped.size(); ++k) {
            if (carriesData(ripped[k].id) && ripped[k].data == wanted[w]) {
                matched[k] = true;
                as[w] = k;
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
    std::cout << exact << " " << counted << " " << (others > missed ? others - missed : 0);

    if (bytes) {
        size_t kept = 0, total = 0;
        for (size_t w = 0; w < counted; ++w) {
            total += wanted[w].size();
            if (as[w] < ripped.size()) {
                kept += wanted[w].size();
                continue;
            }
            // The ripped blocks after the one the block before came out as, up to the next that
            // came out whole.
            size_t first = 0, end = ripped.size();
            for (size_t v = w; v-- > 0;)
                if (as[v] < ripped.size()) {
                    first = as[v] + 1;
                    break;
                }
            for (size_t v = w + 1; v < wanted.size(); ++v)
                if (as[v] < ripped.size()) {
                    end = as[v];
                    break;
                }
            size_t best = 0;
            for (size_t k = first; k < end; ++k) {
                if (!carriesData(ripped[k].id))
                    continue;
                size_t same = 0;
                for (size_t i = 0; i < std::min(wanted[w].size(), ripped[k].data.size()); ++i)
                    same += ripped[k].data[i] == wanted[w][i];
                best = std::max(best, same);
            }
            kept += best;
        }
        std::cout << " " << kept << " " << total;
    }
    if (timings) {
        Timings largest{};
        bool any = false;
        for (size_t k = 0; k < ripped.size(); ++k) {
            const uint8_t id = ripped[k].id;
            if (!matched[k] ||
                (id != TZX_Blocks::BlockId::StandardSpeed && id != TZX_Blocks::BlockId::TurboSpeed))
                continue;
            any = true;
            for (size_t f = 0; f < largest.size(); ++f)
                largest[f] =
                    std::max(largest[f], 100.0 * std::abs(ripped[k].timings[f] - written[f]) / written[f]);
        }
        for (double d : largest) {
            if (any) {
                char text[32];
                std::snprintf(text, sizeof text, " %.2f", d);
                std::cout << text;
            } else {
                std::cout << " -";
            }
        }
    }
    std::cout << "\n";
    return 0;
}
