// The tape container, and loading and saving tape files.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "TapeTestSupport.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"

using namespace TZX_Blocks;
using tzx_test::Bytes;
using tzx_test::operator+;
using tzx_test::bytes;
using tzx_test::CoutCapture;
using tzx_test::tapeHeader;
using tzx_test::TempFile;

namespace {

const std::string kEveryKindFile = std::string(CASRIP_E2E_CASES) + "/tzx_every_kind_info/in/every_kind.tsx";

TEST(ContainerTest, NewTapeIsEmptyOfRevision121) {
    TZX_Class tape;
    EXPECT_EQ(tape.getNumBlocks(), 0u);
    EXPECT_EQ(tape.getMajorVersion(), 1);
    EXPECT_EQ(tape.getMinorVersion(), 21);
    // An empty tape answers getLastBlock with null, while getBlock throws for an index out of
    // range, so callers must guard the two differently.
    EXPECT_EQ(tape.getLastBlock(), nullptr);
    EXPECT_THROW(tape.getBlock(0), std::out_of_range);
}

TEST(ContainerTest, AddGetAndRemoveKeepTheOrder) {
    TZX_Class tape;
    // The raw pointers stay here only for comparison: the tape must hand back the very objects it
    // was given, not copies. Both are still on the tape when they are compared.
    auto* first = new Block20(1);
    auto* second = new Block20(2);
    tape.addBlock(first);
    tape.addBlock(second);
    tape.addBlock(std::make_unique<Block22>());
    EXPECT_EQ(tape.getNumBlocks(), 3u);
    EXPECT_EQ(tape.getLastBlock()->getId(), 0x22);
    tape.removeLastBlock();
    ASSERT_EQ(tape.getNumBlocks(), 2u);
    EXPECT_EQ(tape.getBlock(0), first);
    EXPECT_EQ(tape.getBlock(1), second);
    EXPECT_EQ(tape.getLastBlock(), second);
    EXPECT_THROW(tape.getBlock(2), std::out_of_range);
    tape.removeLastBlock();
    tape.removeLastBlock();
    tape.removeLastBlock(); // on an empty tape: nothing
    EXPECT_EQ(tape.getNumBlocks(), 0u);
}

TEST(ContainerTest, ClearRestoresTheRevision) {
    // The file is of revision 1.20, not the default 1.21, so the 21 expected at the end can only
    // come from clear.
    TempFile file("clear.tzx", tapeHeader(1, 20) + bytes({0x22}));
    TZX_Class tape(file.path);
    ASSERT_EQ(tape.getMinorVersion(), 20);
    tape.clear();
    EXPECT_EQ(tape.getNumBlocks(), 0u);
    EXPECT_EQ(tape.getMinorVersion(), 21);
}

TEST(SaveTest, EmptyTapeIsTheTenHeaderBytes) {
    TempFile file("empty_save.tzx");
    TZX_Class tape;
    EXPECT_TRUE(tape.saveToFile(file.path));
    EXPECT_EQ(file.read(), bytes({0x5A, 0x58, 0x54, 0x61, 0x70, 0x65, 0x21, 0x1A, 0x01, 0x15}));
}

TEST(SaveTest, WritesEveryImageInOrder) {
    TempFile file("blocks_save.tzx");
    TZX_Class tape;
    tape.addBlock(new Block30("Hi"));
    tape.addBlock(new Block20(2500));
    EXPECT_TRUE(tape.saveToFile(file.path));
    // The text block is its ID, a length byte of 2 and the letters 48 69; the pause of 2500 is
    // 0x09C4 and is stored low byte first, as C4 09.
    EXPECT_EQ(file.read(), tapeHeader() + bytes({0x30, 0x02, 0x48, 0x69, 0x20, 0xC4, 0x09}));
}

TEST(SaveTest, FileThatCannotBeCreatedGivesFalse) {
    TZX_Class tape;
    EXPECT_FALSE(tape.saveToFile("/nonexistent-folder/out.tsx"));
}

TEST(LoadTest, HeaderOnlyFileHasNoBlocks) {
    TempFile file("header_only.tzx", tapeHeader());
    TZX_Class tape;
    CoutCapture capture;
    EXPECT_TRUE(tape.loadFromFile(file.path));
    EXPECT_EQ(tape.getNumBlocks(), 0u);
    EXPECT_EQ(capture.text(), "");
}

TEST(LoadTest, RevisionIsKeptOnSave) {
    TempFile in("rev120.tzx", tapeHeader(1, 20) + bytes({0x20, 0xE8, 0x03}));
    TempFile out("rev120_out.tzx");
    TZX_Class tape(in.path);
    EXPECT_EQ(tape.getMajorVersion(), 1);
    EXPECT_EQ(tape.getMinorVersion(), 20);
    EXPECT_TRUE(tape.saveToFile(out.path));
    // Had the tape fallen back to revision 1.21, the tenth byte would be 0x15 instead of 0x14 and
    // the files would differ.
    EXPECT_EQ(out.read(), in.read());
}

// The four contents fail at different points: a wrong letter in the signature, a wrong mark after
// it, a file that ends after seven bytes and a file of no bytes.
TEST(LoadTest, BadHeaderIsReportedAndLeavesTheTapeEmpty) {
    const Bytes wrongSignature = tzx_test::textBytes("ZXTapf!\x1A") + bytes({1, 21, 0x20, 0, 0});
    const Bytes wrongMark = tzx_test::textBytes("ZXTape!\x1B") + bytes({1, 21});
    const Bytes shortFile = tzx_test::textBytes("ZXTape!");
    for (const Bytes& content : {wrongSignature, wrongMark, shortFile, Bytes{}}) {
        TempFile file("bad.tzx", content);
        TZX_Class tape;
        // This block must be gone after the failed load: a bad header empties the tape, whereas a
        // file that cannot be opened leaves it as it was.
        tape.addBlock(new Block22());
        CoutCapture capture;
        EXPECT_FALSE(tape.loadFromFile(file.path));
        EXPECT_EQ(capture.text(), "Bad TZX header in file " + file.path + "\n");
        EXPECT_EQ(tape.getNumBlocks(), 0u);
        EXPECT_EQ(tape.getMinorVersion(), 21);
    }
}

TEST(LoadTest, MissingFileGivesFalseSilentlyAndKeepsTheTape) {
    TZX_Class tape;
    tape.addBlock(new Block22());
    CoutCapture capture;
    EXPECT_FALSE(tape.loadFromFile("/nonexistent-folder/none.tsx"));
    EXPECT_EQ(tape.getNumBlocks(), 1u);
    TZX_Class fromName("/nonexistent-folder/none.tsx");
    EXPECT_EQ(fromName.getNumBlocks(), 0u);
    EXPECT_EQ(capture.text(), "");
}

TEST(LoadTest, UnknownIdsAreReportedByteByByte) {
    // An unknown ID costs one byte, and reading goes on at the next. 5B is skipped, 20 00 00 is a
    // pause of zero, then 00 and AB are skipped and 22 loads, which gives three messages and two
    // blocks.
    TempFile file("unknown.tzx", tapeHeader() + bytes({0x5B, 0x20, 0x00, 0x00, 0x00, 0xAB, 0x22}));
    TZX_Class tape;
    CoutCapture capture;
    EXPECT_TRUE(tape.loadFromFile(file.path));
    EXPECT_EQ(capture.text(), "Block 5B UNKNOWN!!\nBlock 0 UNKNOWN!!\nBlock AB UNKNOWN!!\n");
    ASSERT_EQ(tape.getNumBlocks(), 2u);
    auto* pause = dynamic_cast<Block20*>(tape.getBlock(0));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->getPause(), 0u);
    EXPECT_EQ(tape.getBlock(1)->getId(), 0x22);
}

