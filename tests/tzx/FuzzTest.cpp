// Seeded random and mutated tape files through the reader and all three listings. The images of
// damaged blocks must never be read or written outside (the sanitizer build checks every access),
// and what was saved must load back as the same blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "TapeTestSupport.h"
#include "tzx/BlockKinds.h"
#include "tzx/TZX_Class.h"

using tzx_test::Bytes;
using tzx_test::operator+;

namespace {

const std::string kEveryKindFile = std::string(CASRIP_E2E_CASES) + "/tzx_every_kind_info/in/every_kind.tsx";

// Saving what a damaged file loaded as and loading that again gives the same blocks. Only a last
// block that ran past the end of the file may grow: its 0xFF padding is bounded, so the length field
// can still announce more than the saved file holds.
void expectStableOnReload(const std::string& saved, const std::string& again, int caseNumber) {
    ASSERT_GE(again.size(), saved.size()) << "case " << caseNumber;
    ASSERT_EQ(again.compare(0, saved.size(), saved), 0) << "case " << caseNumber;
    ASSERT_EQ(again.find_first_not_of('\xFF', saved.size()), std::string::npos) << "case " << caseNumber;
}

// Dumps print every byte of every image three characters wide or more; a damaged length can make a
// block of 64 KiB of padding, so only tapes up to this size are dumped (descriptions are always made).
constexpr uint64_t kMaxDumpedBytes = 4 * 1024;

struct TapeRun {
    std::string saved;
    bool dumped = false;
};

// Loads the bytes as a tape, lists it and saves it again, all in memory.
TapeRun exercise(const std::string& content) {
    std::istringstream in(content);
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    TZX_Class tape;
    tape.loadFromStream(in, "fuzz.tsx");
    uint64_t imageBytes = 0;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i)
        imageBytes += tape.getBlock(i)->getSize();
    TapeRun run;
    tape.printInfo();
    if (imageBytes <= kMaxDumpedBytes) {
        tape.printHexDump();
        tape.printHexCharDump();
        run.dumped = true;
    }
    std::ostringstream out;
    tape.saveToStream(out);
    std::cout.rdbuf(saved);
    run.saved = out.str();
    return run;
}

// Random bytes after a valid header, biased toward known IDs and small lengths so that most files
// hold several blocks.
std::string randomTape(std::mt19937& rng) {
    std::string content = "ZXTape!\x1A\x01\x15";
    std::uniform_int_distribution<int> blocks(0, 12);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> small(0, 24);
    std::uniform_int_distribution<size_t> kind(0, std::size(TZX_Blocks::kBlockKinds) - 1);
    int count = blocks(rng);
    for (int b = 0; b < count; ++b) {
        const TZX_Blocks::BlockKind& k = TZX_Blocks::kBlockKinds[kind(rng)];
        content.push_back(static_cast<char>(byte(rng) < 240 ? k.id : byte(rng)));
        size_t fixedStart = content.size();
        for (int i = 0; i < k.fixedLength; ++i)
            content.push_back(static_cast<char>(byte(rng) < 128 ? small(rng) : byte(rng)));
        // A few stray bytes after a block are read as IDs of their own.
        int tail = byte(rng) < 230 ? 0 : small(rng);
        if (k.lengthWidth > 0 && byte(rng) < 230) {
            // Mostly a length that agrees with the bytes that follow, or nearly so.
            int units = small(rng);
            for (int i = 0; i < k.lengthWidth; ++i)
                content[fixedStart + k.lengthOffset + i] = static_cast<char>(i == 0 ? units : 0);
            tail = units * k.lengthUnit + (byte(rng) < 220 ? 0 : small(rng) - 12);
        }
        for (int i = 0; i < tail; ++i)
            content.push_back(static_cast<char>(byte(rng)));
    }
    return content;
}

// Flips, overwrites, inserts, removes or cuts bytes of a well-formed tape.
std::string mutate(std::string content, std::mt19937& rng) {
    std::uniform_int_distribution<int> edits(1, 8);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> op(0, 4);
    int count = edits(rng);
    for (int e = 0; e < count && !content.empty(); ++e) {
        std::uniform_int_distribution<size_t> at(0, content.size() - 1);
        size_t where = at(rng);
        switch (op(rng)) {
        case 0:
            content[where] = static_cast<char>(content[where] ^ (1 << (byte(rng) % 8)));
            break;
        case 1:
            content[where] = static_cast<char>(byte(rng));
            break;
        case 2:
            content.insert(where, 1, static_cast<char>(byte(rng)));
            break;
        case 3:
            content.erase(where, 1);
            break;
        default:
            // Cut, but keep the header most of the time.
            content.resize(std::max<size_t>(where, byte(rng) < 230 ? 10 : 0));
            break;
        }
    }
    return content;
}

TEST(FuzzTest, RandomTapes) {
    std::mt19937 rng(20190312);
    int dumped = 0;
    for (int i = 0; i < 2500; ++i) {
        TapeRun run = exercise(randomTape(rng));
        dumped += run.dumped;
        expectStableOnReload(run.saved, exercise(run.saved).saved, i);
    }
    // The seeds keep most tapes small enough for the dumps to run on them.
    EXPECT_GT(dumped, 1200);
}

TEST(FuzzTest, MutatedEveryKindTape) {
    const Bytes file = tzx_test::readFile(kEveryKindFile);
    ASSERT_GT(file.size(), 10u);
    const std::string original(file.begin(), file.end());
    std::mt19937 rng(1984);
    int dumped = 0;
    for (int i = 0; i < 2500; ++i) {
        TapeRun run = exercise(mutate(original, rng));
        dumped += run.dumped;
        expectStableOnReload(run.saved, exercise(run.saved).saved, i);
    }
    EXPECT_GT(dumped, 1400);
}

} // namespace
