// Images of blocks built from parameters, the pause operations and block copies.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "TapeTestSupport.h"
#include "tzx/Blocks.h"

using namespace TZX_Blocks;
using tzx_test::Bytes;
using tzx_test::operator+;
using tzx_test::bytes;
using tzx_test::imageOf;
using tzx_test::textBytes;

namespace {

// One expected image: make builds the block, image holds its bytes with the id first, and name
// becomes part of the test name.
struct ImageCase {
    const char* name;
    // A factory instead of a finished block, because gtest copies its parameters and a unique_ptr
    // cannot be copied.
    std::function<std::unique_ptr<Block>()> make;
    Bytes image;
    // Counts the bytes in front of the data, id included: 5 for Block10, which has the id, two
    // pause bytes and two length bytes.
    uint8_t headerLength;
};

// gtest finds this by argument-dependent lookup and prints the case name where it would otherwise
// dump the raw bytes of the struct.
void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.name;
}

// The instantiations put their prefix before this name, so the plain TESTs below that also use it
// form a suite of their own.
class ParameterImageTest : public ::testing::TestWithParam<ImageCase> {};

// Checks the whole image, then the id and the header length separately: the image alone does not
// show where the block believes its data starts.
TEST_P(ParameterImageTest, ComposesTheOnFileBytes) {
    const ImageCase& c = GetParam();
    std::unique_ptr<Block> block = c.make();
    EXPECT_EQ(tzx_test::hex(imageOf(*block)), tzx_test::hex(c.image));
    EXPECT_EQ(block->getId(), c.image[0]);
    EXPECT_EQ(block->getHeaderLength(), c.headerLength);
}

// Some cases pass a count below 3 (2 for Block11, 1 for Block14), which shows that the count
// decides how much is taken and not the size of the array.
const uint8_t kThreeBytes[] = {0x00, 0x01, 0x02};
// Block13CountModulo256 passes a count of 257 with this array. The count byte can hold only 257 -
// 256 = 1, and just the first pulse, 500 = 0x01F4, may follow it; reading 257 pulses would run
// past the end.
const uint16_t kThreePulses[] = {500, 600, 700};

// The parentheses matter: Bytes{16, 0xD0} would be two bytes instead of sixteen.
Bytes block4BData() {
    return Bytes(16, 0xD0);
}

