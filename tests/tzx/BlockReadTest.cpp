// Blocks built from a stream positioned after their ID byte: how much of the input each kind consumes
// and what its image holds.

#include <gtest/gtest.h>

#include <sstream>

#include "TapeTestSupport.h"
#include "tzx/BlockReader.h"
#include "tzx/Blocks.h"

using namespace TZX_Blocks;
using tzx_test::Bytes;
using tzx_test::operator+;
using tzx_test::bytes;
using tzx_test::textBytes;

namespace {

constexpr uint8_t kNextId = 0x99;

struct ReadCase {
    uint8_t id;
    const char* name;
    Bytes body; // what the file holds after the ID byte, up to the next block
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadKindTest : public ::testing::TestWithParam<ReadCase> {};

// Each kind takes exactly its body from the input, and its image is the ID byte and that body.
TEST_P(ReadKindTest, ConsumesExactlyItsBody) {
    const ReadCase& c = GetParam();
    Bytes input = c.body + bytes({kNextId});
    std::istringstream in(std::string(input.begin(), input.end()));
    uint8_t id = c.id;
    std::unique_ptr<Block> block = readBlock(id, in);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(tzx_test::hex(tzx_test::imageOf(*block)), tzx_test::hex(bytes({id}) + c.body));
    EXPECT_EQ(block->getId(), id);
    EXPECT_EQ(block->getHeaderLength(), kindOf(id).headerLength);
    EXPECT_EQ(in.get(), kNextId);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ReadKindTest,
    ::testing::Values(
        ReadCase{0x10, "10", bytes({0xE8, 0x03, 0x03, 0x00, 1, 2, 3})},
        ReadCase{0x11, "11", bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 8, 0xE8, 3, 2, 0, 0, 0xAA, 0xBB})},
        ReadCase{0x12, "12", bytes({0x78, 0x08, 0x7F, 0x1F})},
        ReadCase{0x13, "13", bytes({2, 0xF4, 0x01, 0x58, 0x02})},
        ReadCase{0x14, "14", bytes({1, 0, 2, 0, 8, 0, 0, 1, 0, 0, 0x42})},
        ReadCase{0x15, "15", bytes({0x4F, 0, 0, 0, 8, 3, 0, 0, 0xAA, 0x55, 0xF0})},
        ReadCase{0x16, "16", bytes({3, 0, 0, 0, 1, 2, 3})}, ReadCase{0x17, "17", bytes({2, 0, 0, 0, 1, 2})},
        ReadCase{0x18, "18", bytes({6, 0, 0, 0, 0xE8, 0x03, 0x44, 0xAC, 0, 0})},
        ReadCase{0x19, "19", bytes({3, 0, 0, 0, 0, 0, 7})}, ReadCase{0x20, "20", bytes({0xC4, 0x09})},
        ReadCase{0x21, "21", bytes({2}) + textBytes("AB")}, ReadCase{0x22, "22", bytes({})},
        ReadCase{0x23, "23", bytes({0xFE, 0xFF})}, ReadCase{0x24, "24", bytes({3, 0})},
        ReadCase{0x25, "25", bytes({})}, ReadCase{0x26, "26", bytes({2, 0, 1, 0, 2, 0})},
        ReadCase{0x27, "27", bytes({})}, ReadCase{0x28, "28", bytes({5, 0, 1, 1, 0, 1, 'x'})},
        ReadCase{0x2A, "2A", bytes({0, 0, 0, 0})}, ReadCase{0x2B, "2B", bytes({1, 0, 0, 0, 1})},
        ReadCase{0x30, "30", bytes({2}) + textBytes("Hi")},
        ReadCase{0x31, "31", bytes({5, 2}) + textBytes("Hi")},
        ReadCase{0x32, "32", bytes({5, 0, 1, 0x00, 2}) + textBytes("Go")},
        ReadCase{0x33, "33", bytes({1, 0, 0x1A, 3})}, ReadCase{0x34, "34", bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        ReadCase{0x35, "35", textBytes("KEY             ") + bytes({2, 0, 0, 0}) + textBytes("vv")},
        ReadCase{0x40, "40", bytes({0, 2, 0, 0, 0xAB, 0xCD})},
        ReadCase{0x4B, "4B",
                 bytes({13, 0, 0, 0, 0xE8, 3, 0xD9, 2, 0, 0x1F, 0xB2, 5, 0xD9, 2, 0x24, 0x54, 0x77})},
        ReadCase{0x5A, "5A", textBytes("XTape!") + bytes({0x1A, 1, 20})},
        // Stored as read, whatever the values say.
        ReadCase{0x2A, "2A other length", bytes({9, 0, 0, 0})},
        ReadCase{0x2B, "2B other level", bytes({7, 0, 0, 0, 2})},
        ReadCase{0x5A, "5A other bytes", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})}),
    [](const auto& info) {
        std::string name;
        for (char ch : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return "Id" + name;
    });

