// The choice of one block's data from its copies in the takes: checksum, clean rip, vote, and the
// blocks left out or missing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/BlockChoice.h"
#include "tests/merge/TakeFixtures.h"

namespace {

using namespace merge_test;

// Pins the rule of the vote on one byte: a value wins only with more than half of the votes. 5
// wins with three of five, but 1 and 2 with two of four each give nothing, and neither does a
// single vote apiece as in {1, 2, 3}.
TEST(BlockChoice, MajorityOfTheVotes) {
    struct Case {
        std::vector<uint8_t> votes;
        std::optional<uint8_t> majority;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{7}, 7},
        {{7, 7}, 7},
        {{7, 8}, std::nullopt},
        {{7, 8, 7}, 7},
        {{8, 7, 7}, 7},
        {{1, 2, 3}, std::nullopt},
        {{1, 2, 2, 1}, std::nullopt},
        {{5, 5, 5, 1, 2}, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(majorityOf(c.votes), c.majority) << ::testing::PrintToString(c.votes);
}

// bytes() sets the last byte of a #10 block so that the XOR of all 40 is 0, so an unspoiled copy
// passes its checksum. The KCS block gets no such byte, and its cases expect no checksum verdict.
const std::vector<uint8_t> kData = bytes(kStandard, 40, 9);
const TakeBlock kStandardBlock = block(kStandard, kData, 1.0);
const TakeBlock kKcsBlock = block(kKcs, bytes(kKcs, 40, 11), 1.0);

struct Case {
    const char* name;
    std::vector<TakeBlock> copies; // one per take; a block of no bytes and no kind: the take lacks it
    ChoiceHow how;
    // Index of the take the choice is credited to, also for a vote; nullopt when no take could
    // give the block.
    std::optional<size_t> from;
    // Number of byte positions the vote could not settle, by a tie or because no copy had a
    // countable byte there.
    unsigned disputed;
    std::vector<uint8_t> data; // the data chosen, where the case names it
    std::optional<bool> checksumOk = std::nullopt;
};

// Leaves the kind at its default, which the loop of the test reads as "this take has no such
// block".
TakeBlock none() {
    return {};
}

TEST(BlockChoice, ChecksumThenCleanThenVote) {
    // Changing byte 5 by 0x5A leaves the XOR of the block at 0x5A instead of 0. The byte is not
    // marked, so it still votes.
    const TakeBlock badChecksum = spoiled(kStandardBlock, 5, false);
    // The disputed counts follow from the spoiled places. Two takes wrong at bytes 5 and 6 tie one
    // to one at both, which gives 2. With a copy cut to 10 bytes, only two votes are left at bytes
    // 30 and 35, again 2 ties, while byte 1 is settled two to one.
    const std::vector<Case> cases = {
        {"the first whole copy",
         {kStandardBlock, kStandardBlock, kStandardBlock},
         ChoiceHow::Checksum,
         0,
         0,
         kData,
         true},
        {"the only copy whose checksum holds",
         {badChecksum, spoiled(kStandardBlock, 30, true), kStandardBlock},
         ChoiceHow::Checksum,
         2,
         0,
         kData,
         true},
        {"a whole copy of the voted length before a short one whose checksum holds by chance",
         {block(kStandard, {0x42, 0x42}, 1.0), badChecksum, kStandardBlock},
         ChoiceHow::Checksum,
         2,
         0,
         kData,
         true},
        {"no whole copy: bytes wrong in different places are voted right",
         {spoiled(kStandardBlock, 3, false), spoiled(kStandardBlock, 20, false),
          spoiled(kStandardBlock, 39, true)},
         ChoiceHow::Vote,
         0,
         0,
         kData,
         true},
        {"the same byte wrong in two of three: voted wrong, and the checksum says so",
         {spoiled(kStandardBlock, 3, false), spoiled(kStandardBlock, 3, false),
          spoiled(kStandardBlock, 7, false)},
         ChoiceHow::Vote,
         0,
         0,
         {},
         false},
        {"a byte marked bad counts for nothing: the other two decide",
         {spoiled(kStandardBlock, 3, true), spoiled(kStandardBlock, 9, false),
          spoiled(kStandardBlock, 20, false)},
         ChoiceHow::Vote,
         0,
         0,
         kData,
         true},
        {"two takes that disagree: disputed",
         {badChecksum, spoiled(kStandardBlock, 6, false)},
         ChoiceHow::Vote,
         0,
         2,
         {},
         false},
        {"a copy cut short holds no vote past its end",
         {cut(spoiled(kStandardBlock, 1, false), 10), spoiled(kStandardBlock, 30, false),
          spoiled(kStandardBlock, 35, false)},
         ChoiceHow::Vote,
         1,
         2,
         {},
         false},
        {"a clean KCS copy",
         {spoiled(kKcsBlock, 4, true), kKcsBlock, kKcsBlock},
         ChoiceHow::Clean,
         1,
         0,
         kKcsBlock.data},
        {"clean KCS copies that differ are voted",
         {kKcsBlock,
          [] {
              // The copy stays marked clean, so all three are clean and only the bytes tell them
              // apart; byte 8 is then settled two to one.
              TakeBlock b = kKcsBlock;
              b.data[8] ^= 1;
              return b;
          }(),
          kKcsBlock},
         ChoiceHow::Vote,
         0,
         0,
         kKcsBlock.data},
        {"a clean KCS piece is no whole copy, but a longer clean copy it agrees with is",
         {cut(kKcsBlock, 20), spoiled(kKcsBlock, 30, true), kKcsBlock},
         ChoiceHow::Clean,
         2,
         0,
         kKcsBlock.data},
        {"a clean KCS piece that disagrees with the longer clean copy: voted",
         {[] {
              // cut() keeps the clean mark, and byte 3 lies inside the 20 bytes kept, so the piece
              // contradicts the longer copy. The vote settles byte 3 two to one, and byte 30 by
              // the one copy that reaches it unmarked.
              TakeBlock b = cut(kKcsBlock, 20);
              b.data[3] ^= 1;
              return b;
          }(),
          kKcsBlock, spoiled(kKcsBlock, 30, true)},
         ChoiceHow::Vote,
         1,
         0,
         kKcsBlock.data},
        {"a clean KCS piece shorter than every other copy is voted",
         {[] {
              // The other copies are marked at bytes 30 and 2. The piece does not reach byte 30,
              // so the last copy alone decides it; byte 2 is decided by the other two.
              TakeBlock b = cut(kKcsBlock, 20);
              b.clean = true;
              return b;
          }(),
          spoiled(kKcsBlock, 30, true), spoiled(kKcsBlock, 2, true)},
         ChoiceHow::Vote,
         1,
         0,
         kKcsBlock.data},
        {"a broken copy in one take of three: junk",
         {none(), badChecksum, none()},
         ChoiceHow::LeftOut,
         1,
         0,
         {},
         false},
        {"a whole copy in one take of three is kept",
         {none(), none(), kStandardBlock},
         ChoiceHow::Checksum,
         2,
         0,
         kData,
         true},
        {"every byte of every copy marked bad: missing",
         {[] {
              // With every byte marked in both copies no position has a vote, so all 40 count as
              // disputed and no take is named.
              TakeBlock b = spoiled(kKcsBlock, 0, true);
              b.badByte.assign(b.data.size(), true);
              return b;
          }(),
          [] {
              TakeBlock b = kKcsBlock;
              b.clean = false;
              b.badByte.assign(b.data.size(), true);
              return b;
          }()},
         ChoiceHow::Missing,
         std::nullopt,
         40,
         {}},
        {"one byte, marked bad in both takes: noise, left out",
         {[] {
              TakeBlock b = cut(kKcsBlock, 1);
              b.badByte[0] = true;
              return b;
          }(),
          [] {
              // The two bytes differ as well, but being marked neither votes: 1 disputed byte.
              // Unlike the 40 unreadable bytes of the case before, a block this short is dropped
              // rather than reported missing.
              TakeBlock b = cut(kKcsBlock, 1);
              b.data[0] ^= 1;
              b.badByte[0] = true;
              return b;
          }()},
         ChoiceHow::LeftOut,
         0,
         1,
         {}},
    };
    // Each copy becomes a take of its own holding at most one block, so its index in the take is 0
    // or nullopt. Both lists must grow together, since a take's number is its place in each.
    for (const Case& c : cases) {
        std::vector<Take> held;
        AlignedBlock aligned;
        for (const TakeBlock& copy : c.copies) {
            held.push_back(take(copy.id ? std::vector<TakeBlock>{copy} : std::vector<TakeBlock>{}));
            aligned.inTake.push_back(copy.id ? std::optional<size_t>(0) : std::nullopt);
        }
        const BlockChoice choice = chooseBlock(held, aligned, preferenceOrder(held.size(), 0));
        EXPECT_EQ(choiceName(choice.how), std::string(choiceName(c.how))) << c.name;
        EXPECT_EQ(choice.fromTake, c.from) << c.name;
        EXPECT_EQ(choice.disputedBytes, c.disputed) << c.name;
        // An empty list means that the case names no data, not that the chosen data must be empty.
        if (!c.data.empty()) {
            EXPECT_EQ(choice.data, c.data) << c.name;
        }
        EXPECT_EQ(choice.checksumOk, c.checksumOk) << c.name;
    }
}

// The rest of a KCS block split in two the same way in two takes of five, clean, is left out when its
// bytes are the block's before it; a clean block of its own that those two alone hold stays.
TEST(BlockChoice, TheRestOfASplitBlockIsLeftOut) {
    const TakeBlock whole = kKcsBlock;
    // Bytes 25 to 39 of the block, 15 in all, which continue exactly where the cut copies below
    // end.
    TakeBlock rest = block(kKcs, std::vector<uint8_t>(whole.data.begin() + 25, whole.data.end()), 1.5);
    const TakeBlock other = block(kKcs, bytes(kKcs, 12, 99), 1.5);
    for (const auto& [second, how] :
         {std::pair{rest, ChoiceHow::LeftOut}, std::pair{other, ChoiceHow::Clean}}) {
        std::vector<Take> five =
            takes({{whole}, {whole}, {whole}, {cut(whole, 25), second}, {cut(whole, 25), second}});
        // Written by hand: the first block is in all five takes, the second only in the last two,
        // as their block 1.
        const std::vector<AlignedBlock> aligned = {{{0, 0, 0, 0, 0}},
                                                   {{std::nullopt, std::nullopt, std::nullopt, 1, 1}}};
        const std::vector<BlockChoice> choices = chooseBlocks(five, aligned, preferenceOrder(5, 0));
        ASSERT_EQ(choices.size(), 2u);
        EXPECT_EQ(choices[0].how, ChoiceHow::Clean);
        EXPECT_EQ(choices[0].data, whole.data);
        EXPECT_EQ(choiceName(choices[1].how), std::string(choiceName(how)));
    }
}

// A clean KCS copy alone at its length may be a piece: with the other copies shorter, the block is voted.
TEST(BlockChoice, ACleanCopyAloneAtItsLengthIsVoted) {
    std::vector<Take> three =
        takes({{cut(spoiled(kKcsBlock, 2, true), 30)}, {kKcsBlock}, {cut(kKcsBlock, 35)}});
    // cut() left the mark on, so it is taken off here to make the 40-byte copy the only clean one.
    three[2].blocks[0].clean = false;
    const BlockChoice choice = chooseBlock(three, {{0, 0, 0}}, preferenceOrder(3, 0));
    EXPECT_EQ(choice.how, ChoiceHow::Vote);
    // The lengths are 30, 40 and 35, yet the voted block has all 40 bytes; the last five come from
    // the second take alone.
    EXPECT_EQ(choice.data, kKcsBlock.data);
    EXPECT_EQ(choice.fromTake, 1u);
}

// A cut #10 block whose bytes give a checksum of 0 by chance is not whole; a minority copy whose checksum
// holds is kept only when it was ripped clean.
TEST(BlockChoice, AChecksumHoldsOnlyForABlockRippedToItsEnd) {
    TakeBlock cutShort = kStandardBlock;
    // This flag alone makes the difference, as the bytes still XOR to 0. The helper cut() shortens
    // the data but does not set it.
    cutShort.cut = true;
    EXPECT_FALSE(cutShort.checksumHolds());
    EXPECT_TRUE(kStandardBlock.checksumHolds());
    // 0xFF XOR 0xFF is 0, so two bytes of noise pass as a #10 block.
    TakeBlock noisy = block(kStandard, {0xFF, 0xFF}, 2.0, false);
    ASSERT_TRUE(noisy.checksumHolds());
    EXPECT_EQ(
        chooseBlock(takes({{noisy}, {}, {}}), {{0, std::nullopt, std::nullopt}}, preferenceOrder(3, 0)).how,
        ChoiceHow::LeftOut);
    // Same bytes and same takes as before, so only the clean mark can turn the result from left
    // out to kept.
    noisy.clean = true;
    EXPECT_EQ(
        chooseBlock(takes({{noisy}, {}, {}}), {{0, std::nullopt, std::nullopt}}, preferenceOrder(3, 0)).how,
        ChoiceHow::Checksum);
}

} // namespace
