// The data blocks of hand-made takes matched in tape order: a block missing, split, or junk between
// blocks in one take leaves the others matched.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/BlockAlignment.h"
#include "tests/merge/TakeFixtures.h"

namespace {

using namespace merge_test;

// Four blocks of a tape: a header and a data block twice, at their places in seconds.
const TakeBlock kHeader1 = block(kStandard, bytes(kStandard, 19, 1), 0.0);
const TakeBlock kData1 = block(kStandard, bytes(kStandard, 300, 2), 1.0);
const TakeBlock kHeader2 = block(kStandard, bytes(kStandard, 19, 3), 4.0);
const TakeBlock kData2 = block(kStandard, bytes(kStandard, 200, 4), 5.0);

TakeBlock shifted(TakeBlock b, double seconds) {
    *b.seconds += seconds;
    return b;
}

// The alignment as text: one group per aligned block, the index of each take's block or '-'.
std::string layout(const std::vector<AlignedBlock>& aligned) {
    std::string text;
    for (const AlignedBlock& a : aligned) {
        text += text.empty() ? "" : " ";
        for (const auto& i : a.inTake)
            text += i ? std::to_string(*i) : "-";
    }
    return text;
}

TEST(BlockAlignment, MatchesTheBlocksOfTakesInTapeOrder) {
    const std::vector<TakeBlock> clean = {kHeader1, kData1, kHeader2, kData2};
    struct Case {
        const char* name;
        std::vector<TakeBlock> other;
        const char* expected; // the reference (all four blocks whole) first, then the other take
    };
    const std::vector<Case> cases = {
        {"the same blocks, recorded 0.3 s later",
         {shifted(kHeader1, 0.3), shifted(kData1, 0.3), shifted(kHeader2, 0.3), shifted(kData2, 0.3)},
         "00 11 22 33"},
        {"a block missing", {kHeader1, kData1, kData2}, "00 11 2- 32"},
        {"the first block missing", {kData1, kHeader2, kData2}, "0- 10 21 32"},
        {"bytes spoiled and a block cut short",
         {spoiled(kHeader1, 3, false), cut(kData1, 40), kHeader2, spoiled(kData2, 150, true)},
         "00 11 22 33"},
        {"a block split in two: its rest stands alone",
         {kHeader1, cut(kData1, 120),
          block(kStandard, std::vector<uint8_t>(kData1.data.begin() + 125, kData1.data.end()), 1.6, false),
          kHeader2, kData2},
         "00 11 -2 23 34"},
        {"junk between blocks",
         {kHeader1, kData1, block(kStandard, {0xFF, 0x12, 0x34}, 3.0, false), kHeader2, kData2},
         "00 11 -2 23 34"},
        {"a KCS block where the reference has #10 is no match",
         {kHeader1, kData1, block(kKcs, kHeader2.data, 4.0), kData2},
         "00 11 -2 2- 33"},
    };
    for (const Case& c : cases) {
        const std::vector<Take> two = takes({clean, c.other});
        ASSERT_EQ(referenceTake(two), 0u) << c.name;
        EXPECT_EQ(layout(alignTakes(two, 0)), c.expected) << c.name;
    }
}

// A block that the reference lacks comes in at its place, and the third take finds it there.
TEST(BlockAlignment, ABlockTheReferenceLacksTakesItsPlace) {
    const std::vector<Take> three = takes(
        {{kHeader1, kData1, kHeader2, kData2}, {kHeader1, kHeader2, kData2}, {kHeader1, kData1, kData2}});
    EXPECT_EQ(referenceTake(three), 0u);
    EXPECT_EQ(layout(alignTakes(three, 1)), "000 1-1 21- 322");
}

// The reference is the take with the most whole blocks.
TEST(BlockAlignment, TheReferenceHasTheMostWholeBlocks) {
    const std::vector<Take> three =
        takes({{spoiled(kHeader1, 0, false), kData1}, {kHeader1, kData1}, {kHeader1, cut(kData1, 10)}});
    EXPECT_EQ(referenceTake(three), 1u);
}

} // namespace