std::unique_ptr<Block> readFrom(uint8_t id, const Bytes& body) {
    std::istringstream in(std::string(body.begin(), body.end()));
    return readBlock(id, in);
}

TEST(ReadBlockTest, UnknownIdConsumesNothing) {
    std::istringstream in("\x20\x00\x00");
    EXPECT_EQ(readBlock(0x5B, in), nullptr);
    EXPECT_EQ(in.get(), 0x20);
}

TEST(ReadBlockTest, BodyPastTheEndOfInputIsPaddedWithFF) {
    std::unique_ptr<Block> block = readFrom(0x10, bytes({0xE8, 0x03, 100, 0}) + Bytes(10, 0x11));
    ASSERT_EQ(block->getSize(), 105u);
    Bytes image = tzx_test::imageOf(*block);
    EXPECT_EQ(Bytes(image.begin() + 5, image.begin() + 15), Bytes(10, 0x11));
    EXPECT_EQ(Bytes(image.begin() + 15, image.end()), Bytes(90, 0xFF));
}

TEST(ReadBlockTest, FixedPartPastTheEndOfInputIsPaddedWithFF) {
    // Only the pause is there: the length reads as 0xFFFF and every data byte as 0xFF.
    std::unique_ptr<Block> block = readFrom(0x10, bytes({0xE8, 0x03}));
    ASSERT_EQ(block->getSize(), 5u + 0xFFFF);
    Bytes image = tzx_test::imageOf(*block);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 5), bytes({0x10, 0xE8, 0x03, 0xFF, 0xFF}));
    EXPECT_EQ(std::count(image.begin() + 5, image.end(), 0xFF), 0xFFFF);
}

// A length of 8 or 16 bits can announce at most 128 KiB (#26: 65535 offsets of two bytes): a block cut
// after such a length is padded to its full announced size, however little of it the file holds.
TEST(ReadBlockTest, EveryLengthOfAtMostSixteenBitsIsPaddedInFull) {
    struct Case {
        uint8_t id;
        Bytes fixedPart;
        uint64_t imageSize;
    };
    const Case cases[] = {
        {0x26, bytes({0xFF, 0xFF}), 3 + 2 * 0xFFFFu},
        {0x28, bytes({0xFF, 0xFF}), 3 + 0xFFFFu},
        {0x13, bytes({0xFF}), 2 + 2 * 0xFFu},
        {0x33, bytes({0xFF}), 2 + 3 * 0xFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        std::unique_ptr<Block> block = readFrom(c.id, c.fixedPart);
        ASSERT_EQ(block->getSize(), c.imageSize);
        Bytes image = tzx_test::imageOf(*block);
        EXPECT_EQ(static_cast<uint64_t>(std::count(image.begin() + 1, image.end(), 0xFF)), c.imageSize - 1);
    }
}

TEST(ReadBlockTest, HugeLengthPastTheEndPadsOnlyALimitedAmount) {
    // A damaged 32-bit length announces 4 GiB; the block keeps the bytes the file has and a bounded
    // tail of 0xFF instead of claiming the whole amount.
    std::unique_ptr<Block> block = readFrom(0x4B, bytes({0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3}));
    EXPECT_EQ(block->getSize(), 5u + 3u + 0x10000u);
    Bytes image = tzx_test::imageOf(*block);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), bytes({0x4B, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3}));
    EXPECT_EQ(image.back(), 0xFF);
}

TEST(ReadBlockTest, LargeBodyPresentInTheInputIsReadWhole) {
    Bytes data(200000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    uint32_t length = static_cast<uint32_t>(data.size());
    std::unique_ptr<Block> block =
        readFrom(0x15, bytes({0x4F, 0, 0, 0, 8, static_cast<int>(length & 0xFF),
                              static_cast<int>((length >> 8) & 0xFF), static_cast<int>(length >> 16)}) +
                           data);
    Bytes image = tzx_test::imageOf(*block);
    ASSERT_EQ(image.size(), 9u + data.size());
    EXPECT_EQ(Bytes(image.begin() + 9, image.end()), data);
}

} // namespace