// Words are stored low byte first, so 1000 = 0x03E8 appears as E8 03. The length of Block4B also
// counts the 12 parameter bytes behind it: 12 + 16 data bytes = 28 = 0x1C, and 12 when there is no
// data. The lambda at the end names the tests, so each name must be unique within the suite and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    DataBlocks, ParameterImageTest,
    ::testing::Values(
        ImageCase{"Block10", [] { return std::make_unique<Block10>(1000, kThreeBytes, 3); },
                  bytes({0x10, 0xE8, 0x03, 0x03, 0x00, 0x00, 0x01, 0x02}), 5},
        ImageCase{"Block10Vector", [] { return std::make_unique<Block10>(0, Bytes{0xFF}); },
                  bytes({0x10, 0, 0, 1, 0, 0xFF}), 5},
        ImageCase{"Block11",
                  [] {
                      // The length field here is three bytes wide (02 00 00), and the header adds
                      // up to 1 + 6 * 2 + 1 + 2 + 3 = 19.
                      return std::make_unique<Block11>(2168, 667, 735, 855, 1710, 3223, 8, 1000, kThreeBytes,
                                                       2);
                  },
                  bytes({0x11, 0x78, 0x08, 0x9B, 0x02, 0xDF, 0x02, 0x57, 0x03, 0xAE, 0x06,
                         0x97, 0x0C, 0x08, 0xE8, 0x03, 0x02, 0x00, 0x00, 0x00, 0x01}),
                  19},
        ImageCase{"Block12", [] { return std::make_unique<Block12>(2168, 8063); },
                  bytes({0x12, 0x78, 0x08, 0x7F, 0x1F}), 5},
        ImageCase{"Block13", [] { return std::make_unique<Block13>(3, kThreePulses); },
                  bytes({0x13, 0x03, 0xF4, 0x01, 0x58, 0x02, 0xBC, 0x02}), 2},
        ImageCase{"Block13CountModulo256", [] { return std::make_unique<Block13>(257, kThreePulses); },
                  bytes({0x13, 0x01, 0xF4, 0x01}), 2},
        ImageCase{"Block13Vector", [] { return std::make_unique<Block13>(std::vector<uint16_t>{}); },
                  bytes({0x13, 0x00}), 2},
        ImageCase{"Block14", [] { return std::make_unique<Block14>(855, 1710, 7, 500, kThreeBytes, 1); },
                  bytes({0x14, 0x57, 0x03, 0xAE, 0x06, 0x07, 0xF4, 0x01, 0x01, 0x00, 0x00, 0x00}), 11},
        ImageCase{"Block15", [] { return std::make_unique<Block15>(79, 0, 5, kThreeBytes, 3); },
                  bytes({0x15, 0x4F, 0x00, 0x00, 0x00, 0x05, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02}), 9},
        ImageCase{"Block20", [] { return std::make_unique<Block20>(2500); }, bytes({0x20, 0xC4, 0x09}), 3},
        ImageCase{"Block20Stop", [] { return std::make_unique<Block20>(0); }, bytes({0x20, 0x00, 0x00}), 3},
        ImageCase{
            "Block4B",
            [] { return std::make_unique<Block4B>(1000, 729, 7936, 1458, 729, 0x24, 0x54, block4BData()); },
            bytes({0x4B, 0x1C, 0x00, 0x00, 0x00, 0xE8, 0x03, 0xD9, 0x02, 0x00, 0x1F, 0xB2, 0x05, 0xD9, 0x02,
                   0x24, 0x54}) +
                block4BData(),
            17},
        ImageCase{"Block4BEmpty", [] { return std::make_unique<Block4B>(0, 1, 2, 3, 4, 5, 6, nullptr, 0); },
                  bytes({0x4B, 12, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 6}), 17}),
    [](const auto& info) { return std::string(info.param.name); });

// The negative value shows the two's complement form: -1 is stored as FF FF.
const int16_t kOffsets[] = {-1, 2};
// Shared by Block28 and Block32; the two lengths differ so that a mixed-up length byte shows.
const std::string kTexts[] = {"Game", "ok"};
const uint8_t kTextIds[] = {0x00, 0xFF};
// Parallel arrays: Block33 writes them interleaved, entry by entry, as 00 1A 03 and then 01 02 00.
const uint8_t kTypes[] = {0x00, 0x01};
const uint8_t kIds[] = {0x1A, 0x02};
const uint8_t kInfos[] = {0x03, 0x00};

