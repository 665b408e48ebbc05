// One-line descriptions of every kind, the MSX questions of #4B, and descriptions of damaged blocks.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "TapeTestSupport.h"
#include "tzx/BlockReader.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"

using namespace TZX_Blocks;
using tzx_test::Bytes;
using tzx_test::operator+;
using tzx_test::bytes;
using tzx_test::textBytes;

namespace {

// Builds the coloured start that the descriptions share. The ID is passed as text and compared
// exactly, so its letters must be lower case as the blocks print them: "2a" and not "2A".
std::string prefix(const char* id) {
    return std::string("\033[34;1mBlock #") + id + "\033[0m";
}

// A block read from its on-file bytes (ID first).
std::unique_ptr<Block> fromImage(const Bytes& image) {
    // The reader expects a stream positioned after the ID, so the first byte is left out here and
    // handed over separately below. An image needs at least one byte, because both begin() + 1 and
    // image[0] rely on it.
    std::istringstream in(std::string(image.begin() + 1, image.end()));
    return readBlock(image[0], in);
}

// image is the complete block with its ID, and info the exact text expected, escape codes
// included. The name also becomes part of the test name, so it has to be unique within its list
// and made of letters and digits.
struct InfoCase {
    const char* name;
    Bytes image;
    std::string info;
};

// GoogleTest finds this through argument-dependent lookup and shows the name for a parameter;
// without it a failure would print the raw contents of the structure.
void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.name;
}

// Instantiated twice, once with well-formed blocks and once with damaged ones, so both lists go
// through the same checks.
class DescriptionTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(DescriptionTest, DescribesTheBlock) {
    const InfoCase& c = GetParam();
    std::unique_ptr<Block> block = fromImage(c.image);
    ASSERT_NE(block, nullptr);
    // Catches slips in the case table before the text is compared. An image whose length field
    // exceeds its data would be padded with 0xFF, making the block longer than the listed bytes.
    // Standard19Bytes gives 1 + 2 + 2 + 19 = 24 on both sides.
    ASSERT_EQ(block->getSize(), c.image.size()) << "the case's image is inconsistent";
    EXPECT_EQ(block->getInfo(), c.info);
}

const Bytes kHeaderMarks = Bytes(10, 0xD0);

