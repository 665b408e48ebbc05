// The merged tape built from whole tapes in memory: three identical takes give the take's tape byte for
// byte, and a voted block keeps the timings and pause of the take it came from with the voted bytes.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "merge/BlockAlignment.h"
#include "merge/BlockChoice.h"
#include "merge/MergedTape.h"
#include "tests/merge/TakeFixtures.h"
#include "tzx/Block4B.h"
#include "tzx/DataBlocks.h"
#include "tzx/InfoBlocks.h"

namespace {

using namespace merge_test;
using namespace TZX_Blocks;

std::string imageOf(const TZX_Class& tape) {
    std::ostringstream out;
    tape.saveToStream(out);
    return out.str();
}

// A take of a small tape: a text, a #10 with its pause, pulses, a #4B, a pause; `spoil` changes byte 5
// of the #10 block's data. The take's data blocks are read from the tape as the loader reads them.
Take tapeTake(bool spoil, uint16_t pauseMs) {
    Take t;
    t.tape = std::make_unique<TZX_Class>();
    t.tape->addBlock(std::make_unique<Block30>("take"));
    std::vector<uint8_t> data = bytes(kStandard, 30, 5);
    if (spoil)
        data[5] ^= 0x10;
    t.tape->addBlock(std::make_unique<Block10>(pauseMs, data));
    t.tape->addBlock(std::make_unique<Block12>(2168, 16));
    t.tape->addBlock(std::make_unique<Block4B>(500, 729, 8000, 729, 365, 0x24, 0x54, bytes(kKcs, 20, 6)));
    t.tape->addBlock(std::make_unique<Block20>(1000));
    for (uint64_t i = 0; i < t.tape->getNumBlocks(); ++i) {
        const Block& b = *t.tape->getBlock(i);
        if (!isMergedKind(b.getId()))
            continue;
        TakeBlock tb = block(b.getId(), dataBytesOf(b), std::nullopt);
        tb.tapeIndex = i;
        t.blocks.push_back(std::move(tb));
    }
    return t;
}

std::string mergedImage(const std::vector<Take>& takes) {
    const size_t reference = referenceTake(takes);
    const std::vector<AlignedBlock> aligned = alignTakes(takes, reference);
    const std::vector<BlockChoice> choices =
        chooseBlocks(takes, aligned, preferenceOrder(takes.size(), reference));
    TZX_Class merged;
    buildMergedTape(takes, reference, aligned, choices, merged);
    return imageOf(merged);
}

TEST(MergedTape, ThreeIdenticalTakesGiveTheTakesTape) {
    std::vector<Take> takes;
    for (int i = 0; i < 3; ++i)
        takes.push_back(tapeTake(false, 900));
    EXPECT_EQ(mergedImage(takes), imageOf(*takes[0].tape));
}

// The only take whose #10 is whole gives it with its own pause, though another take is the reference.
TEST(MergedTape, TheBlockComesWithThePauseOfItsTake) {
    std::vector<Take> takes;
    takes.push_back(tapeTake(true, 700));
    takes.push_back(tapeTake(true, 800));
    takes.push_back(tapeTake(false, 900));
    takes[2].blocks[1].clean = false; // its KCS block had an event
    ASSERT_EQ(referenceTake(takes), 0u);
    EXPECT_EQ(mergedImage(takes), imageOf(*tapeTake(false, 900).tape));
}

// No whole #10: the vote of the bytes written into the reference's block, its pause kept.
TEST(MergedTape, AVotedBlockHoldsTheVotedBytes) {
    std::vector<Take> takes;
    takes.push_back(tapeTake(true, 700));
    takes.push_back(tapeTake(false, 800));
    takes.push_back(tapeTake(false, 900));
    for (Take& t : takes) {
        t.blocks[0].data[9] ^= 0x01; // every #10 broken, at byte 9 in all but the first
        t.blocks[0].badByte[9] = true;
    }
    takes[0].blocks[0].data[9] ^= 0x01;
    takes[0].blocks[0].badByte[9] = false;
    // The reference is the first (all equally whole); its bytes 5 lose the vote, its byte 9 is the only
    // one that counts.
    std::vector<uint8_t> expected = bytes(kStandard, 30, 5);
    Take want;
    want.tape = std::make_unique<TZX_Class>();
    want.tape->addBlock(std::make_unique<Block30>("take"));
    want.tape->addBlock(std::make_unique<Block10>(700, expected));
    want.tape->addBlock(std::make_unique<Block12>(2168, 16));
    want.tape->addBlock(std::make_unique<Block4B>(500, 729, 8000, 729, 365, 0x24, 0x54, bytes(kKcs, 20, 6)));
    want.tape->addBlock(std::make_unique<Block20>(1000));
    EXPECT_EQ(mergedImage(takes), imageOf(*want.tape));
}

} // namespace
