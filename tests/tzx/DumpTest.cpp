// The two dumps of a block and the listing loop of the tape.

#include <gtest/gtest.h>

#include <memory>

#include "TapeTestSupport.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"

using namespace TZX_Blocks;
using tzx_test::Bytes;
using tzx_test::operator+;
using tzx_test::bytes;
using tzx_test::CoutCapture;

namespace {

// Set once where a block's header bytes begin, in the hex column and again in the character
// column; data bytes are marked by a reset instead.
const std::string kGreen = "\033[32;1m";
const std::string kReset = "\033[0m";

// digits is the offset just as it should be printed, in upper-case hex with at least four digits;
// the tag adds the # and the two spaces before the hex column.
std::string offsetTag(const char* digits) {
    return "\033[0;33m#" + std::string(digits) + kReset + "  ";
}

// A #10 block whose image is exactly `size` bytes, data bytes counting up from 0x20.
std::unique_ptr<Block10> standardOfSize(size_t size) {
    // Five bytes go to the ID, the two-byte pause and the two-byte data length. size has to be at
    // least 5, or the unsigned subtraction wraps round to a huge number.
    Bytes data(size - 5);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0x20 + i);
    return std::make_unique<Block10>(0x0102, data);
}

std::string hexCharDumpOf(const Block& block) {
    CoutCapture capture;
    block.hexCharDump();
    return capture.text();
}

// 1000 is 0x03E8, stored low byte first. The space after the last byte is part of the format.
TEST(HexDumpTest, OneLineWithASpaceAfterEveryByte) {
    Block20 block(1000);
    CoutCapture capture;
    block.hexDump();
    EXPECT_EQ(capture.text(), "20 E8 03 \n");
}

TEST(HexDumpTest, EmptyImageIsAnEmptyLine) {
    CoutCapture capture;
    // A default-constructed Block16 is expected to print one uncoloured description line in place
    // of hex digits.
    Block16 block;
    block.hexDump();
    EXPECT_EQ(capture.text(), "Block #16 - C64 ROM type data block [DEPRECATED]\n");
}

// Three bytes leave thirteen places open: 13 * 3 = 39 spaces in the hex column and 13 in the
// character column. The block ends inside its header, so the only reset after the offset is the
// closing one. 0x20 shows as itself, E8 and 03 as dots.
TEST(HexCharDumpTest, ShortBlockInsideItsHeader) {
    Block20 block(1000);
    EXPECT_EQ(hexCharDumpOf(block), offsetTag("0000") + kGreen + "20 E8 03 " + std::string(39, ' ') + "  " +
                                        kGreen + " .." + std::string(13, ' ') + kReset + "\n");
}

TEST(HexCharDumpTest, ResetBeforeEveryByteAfterTheHeader) {
    // #30: a header of two bytes (ID and length), then the text.
    Block30 block("Hi\x7F");
    // 0x7F is not printable and becomes a dot, as the length byte 03 does. Eleven open places give
    // 33 spaces.
    EXPECT_EQ(hexCharDumpOf(block), offsetTag("0000") + kGreen + "30 03 " + kReset + "48 " + kReset + "69 " +
                                        kReset + "7F " + std::string(33, ' ') + "  " + kGreen + "0." +
                                        kReset + "H" + kReset + "i" + kReset + "." + std::string(11, ' ') +
                                        kReset + "\n");
}