// Length fields are counted by hand and must change with the data. ArchiveEveryLabel holds one
// count byte, ten texts of three bytes and one empty text of two bytes: 1 + 30 + 2 = 33. A #4B
// length includes twelve parameter bytes, which the shown DataLen leaves out: 28 gives 16 and 18
// gives 6. Numbers are little-endian, so the pause D0 07 is 0x07D0, 2000 ms. Text bytes are shown
// unchanged, even 0x1B and 0x00, which is why the expected string adds its zero byte through a
// counted constructor.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, DescriptionTest,
    ::testing::Values(
        InfoCase{"Standard19Bytes", bytes({0x10, 0xE8, 0x03, 19, 0}) + Bytes(19, 0),
                 prefix("10") + " - Standard speed data block - DataLen: 19 bytes"},
        InfoCase{"Turbo", bytes({0x11, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 8, 0, 0, 2, 0, 0, 7, 7}),
                 prefix("11") + " - Turbo speed data block - DataLen: 2 bytes"},
        InfoCase{"PureTone", bytes({0x12, 1, 2, 3, 4}), prefix("12") + " - Pure tone"},
        InfoCase{"Pulses", bytes({0x13, 1, 2, 3}), prefix("13") + " - Sequence of pulses of various lengths"},
        InfoCase{"PureData", bytes({0x14, 1, 0, 2, 0, 8, 0, 0, 0, 0, 0}),
                 prefix("14") + " - Pure data block"},
        InfoCase{"Direct", bytes({0x15, 0x4F, 0, 0xE8, 3, 8, 3, 0, 0, 1, 2, 3}),
                 prefix("15") + " - Direct recording block/tSample length: 79 T-states\n" +
                     "/tNum. Samples:  3 samples\n/tPause:         1000ms\n"},
        InfoCase{"C64Rom", bytes({0x16, 0, 0, 0, 0}),
                 prefix("16") + " - C64 ROM type data block [DEPRECATED]"},
        InfoCase{"C64Turbo", bytes({0x17, 0, 0, 0, 0}),
                 prefix("17") + " - C64 Turbo Tape Data Block [DEPRECATED]"},
        InfoCase{"Csw", bytes({0x18, 2, 0, 0, 0, 0, 0}), prefix("18") + " - CSW recording block"},
        InfoCase{"Generalized", bytes({0x19, 2, 0, 0, 0, 0, 0}), prefix("19") + " - Generalized data block"},
        InfoCase{"Pause", bytes({0x20, 0xE8, 0x03}),
                 prefix("20") + " - Pause (silence) or 'Stop the tape' command (1000ms)"},
        InfoCase{"StopTheTape", bytes({0x20, 0, 0}),
                 prefix("20") + " - Pause (silence) or 'Stop the tape' command (0ms)"},
        InfoCase{"GroupStart", bytes({0x21, 1, 'A'}), prefix("21") + " - Group start"},
        InfoCase{"GroupEnd", bytes({0x22}), prefix("22") + " - Group end"},
        InfoCase{"Jump", bytes({0x23, 1, 0}), prefix("23") + " - Jump to block"},
        InfoCase{"LoopStart", bytes({0x24, 1, 0}), prefix("24") + " - Loop start"},
        InfoCase{"LoopEnd", bytes({0x25}), prefix("25") + " - Loop end"},
        InfoCase{"Call", bytes({0x26, 1, 0, 1, 0}), prefix("26") + " - Call sequence"},
        InfoCase{"Return", bytes({0x27}), prefix("27") + " - Return from sequence"},
        InfoCase{"Select", bytes({0x28, 1, 0, 0}), prefix("28") + " - Select block"},
        InfoCase{"Stop48K", bytes({0x2A, 0, 0, 0, 0}), prefix("2a") + " - Stop the tape if in 48K mode"},
        InfoCase{"SignalLevel", bytes({0x2B, 1, 0, 0, 0, 1}), prefix("2b") + " - Set signal level"},
        InfoCase{"Text", bytes({0x30, 5}) + textBytes("a \"b\""),
                 prefix("30") + " - Text description \"a \"b\"\""},
        InfoCase{"TextWithControlBytes", bytes({0x30, 3, 'a', 0x1B, 0x00}),
                 prefix("30") + " - Text description \"a\033" + std::string(1, '\0') + "\""},
        InfoCase{"Message", bytes({0x31, 5, 2}) + textBytes("Hi"),
                 prefix("31") + " - Message block \"Hi\" (5 sec.)"},
        InfoCase{"ArchiveEveryLabel",
                 bytes({0x32, 33, 0, 11,  0, 1, 'a', 1, 1, 'b', 2, 1, 'c', 3,    1, 'd', 4,    1,
                        'e',  5,  1, 'f', 6, 1, 'g', 7, 1, 'h', 8, 1, 'i', 0xFF, 1, 'j', 0x09, 0}),
                 prefix("32") + " - Archive info" + "\n\t\tFull title:   a" + "\n\t\tPublisher:    b" +
                     "\n\t\tAuthor(s):    c" + "\n\t\tRelease year: d" + "\n\t\tLanguage:     e" +
                     "\n\t\tProgram type: f" + "\n\t\tPrice:        g" + "\n\t\tProt/loader:  h" +
                     "\n\t\tOrigin:       i" + "\n\t\tComments:     j" + "\n\t\tUNKNOWN:      "},
        InfoCase{"ArchiveEmpty", bytes({0x32, 1, 0, 0}), prefix("32") + " - Archive info"},
        InfoCase{"Hardware", bytes({0x33, 1, 0, 0, 0}), prefix("33") + " - Hardware type"},
        InfoCase{"Emulation", bytes({0x34, 0, 0, 0, 0, 0, 0, 0, 0}),
                 prefix("34") + " - Emulation info block [DEPRECATED]"},
        InfoCase{"Custom",
                 bytes({0x35}) + textBytes("MSXLOAD         ") + bytes({11, 0, 0, 0}) +
                     textBytes("CLOAD + RUN"),
                 prefix("35") + " - Custom info block\n\t\tKey:   MSXLOAD         \n\t\tValue: CLOAD + RUN"},
        InfoCase{"Snapshot", bytes({0x40, 0, 0, 0, 0}), prefix("40") + " - Snapshot block [DEPRECATED]"},
        InfoCase{"Glue", bytes({0x5A}) + textBytes("XTape!") + bytes({0x1A, 1, 21}),
                 prefix("5a") + " - \"Glue\" block"},
        InfoCase{"KcsBasicHeader",
                 bytes({0x4B, 28, 0, 0, 0, 0xE8, 3, 0xD9, 2, 0, 0x1F, 0xB2, 5, 0xD9, 2, 0x24, 0x54}) +
                     Bytes(10, 0xD3) + textBytes("GAME  "),
                 prefix("4b") +
                     " - Kansas City Standard - DataLen: 16 bytes\n\t\tMSX BASIC Header\n\t\tFound:GAME  " +
                     "\n\t\tPause 1000ms"},
        InfoCase{"KcsData", bytes({0x4B, 18, 0, 0, 0, 0xD0, 7,    0,    0,    0, 0,   0,
                                   0,    0,  0, 0, 0, 0,    0x80, 0xFF, 0x98, 0, 0x80}),
                 prefix("4b") +
                     " - Kansas City Standard - DataLen: 6 bytes\n\t\tMSX DATA Block\n\t\tPause 2000ms"}),
    [](const auto& info) { return std::string(info.param.name); });