// The length words of Block28 and Block32 include the count byte. For Block28 that is 1 + (2 + 1 +
// 4) + (2 + 1 + 2) = 13 = 0x0D, for Block32 1 + (1 + 1 + 4) + (1 + 1 + 2) = 11 = 0x0B. The key of
// Block35 fills exactly 16 bytes: a short one is padded with spaces, a long one is cut after "P".
INSTANTIATE_TEST_SUITE_P(
    ControlAndInfoBlocks, ParameterImageTest,
    ::testing::
        Values(
            ImageCase{"Block21", [] { return std::make_unique<Block21>("Side A"); },
                      bytes({0x21, 6}) + textBytes("Side A"), 2},
            ImageCase{"Block22", [] { return std::make_unique<Block22>(); }, bytes({0x22}), 1},
            ImageCase{"Block23", [] { return std::make_unique<Block23>(-2); }, bytes({0x23, 0xFE, 0xFF}), 3},
            ImageCase{"Block24", [] { return std::make_unique<Block24>(300); }, bytes({0x24, 0x2C, 0x01}), 3},
            ImageCase{"Block25", [] { return std::make_unique<Block25>(); }, bytes({0x25}), 1},
            ImageCase{"Block26",
                      [] {
                          // This overload takes offsets already in file order, and its count is in
                          // offsets, not bytes: 2 stands for four bytes. FE FF is -2, so the image
                          // equals that of the vector case.
                          const uint8_t offsetBytes[] = {0x01, 0x00, 0xFE, 0xFF};
                          return std::make_unique<Block26>(2, offsetBytes);
                      },
                      bytes({0x26, 0x02, 0x00, 0x01, 0x00, 0xFE, 0xFF}), 3},
            ImageCase{"Block26Vector",
                      [] {
                          return std::make_unique<Block26>(std::vector<int16_t>{1, -2});
                      },
                      bytes({0x26, 0x02, 0x00, 0x01, 0x00, 0xFE, 0xFF}), 3},
            ImageCase{"Block27", [] { return std::make_unique<Block27>(); }, bytes({0x27}), 1},
            ImageCase{"Block28", [] { return std::make_unique<Block28>(2, kOffsets, kTexts); },
                      bytes({0x28, 0x0D, 0x00, 0x02, 0xFF, 0xFF, 0x04}) + textBytes("Game") +
                          bytes({0x02, 0x00, 0x02}) + textBytes("ok"),
                      4},
            ImageCase{"Block28Empty", [] { return std::make_unique<Block28>(0, nullptr, nullptr); },
                      bytes({0x28, 0x01, 0x00, 0x00}), 4},
            ImageCase{"Block2A", [] { return std::make_unique<Block2A>(); }, bytes({0x2A, 0, 0, 0, 0}), 5},
            ImageCase{"Block2B", [] { return std::make_unique<Block2B>(); }, bytes({0x2B, 1, 0, 0, 0, 0}), 5},
            ImageCase{"Block30", [] { return std::make_unique<Block30>("Hi"); },
                      bytes({0x30, 0x02, 0x48, 0x69}), 2},
            ImageCase{"Block31", [] { return std::make_unique<Block31>(5, "Hi"); },
                      bytes({0x31, 0x05, 0x02, 0x48, 0x69}), 3},
            ImageCase{"Block32", [] { return std::make_unique<Block32>(2, kTextIds, kTexts); },
                      bytes({0x32, 0x0B, 0x00, 0x02, 0x00, 0x04}) + textBytes("Game") + bytes({0xFF, 0x02}) +
                          textBytes("ok"),
                      4},
            ImageCase{
                "Block32Pairs",
                [] {
                    // The vector type is spelled out because make_unique cannot deduce an argument
                    // from a bare brace list.
                    return std::make_unique<Block32>(
                        std::vector<std::pair<uint8_t, std::string>>{{0x00, "Game"}, {0xFF, "ok"}});
                },
                bytes({0x32, 0x0B, 0x00, 0x02, 0x00, 0x04}) + textBytes("Game") + bytes({0xFF, 0x02}) +
                    textBytes("ok"),
                4},
            ImageCase{"Block33", [] { return std::make_unique<Block33>(2, kTypes, kIds, kInfos); },
                      bytes({0x33, 0x02, 0x00, 0x1A, 0x03, 0x01, 0x02, 0x00}), 2},
            ImageCase{"Block35", [] { return std::make_unique<Block35>("MSXLOAD", "CLOAD + RUN"); },
                      bytes({0x35}) + textBytes("MSXLOAD         ") + bytes({0x0B, 0, 0, 0}) +
                          textBytes("CLOAD + RUN"),
                      21},
            ImageCase{"Block35LongKey", [] { return std::make_unique<Block35>("ABCDEFGHIJKLMNOPQRST", ""); },
                      bytes({0x35}) + textBytes("ABCDEFGHIJKLMNOP") + bytes({0, 0, 0, 0}), 21},
            ImageCase{"Block35ShortKey", [] { return std::make_unique<Block35>("KEY", "v"); },
                      bytes({0x35}) + textBytes("KEY             ") + bytes({1, 0, 0, 0}) + textBytes("v"),
                      21},
            ImageCase{"Block5A", [] { return std::make_unique<Block5A>(); },
                      bytes({0x5A, 0x58, 0x54, 0x61, 0x70, 0x65, 0x21, 0x1A, 0x01, 0x15}), 10}),
    [](const auto& info) { return std::string(info.param.name); });