TEST(LoadTest, TruncatedLastBlockIsPaddedWithFF) {
    Bytes data(10);
    for (int i = 0; i < 10; ++i)
        data[i] = static_cast<uint8_t>(i);
    // The block announces 100 data bytes but only 10 follow. Its image still has the full 5 + 100
    // = 105 bytes: the block's own header, the 10 bytes read and 90 bytes of 0xFF.
    TempFile file("truncated.tzx", tapeHeader() + bytes({0x10, 0xE8, 0x03, 100, 0}) + data);
    TZX_Class tape(file.path);
    ASSERT_EQ(tape.getNumBlocks(), 1u);
    const Block* block = tape.getBlock(0);
    ASSERT_EQ(block->getSize(), 105u);
    Bytes image = tzx_test::imageOf(*block);
    EXPECT_EQ(Bytes(image.begin() + 5, image.begin() + 15), data);
    EXPECT_EQ(Bytes(image.begin() + 15, image.end()), Bytes(90, 0xFF));
}

TEST(LoadTest, GlueBlockBetweenTwoKcsBlocksStays) {
    auto kcs = [](uint8_t mark) {
        return tzx_test::imageOf(Block4B(1000, 729, 7936, 1458, 729, 0x24, 0x54, Bytes(16, mark)));
    };
    TempFile file("glue.tzx", tapeHeader() + kcs(0xD0) + tzx_test::imageOf(Block5A()) + kcs(0x00));
    TZX_Class tape(file.path);
    ASSERT_EQ(tape.getNumBlocks(), 3u);
    EXPECT_NE(dynamic_cast<Block4B*>(tape.getBlock(0)), nullptr);
    // The casts check the class, not just the ID: the glue block must stay in its place as a block
    // of its own, neither dropped nor merged with its neighbours.
    EXPECT_NE(dynamic_cast<Block5A*>(tape.getBlock(1)), nullptr);
    EXPECT_NE(dynamic_cast<Block4B*>(tape.getBlock(2)), nullptr);
}