// A #4B block with the given data bytes (pause 1000, standard MSX timing).
std::unique_ptr<Block4B> kcs(const Bytes& data, uint16_t pauseMs = 1000) {
    // The timing numbers are the ones spelled out as bytes in KcsBasicHeader: D9 02 is 729, 00 1F
    // is 7936 and B2 05 is 1458. DataLen is the size of data, so a test chooses between header and
    // data block purely by the bytes it passes.
    return std::make_unique<Block4B>(pauseMs, 729, 7936, 1458, 729, 0x24, 0x54, data);
}

// The type comes from the first ten data bytes: all ten have to be the same mark, 0xD0, 0xD3 or
// 0xEA. Anything else counts as a data block, which has no load command.
TEST(MsxHeaderTest, TypeNameAndLoadCommandFollowTheMarks) {
    struct Case {
        Bytes data;
        int type;
        const char* name;
        const char* command;
    };
    // The near misses matter most. Nine 0xD3 followed by 0xD2 make a data block even at the 16
    // bytes of a full header, and nine 0xD0 with nothing after them are one mark short. The ASCII
    // case has no name after its marks, so a name is not needed to recognise a header.
    const Case cases[] = {
        {Bytes(10, 0xD0) + textBytes("GAME  "), MsxHeader::Binary, "MSX BINARY Header", "BLOAD\"CAS:\",R"},
        {Bytes(10, 0xD3) + textBytes("GAME  "), MsxHeader::Basic, "MSX BASIC Header", "CLOAD + RUN"},
        {Bytes(10, 0xEA), MsxHeader::Ascii, "MSX ASCII Header", "RUN\"CAS:\""},
        {Bytes(9, 0xD3) + bytes({0xD2}) + Bytes(6, 0x20), MsxHeader::None, "MSX DATA Block", ""},
        {Bytes(10, 0x41), MsxHeader::None, "MSX DATA Block", ""},
        {Bytes(5, 0xD0), MsxHeader::None, "MSX DATA Block", ""},
        {Bytes(9, 0xD0), MsxHeader::None, "MSX DATA Block", ""},
        {Bytes{}, MsxHeader::None, "MSX DATA Block", ""},
    };
    for (const Case& c : cases) {
        // The cases carry no label of their own, so the data in hex tells which one failed.
        SCOPED_TRACE(tzx_test::hex(c.data));
        auto block = kcs(c.data);
        EXPECT_EQ(block->getMsxHeaderType(), c.type);
        EXPECT_EQ(block->getMsxTypeName(), c.name);
        EXPECT_EQ(block->getMsxLoadCommand(), c.command);
    }
}