// 70000 = 0x011170 needs the third length byte; with two, the field would read 0x1170 = 4464.
TEST(ParameterImageTest, Block15StoresA24BitLength) {
    Bytes samples(70000, 0xAA);
    Block15 block(79, 0, 8, samples);
    Bytes image = imageOf(block);
    // ASSERT, since the next line reads bytes 6 to 8 and must not run on a shorter image.
    ASSERT_EQ(image.size(), 9u + 70000u);
    EXPECT_EQ(Bytes(image.begin() + 6, image.begin() + 9), bytes({0x70, 0x11, 0x01}));
}

// 1 id byte + 16 key bytes + 4 length bytes + 11 characters of text = 32.
TEST(ParameterImageTest, Block35IsThirtyTwoBytesForTheMsxLoadCommand) {
    Block35 block("MSXLOAD", "CLOAD + RUN");
    EXPECT_EQ(block.getSize(), 32u);
}

// Constructing one of these kinds prints a message and leaves a block that knows its id but has
// size 0.
TEST(UnbuildableKindsTest, SayTheyCannotBeBuiltAndHoldNoImage) {
    struct Case {
        std::function<std::unique_ptr<Block>()> make;
        const char* message;
        uint8_t id;
    };
    const Case cases[] = {
        {[] { return std::make_unique<Block16>(); }, "Block #16 - C64 ROM type data block [DEPRECATED]",
         0x16},
        {[] { return std::make_unique<Block17>(); }, "Block #17 - C64 Turbo Tape Data Block [DEPRECATED]",
         0x17},
        {[] { return std::make_unique<Block18>(); },
         "Block #18 - CSW recording block [CONSTRUCTOR NOT YET IMPLEMENTED]", 0x18},
        {[] { return std::make_unique<Block19>(); },
         "Block #19 - Generalized data block [CONSTRUCTOR NOT YET IMPLEMENTED]", 0x19},
        {[] { return std::make_unique<Block34>(); }, "Block #34 - Emulation info Block [DEPRECATED]", 0x34},
        {[] { return std::make_unique<Block40>(); }, "Block #40 - Snapshot block [DEPRECATED]", 0x40},
    };
    for (const Case& c : cases) {
        // Has to exist before make() runs, as the constructor does the printing. A new one in each
        // pass keeps the text to a single message.
        tzx_test::CoutCapture capture;
        std::unique_ptr<Block> block = c.make();
        EXPECT_EQ(capture.text(), c.message);
        EXPECT_EQ(block->getId(), c.id);
        EXPECT_EQ(block->getSize(), 0u);
    }
    // Without an image the pause reads as 0 and setting it changes nothing.
    tzx_test::CoutCapture capture;
    // This constructor prints as well, so the capture comes first.
    Block18 csw;
    csw.setPause(100);
    EXPECT_EQ(csw.getPause(), 0u);
    EXPECT_EQ(csw.getSize(), 0u);
}

// Takes every kind in the table through the same steps: 1000 at construction, 3500 after adding
// 2500, then 300 by setPause.
TEST(PauseTest, OperationsWorkOnThePauseFieldOfEachKind) {
    struct Case {
        std::function<std::unique_ptr<BlockWithPause>()> make;
        // Counted from the id byte at 0. For Block11 it is 1 + 6 words + 1 byte = 14, for Block4B
        // 1 + 4 length bytes = 5.
        int pauseOffset;
    };
    const Case cases[] = {
        {[] { return std::make_unique<Block10>(1000, kThreeBytes, 3); }, 1},
        {[] { return std::make_unique<Block11>(1, 2, 3, 4, 5, 6, 7, 1000, kThreeBytes, 3); }, 14},
        {[] { return std::make_unique<Block14>(1, 2, 3, 1000, kThreeBytes, 3); }, 6},
        {[] { return std::make_unique<Block15>(79, 1000, 8, kThreeBytes, 3); }, 3},
        {[] { return std::make_unique<Block20>(1000); }, 1},
        {[] { return std::make_unique<Block4B>(1000, 1, 2, 3, 4, 5, 6, kThreeBytes, 3); }, 5},
    };
    for (const Case& c : cases) {
        std::unique_ptr<BlockWithPause> block = c.make();
        // The cast makes a failure show the id as a number; a uint8_t would be printed as a
        // character.
        SCOPED_TRACE(static_cast<int>(block->getId()));
        EXPECT_EQ(block->getPauseOffset(), c.pauseOffset);
        EXPECT_EQ(block->getPause(), 1000u);
        // Taken while the pause is still 1000. Comparing whole images later also catches a write
        // that lands outside the pause field.
        Bytes before = imageOf(*block);
        block->addPause(2500);
        EXPECT_EQ(block->getPause(), 3500u);
        block->setPause(300);
        Bytes after = imageOf(*block);
        Bytes expected = before;
        // 300 = 0x012C, low byte first.
        expected[c.pauseOffset] = 0x2C;
        expected[c.pauseOffset + 1] = 0x01;
        EXPECT_EQ(after, expected);
    }
}