TEST(HexCharDumpTest, SixteenBytesAreOneLineSeventeenAreTwo) {
    std::string sixteen = hexCharDumpOf(*standardOfSize(16));
    EXPECT_EQ(std::count(sixteen.begin(), sixteen.end(), '\n'), 1);

    // Seventeen bytes are five of header and twelve of data, hence 0C 00 as the length. The second
    // line holds the last byte alone, padded by 15 * 3 = 45 spaces, and begins with a reset and
    // not with green, since the header ended on the line before.
    std::string seventeen = hexCharDumpOf(*standardOfSize(17));
    size_t secondLine = seventeen.find('\n') + 1;
    ASSERT_EQ(std::count(seventeen.begin(), seventeen.end(), '\n'), 2);
    // Byte 16 is data byte 11: 0x2B, '+'.
    EXPECT_EQ(seventeen.substr(secondLine), offsetTag("0010") + kReset + "2B " + std::string(45, ' ') + "  " +
                                                kReset + "+" + std::string(15, ' ') + kReset + "\n");
    // The first line: five green header bytes, then eleven data bytes each after a reset.
    std::string first = seventeen.substr(0, secondLine);
    std::string expected = offsetTag("0000") + kGreen + "10 02 01 0C 00 ";
    std::string chars = "  " + kGreen + ".....";
    for (int i = 0; i < 11; ++i) {
        // Room for two digits, the space and the terminating zero.
        char hexDigits[4];
        std::snprintf(hexDigits, sizeof hexDigits, "%02X ", 0x20 + i);
        expected += kReset + hexDigits;
        chars += kReset + std::string(1, static_cast<char>(0x20 + i));
    }
    EXPECT_EQ(first, expected + chars + kReset + "\n");
}

TEST(HexCharDumpTest, LineOffsetsOfALongBlock) {
    // 300 bytes fill 18 lines and leave 12 for a nineteenth, whose offset is 18 * 16 = 288, or
    // 0x0120.
    std::string dump = hexCharDumpOf(*standardOfSize(300));
    std::vector<std::string> offsets;
    const std::string tag = "\033[0;33m#";
    for (size_t at = dump.find(tag); at != std::string::npos; at = dump.find(tag, at + 1))
        offsets.push_back(dump.substr(at + tag.size(), 4));
    ASSERT_EQ(offsets.size(), 19u);
    EXPECT_EQ(offsets.front(), "0000");
    EXPECT_EQ(offsets[1], "0010");
    EXPECT_EQ(offsets[10], "00A0");
    EXPECT_EQ(offsets.back(), "0120");
}

TEST(HexCharDumpTest, OffsetsPastFourDigitsGrow) {
    // 0x10011 bytes put a single byte on the line at 0x10010. The reset right after the digits in
    // the searched text shows that the offset is neither cut to four digits nor padded further.
    std::string dump = hexCharDumpOf(*standardOfSize(0x10011));
    EXPECT_NE(dump.find("\033[0;33m#FFF0\033[0m"), std::string::npos);
    EXPECT_NE(dump.find("\033[0;33m#10000\033[0m"), std::string::npos);
    EXPECT_NE(dump.find("\033[0;33m#10010\033[0m"), std::string::npos);
}

TEST(ListingTest, EmptyTapePrintsNothing) {
    TZX_Class tape;
    CoutCapture capture;
    tape.printInfo();
    tape.printHexDump();
    tape.printHexCharDump();
    EXPECT_EQ(capture.text(), "");
}

// The index and description line comes first in all three modes; the two dump modes then add the
// dump, a line of sixteen dashes and an empty line after each block.
TEST(ListingTest, EveryModeIndexesDescribesAndDumps) {
    TZX_Class tape;
    tape.addBlock(new Block20(1000));
    tape.addBlock(new Block22());
    const std::string info0 =
        "\033[37;1m[0] \033[0m\033[34;1mBlock #20\033[0m - Pause (silence) or 'Stop the tape' "
        "command (1000ms)\n";
    const std::string info1 = "\033[37;1m[1] \033[0m\033[34;1mBlock #22\033[0m - Group end\n";
    {
        CoutCapture capture;
        tape.printInfo();
        EXPECT_EQ(capture.text(), info0 + info1);
    }
    {
        CoutCapture capture;
        tape.printHexDump();
        EXPECT_EQ(capture.text(),
                  info0 + "20 E8 03 \n----------------\n\n" + info1 + "22 \n----------------\n\n");
    }
    {
        CoutCapture capture;
        tape.printHexCharDump();
        // hexCharDumpOf opens a second capture while the outer one is alive, so captures have to
        // nest without losing the outer text.
        EXPECT_EQ(capture.text(), info0 + hexCharDumpOf(Block20(1000)) + "----------------\n\n" + info1 +
                                      hexCharDumpOf(Block22()) + "----------------\n\n");
    }
}