// The flag of getKcsInfo asks for the load addresses. It changes the text of a data block but not
// that of a header, and getInfo on the data block gives the same text as without addresses.
TEST(KcsInfoTest, BinaryHeaderAndItsDataBlock) {
    auto header = kcs(Bytes(10, 0xD0) + textBytes("GAME  "));
    // The six bytes after the marks are the name, printed with its trailing spaces.
    EXPECT_EQ(header->getKcsInfo(false), prefix("4b") + " - Kansas City Standard - DataLen: 16 bytes\n" +
                                             "\t\tMSX BINARY Header\n\t\tFound:GAME  \n\t\tPause 1000ms");
    // A header never shows addresses.
    EXPECT_EQ(header->getKcsInfo(true), header->getKcsInfo(false));

    // Three little-endian addresses in the order begin, end, start: 00 80 is 0x8000 and FF 98 is
    // 0x98FF.
    Bytes data = bytes({0x00, 0x80, 0xFF, 0x98, 0x00, 0x80});
    // Six address bytes plus 6400 bytes of content. That matches 0x98FF - 0x8000 + 1 = 0x1900,
    // with the end address counted as part of the range.
    data.resize(6406, 0xC9);
    auto body = kcs(data, 2000);
    EXPECT_EQ(body->getKcsInfo(true), prefix("4b") + " - Kansas City Standard - DataLen: 6406 bytes\n" +
                                          "\t\tMSX DATA Block [Begin: 0x8000 End: 0x98ff Start: 0x8000]\n" +
                                          "\t\tPause 2000ms");
    EXPECT_EQ(body->getInfo(), prefix("4b") + " - Kansas City Standard - DataLen: 6406 bytes\n" +
                                   "\t\tMSX DATA Block\n\t\tPause 2000ms");
}

TEST(KcsInfoTest, AddressesHaveFourDigitsWithLeadingZeros) {
    // 0A 00 has to come out as 0x000a and BC 0F as 0x0fbc, in lower case. The end address 0 lies
    // below the begin address and is still shown as it stands.
    auto body = kcs(bytes({0x0A, 0x00, 0x00, 0x00, 0xBC, 0x0F}), 0);
    EXPECT_EQ(body->getKcsInfo(true), prefix("4b") + " - Kansas City Standard - DataLen: 6 bytes\n" +
                                          "\t\tMSX DATA Block [Begin: 0x000a End: 0x0000 Start: 0x0fbc]\n" +
                                          "\t\tPause 0ms");
}