TEST(PauseTest, SumPastSixteenBitsIsTheLongestPause) {
    // 65000 + 536 would wrap to 0, the stop-the-tape command.
    Block20 block(65000);
    // The largest sum that still fits: 65000 + 535 = 65535, reached without clipping.
    block.addPause(535);
    EXPECT_EQ(block.getPause(), 65535u);
    // From the limit itself, one more millisecond must leave the value where it is.
    block.addPause(1);
    EXPECT_EQ(block.getPause(), 65535u);
    // The same limit on a block with data, passed in one step: the sum would be 65536.
    Block10 data(65000, kThreeBytes, 3);
    data.addPause(536);
    EXPECT_EQ(data.getPause(), 65535u);
}

// The parameters are all different small numbers, so a pause written over a neighbouring field
// changes that byte. The loop names each such byte by its index.
TEST(PauseTest, Block11SetPauseTouchesOnlyItsTwoBytes) {
    Block11 block(1, 2, 3, 4, 5, 6, 7, 8, kThreeBytes, 3);
    Bytes before = imageOf(block);
    block.setPause(300);
    Bytes after = imageOf(block);
    for (size_t i = 0; i < before.size(); ++i)
        if (i != 14 && i != 15) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    EXPECT_EQ(after[14], 0x2C);
    EXPECT_EQ(after[15], 0x01);
}

// Copying into a Block by value keeps only the base part of the Block4B. The source is then
// changed and destroyed, so a copy that shared its image would show the new pause or read freed
// memory.
TEST(BlockCopyTest, CopyIsAPlainBlockWithItsOwnImage) {
    auto source = std::make_unique<Block4B>(1000, 729, 7936, 1458, 729, 0x24, 0x54, block4BData());
    Block copy(*source);
    // Saved before setPause, since the copy must match the source as it was when copied.
    Bytes image = imageOf(*source);
    source->setPause(1);
    source.reset();
    EXPECT_EQ(imageOf(copy), image);
    EXPECT_EQ(copy.getId(), 0x4B);
    EXPECT_EQ(copy.getData()[0], 0x4B);
    // The text comes from the plain Block: just the id in lowercase hex between terminal colour
    // codes.
    EXPECT_EQ(copy.getInfo(), "\033[34;1mBlock #4b\033[0m");
}

// Guards the kind table: a length field that reached past the fixed part would be read from bytes
// that belong to the data.
TEST(BlockKindsTest, LengthFieldsLieInsideTheFixedPart) {
    for (const BlockKind& kind : kBlockKinds) {
        SCOPED_TRACE(static_cast<int>(kind.id));
        // Compares addresses, not contents, so an id entered twice fails for one of its two
        // entries.
        EXPECT_EQ(findKind(kind.id), &kind);
        EXPECT_LE(kind.lengthOffset + kind.lengthWidth, kind.fixedLength);
    }
    // Ids next to known ones, 0x5B after 0x5A and 0x29 between 0x28 and 0x2A, must give null and
    // not a neighbour's entry.
    EXPECT_EQ(findKind(0x5B), nullptr);
    EXPECT_EQ(findKind(0x29), nullptr);
}

} // namespace