TEST(LoadTest, EveryKindLoadsAsItsClassAndSavesUnchanged) {
    const Bytes original = tzx_test::readFile(kEveryKindFile);
    // readFile gives no bytes for a file it cannot open, and a bare header is ten bytes, so this
    // stops the test early when there is nothing to compare.
    ASSERT_GT(original.size(), 10u) << kEveryKindFile;
    TZX_Class tape;
    CoutCapture capture;
    ASSERT_TRUE(tape.loadFromFile(kEveryKindFile));
    EXPECT_EQ(capture.text(), "");

    // Every kind of the table is there, each block as the class of its ID.
    std::set<uint8_t> ids;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const Block* block = tape.getBlock(i);
        ids.insert(block->getId());
        EXPECT_EQ(block->getData()[0], block->getId());
        // Copying into a plain Block slices off the derived part, so the right side is the base
        // description. Equal texts would mean that the block was loaded as a class without a
        // description of its own.
        EXPECT_NE(block->getInfo(), Block(*block).getInfo())
            << "block " << i << " has no description of its own";
    }
    EXPECT_EQ(ids.size(), std::size(kBlockKinds));

    TempFile out("every_kind_out.tsx");
    ASSERT_TRUE(tape.saveToFile(out.path));
    EXPECT_EQ(tzx_test::hex(out.read()), tzx_test::hex(original));
}

TEST(LoadTest, BlocksBuiltFromParametersLoadBackTheSame) {
    const uint8_t data[] = {1, 2, 3};
    const uint16_t pulses[] = {667, 735};
    TZX_Class tape;
    tape.addBlock(new Block10(1000, data, 3));
    tape.addBlock(new Block12(2168, 8063));
    tape.addBlock(new Block13(2, pulses));
    tape.addBlock(new Block15(79, 0, 8, data, 3));
    tape.addBlock(new Block20(0));
    tape.addBlock(new Block30("Hi"));
    tape.addBlock(new Block32(std::vector<std::pair<uint8_t, std::string>>{{0, "T"}, {0xFF, "C"}}));
    tape.addBlock(new Block35("MSXLOAD", "CLOAD + RUN"));
    tape.addBlock(new Block4B(1000, 729, 7936, 1458, 729, 0x24, 0x54, Bytes(16, 0xD3)));
    TempFile file("params.tsx");
    ASSERT_TRUE(tape.saveToFile(file.path));
    TZX_Class loaded(file.path);
    ASSERT_EQ(loaded.getNumBlocks(), tape.getNumBlocks());
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        EXPECT_EQ(tzx_test::imageOf(*loaded.getBlock(i)), tzx_test::imageOf(*tape.getBlock(i)))
            << "block " << i;
        // Equal bytes alone would not show that a block came back as the same kind of object, so
        // the descriptions are compared too.
        EXPECT_EQ(loaded.getBlock(i)->getInfo(), tape.getBlock(i)->getInfo()) << "block " << i;
    }
}

} // namespace