// Blocks whose length fields disagree with their kind's layout come from damaged files: what they
// show is bounded by their image, and a missing number reads as 0.
INSTANTIATE_TEST_SUITE_P(
    DamagedBlocks, DescriptionTest,
    ::testing::Values(
        // A header with twelve data bytes: the name has only two of its six characters.
        InfoCase{"KcsHeaderNameCut",
                 bytes({0x4B, 24, 0, 0, 0, 0xE8, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x24, 0x54}) + Bytes(10, 0xD3) +
                     textBytes("AB"),
                 prefix("4b") +
                     " - Kansas City Standard - DataLen: 12 bytes\n\t\tMSX BASIC Header\n\t\tFound:AB" +
                     "\n\t\tPause 1000ms"},
        // A length too short even for the parameters: no data bytes, the pause reads as 0.
        InfoCase{"KcsLengthZero", bytes({0x4B, 0, 0, 0, 0}),
                 prefix("4b") +
                     " - Kansas City Standard - DataLen: 0 bytes\n\t\tMSX DATA Block\n\t\tPause 0ms"},
        InfoCase{"KcsLengthOne", bytes({0x4B, 1, 0, 0, 0, 0x07}),
                 prefix("4b") +
                     " - Kansas City Standard - DataLen: 0 bytes\n\t\tMSX DATA Block\n\t\tPause 7ms"},
        // The list claims three texts but holds one; the missing two read as empty "Full title" texts.
        InfoCase{"ArchiveListPastImage", bytes({0x32, 4, 0, 3, 0x02, 1, 'x'}),
                 prefix("32") +
                     " - Archive info\n\t\tAuthor(s):    x\n\t\tFull title:   \n\t\tFull title:   "},
        // A text length past the image: the text stops at the image end.
        InfoCase{"ArchiveTextPastImage", bytes({0x32, 4, 0, 1, 0x00, 200, 'a'}),
                 prefix("32") + " - Archive info\n\t\tFull title:   a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedBlockTest, CustomInfoWithHugeLengthShowsWhatTheImageHolds) {
    // Cut right after its length field announces 4 GiB: the image holds a bounded 0xFF padding, and the
    // value shown is exactly the image's bytes after the field.
    Bytes file =
        bytes({0x35}) + textBytes("KEY             ") + bytes({0xFF, 0xFF, 0xFF, 0xFF}) + textBytes("ab");
    // The reader takes the two bytes present and adds the padding, so getInfo has to stop at the
    // end of the image and cannot go by the announced length.
    std::unique_ptr<Block> block = fromImage(file);
    std::string info = block->getInfo();
    std::string head = prefix("35") + " - Custom info block\n\t\tKey:   KEY             \n\t\tValue: ab";
    // An ASSERT, because the size check below means nothing once the start of the text differs.
    ASSERT_EQ(info.substr(0, head.size()), head);
    // 23 is what head already accounts for: 1 ID byte, 16 key bytes, 4 length bytes and the two of
    // "ab". The rest of the image is padding and adds one character per byte.
    EXPECT_EQ(info.size(), head.size() + (block->getSize() - 23));
    EXPECT_EQ(info.back(), '\xFF');
}

// Goes through a tape because the listing shows addresses only for a data block directly after a
// binary header. The two blocks therefore have to be added in this order.
TEST(DamagedBlockTest, DataBlockWithFewAddressBytesAfterABinaryHeader) {
    TZX_Class tape;
    tape.addBlock(kcs(Bytes(10, 0xD0) + textBytes("GAME  ")));
    // Three bytes cover the begin address, 00 80, and half of the end address. The missing high
    // byte reads as 0, making 34 into 0x0034, and the absent start address becomes 0x0000.
    tape.addBlock(kcs(bytes({0x00, 0x80, 0x34}), 500));
    // Has to exist before printInfo runs, or the listing would go to the real output and the
    // comparison would see nothing.
    tzx_test::CoutCapture capture;
    tape.printInfo();
    EXPECT_EQ(
        capture.text(),
        "\033[37;1m[0] \033[0m" + prefix("4b") +
            " - Kansas City Standard - DataLen: 16 bytes\n\t\tMSX BINARY Header\n\t\tFound:GAME  \n\t\tPause "
            "1000ms\n" +
            "\033[37;1m[1] \033[0m" + prefix("4b") +
            " - Kansas City Standard - DataLen: 3 bytes\n\t\tMSX DATA Block [Begin: 0x8000 End: 0x0034 "
            "Start: "
            "0x0000]\n\t\tPause 500ms\n");
}

} // namespace
