// merge_check ORIGINAL MERGED MERGED.json [TAKE ...]
//   ORIGINAL and MERGED are TZX/TSX files, MERGED.json the table casrip-merge wrote with MERGED. Checks
//   each data block of the merged tape (#10, #11, #4B) against the original's, in order: a block is
//   right when its data is that of the original's next block not yet matched (or of one after it).
//   Prints "<claimed> <right> <wrong> <flagged>": the blocks the table calls whole (checksum, clean, or
//   a vote with no byte disputed and its checksum holding), the blocks right byte for byte, the blocks
//   called whole that are not right (wrong merges), and the blocks not right that the table flags
//   (disputed bytes, a wrong checksum, a KCS vote). With the takes' tapes, then "<in a take>": the
//   blocks of the original that some take holds byte for byte. Exit code 1 when any merge is wrong.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <vector>

#include "merge/Take.h"
#include "tzx/TZX_Class.h"

namespace {

std::vector<std::vector<uint8_t>> dataBlocks(const TZX_Class& tape) {
    std::vector<std::vector<uint8_t>> blocks;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i)
        if (isMergedKind(tape.getBlock(i)->getId()))
            blocks.push_back(dataBytesOf(*tape.getBlock(i)));
    return blocks;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cout << "usage: merge_check ORIGINAL MERGED MERGED.json [TAKE ...]\n";
        return 2;
    }
    TZX_Class original, merged;
    if (!original.loadFromFile(argv[1]) || !merged.loadFromFile(argv[2])) {
        std::cout << "cannot read the tapes\n";
        return 2;
    }
    std::ifstream in(argv[3]);
    const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    if (!table.is_object() || !table.contains("blocks")) {
        std::cout << "cannot read the table\n";
        return 2;
    }
    const std::vector<std::vector<uint8_t>> want = dataBlocks(original);
    size_t next = 0;
    unsigned claimed = 0, right = 0, wrong = 0, flagged = 0;
    for (const auto& row : table["blocks"]) {
        if (!row["tape_index"].is_number_unsigned())
            continue;
        const std::vector<uint8_t> data = dataBytesOf(*merged.getBlock(row["tape_index"].get<uint64_t>()));
        bool isRight = false;
        for (size_t k = next; k < want.size() && !isRight; ++k)
            if (want[k] == data) {
                isRight = true;
                next = k + 1;
            }
        const std::string how = row["how"];
        const bool whole = how == "checksum" || how == "clean" ||
                           (how == "vote" && row["disputed_bytes"] == 0 && row["checksum_ok"] == true);
        claimed += whole ? 1 : 0;
        right += isRight ? 1 : 0;
        wrong += whole && !isRight ? 1 : 0;
        flagged += !whole && !isRight ? 1 : 0;
    }
    std::cout << claimed << " " << right << " " << wrong << " " << flagged;
    if (argc > 4) {
        std::vector<bool> held(want.size(), false);
        for (int t = 4; t < argc; ++t) {
            TZX_Class take;
            if (!take.loadFromFile(argv[t]))
                continue;
            for (const std::vector<uint8_t>& data : dataBlocks(take))
                for (size_t k = 0; k < want.size(); ++k)
                    held[k] = held[k] || want[k] == data;
        }
        std::cout << " " << std::count(held.begin(), held.end(), true);
    }
    std::cout << "\n";
    return wrong ? 1 : 0;
}