TEST(ListingTest, IndexIsDecimalAfterAHexDump) {
    TZX_Class tape;
    // Eleven blocks reach index 10, the first whose decimal and hex forms differ; a hex setting
    // left on the stream by an earlier dump would show there.
    for (int i = 0; i < 11; ++i)
        tape.addBlock(new Block22());
    CoutCapture capture;
    tape.printHexDump();
    EXPECT_NE(capture.text().find("\033[37;1m[10] \033[0m"), std::string::npos);
    EXPECT_EQ(capture.text().find("[A]"), std::string::npos);
}

// A #4B data block shows its load addresses only right after a #4B binary header.
TEST(ListingTest, AddressesOnlyAfterABinaryHeader) {
    auto kcs = [](const Bytes& data) { return new Block4B(1000, 729, 7936, 1458, 729, 0x24, 0x54, data); };
    // Three addresses and one byte of content. The same data serves as the block listed last and,
    // in one case, as the data block before it.
    const Bytes addresses = bytes({0x00, 0x80, 0xFF, 0x98, 0x00, 0x80, 0xC9});
    struct Case {
        const char* name;
        // Fills the tape ahead of the block under test, which is added last.
        std::function<void(TZX_Class&)> before;
        bool showsAddresses;
    };
    const Case cases[] = {
        {"first block", [](TZX_Class&) {}, false},
        {"after a binary header", [&](TZX_Class& t) { t.addBlock(kcs(Bytes(10, 0xD0) + Bytes(6, 'A'))); },
         true},
        {"after a BASIC header", [&](TZX_Class& t) { t.addBlock(kcs(Bytes(10, 0xD3) + Bytes(6, 'A'))); },
         false},
        {"after a data block", [&](TZX_Class& t) { t.addBlock(kcs(addresses)); }, false},
        {"after another kind", [](TZX_Class& t) { t.addBlock(new Block20(0)); }, false},
        {"after a binary header then a glue block",
         [&](TZX_Class& t) {
             t.addBlock(kcs(Bytes(10, 0xD0) + Bytes(6, 'A')));
             // The header must be the direct predecessor; one block in between ends its effect.
             t.addBlock(new Block5A());
         },
         false},
        {"after a plain copy of a binary header",
         [&](TZX_Class& t) {
             std::unique_ptr<Block4B> header(kcs(Bytes(10, 0xD0) + Bytes(6, 'A')));
             // Copying into the base type drops the Block4B part, so the type of the previous
             // object counts and not its bytes alone. The original is destroyed when the lambda
             // ends, before the listing.
             t.addBlock(new Block(*header));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZX_Class tape;
        c.before(tape);
        tape.addBlock(kcs(addresses));
        CoutCapture capture;
        tape.printInfo();
        // Matches the complete address text with its line end, so addresses with other values
        // would not count as shown.
        bool shows = capture.text().find("MSX DATA Block [Begin: 0x8000 End: 0x98ff Start: 0x8000]\n") !=
                     std::string::npos;
        EXPECT_EQ(shows, c.showsAddresses);
    }

    // A header after a binary header still shows its name, never addresses.
    TZX_Class tape;
    tape.addBlock(kcs(Bytes(10, 0xD0) + Bytes(6, 'A')));
    // The different name proves that the text found below belongs to the second header.
    tape.addBlock(kcs(Bytes(10, 0xD0) + Bytes(6, 'B')));
    CoutCapture capture;
    tape.printInfo();
    EXPECT_NE(
        capture.text().find("[1] \033[0m\033[34;1mBlock #4b\033[0m - Kansas City Standard - DataLen: 16 "
                            "bytes\n\t\tMSX BINARY Header\n\t\tFound:BBBBBB\n\t\tPause 1000ms\n"),
        std::string::npos);
    EXPECT_EQ(capture.text().find("Begin"), std::string::npos);
}

TEST(ListingTest, DumpsLeaveTheFillCharacterAlone) {
    CoutCapture capture;
    Block20(1).hexDump();
    Block20(1).hexCharDump();
    // std::dec puts the number base back, leaving only the fill to be tested: a leftover '0' fill
    // would print 005.
    std::cout << std::dec << std::setw(3) << 5;
    EXPECT_EQ(capture.text().substr(capture.text().size() - 3), "  5");
}

} // namespace
