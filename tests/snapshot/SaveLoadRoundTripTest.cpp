// A snapshot written chunk by chunk with the save function loads back with every image intact.
#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using qeltest::Bytes;
using qeltest::CallRecorder;
using qeltest::record;

// Each save adds one block to the file, and each block must come back as one callback call in the
// same order. Thirteen saves therefore have to give thirteen calls, whose data are compared with
// the buffers built here.
TEST(SaveLoadRoundTrip, EveryImageKindComesBackInflated) {
    qeltest::TempDir dir;
    const Bytes page5 = qeltest::noise(16384, 5);
    const Bytes page2 = qeltest::ramp(16384, 2);
    const Bytes rom = qeltest::ramp(32768, 9);
    const Bytes if2 = qeltest::ramp(16384, 3);
    const Bytes if1 = qeltest::noise(8192, 1);
    const Bytes b128 = qeltest::ramp(16384, 4);
    const Bytes gs = qeltest::noise(32768, 6);
    const Bytes mf = qeltest::ramp(8192, 8);
    const Bytes tape = qeltest::ramp(7000, 7);
    const Bytes disk = qeltest::ramp(300000, 1);
    const std::string tapePath = dir.file("game.tzx");
    const std::string diskPath = dir.file("game.dsk");
    // The saver is handed only the paths of the tape and the disk, so both files must exist before
    // their blocks are saved.
    qeltest::writeFile(tapePath, tape);
    qeltest::writeFile(diskPath, disk);

    const std::string path = dir.file("round.szx");
    {
        // The target lives in its own block so that its destructor closes the descriptor before
        // the same path is opened for loading.
        qeltest::SaveTarget out(path);
        Bytes header = qeltest::fileHeader();
        ASSERT_EQ(out.save(header), 1);
        Bytes creator = record("CRTR", 45);
        // The two letters are passed as data, yet the expected list below has an empty image for
        // CRTR: the loader must not hand them over as a separate image.
        ASSERT_EQ(out.save(creator, Bytes{'h', 'i'}), 1);
        Bytes z80 = record("Z80R", 45);
        ASSERT_EQ(out.save(z80), 1);
        Bytes ramp5 = record("RAMP", 12);
        // Byte 8 holds the flags and byte 10 the page number. Page 5 sets the compressed flag and
        // page 2 leaves it clear, so the saver gets both settings.
        ramp5[8] = 1, ramp5[10] = 5;
        ASSERT_EQ(out.save(ramp5, page5), 1);
        Bytes ramp2 = record("RAMP", 12);
        ramp2[10] = 2;
        ASSERT_EQ(out.save(ramp2, page2), 1);
        Bytes romRecord = record("ROM", 15);
        romRecord[8] = 1;
        ASSERT_EQ(out.save(romRecord, rom), 1);
        Bytes if2Record = record("IF2R", 13);
        ASSERT_EQ(out.save(if2Record, if2), 1);
        Bytes if1Record = record("IF1", 49);
        if1Record[8] = 2;
        ASSERT_EQ(out.save(if1Record, if1), 1);
        Bytes b128Record = record("B128", 19);
        b128Record[8] = 0x20;
        ASSERT_EQ(out.save(b128Record, b128), 1);
        Bytes gsRecord = record("GS", 55);
        ASSERT_EQ(out.save(gsRecord, gs), 1);
        Bytes mfRecord = record("MFCE", 11);
        mfRecord[9] = 2;
        ASSERT_EQ(out.save(mfRecord, mf), 1);
        Bytes tapeRecord = record("TAPE", 37);
        tapeRecord[10] = 3;
        // A length of 0 goes with a path instead of image bytes. The load must still deliver the
        // 7000 bytes of the file, not its name.
        ASSERT_EQ(out.save(tapeRecord, tapePath.c_str(), 0), 1);
        Bytes diskRecord = record("BDSK", 16);
        diskRecord[8] = 3;
        ASSERT_EQ(out.save(diskRecord, diskPath.c_str(), 0), 1);
    }

    CallRecorder recorder;
    ASSERT_EQ(recorder.loadFile(path), 1) << std::hex << GetQELLastError();
    const std::vector<std::string> ids = {"ZXST", "CRTR", "Z80R", "RAMP", "RAMP", "ROM", "IF2R",
                                          "IF1",  "B128", "GS",   "MFCE", "TAPE", "BDSK"};
    // This must stop the test on a mismatch, because the loop and the checks after it index the
    // calls without testing how many there are.
    ASSERT_EQ(recorder.ids(), ids);
    // The entries run parallel to the IDs. The first three are empty because the header, creator
    // and register blocks bring no image.
    const std::vector<Bytes> images = {{}, {}, {}, page5, page2, rom, if2, if1, b128, gs, mf, tape, disk};
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_TRUE(recorder.calls[i].data == images[i]) << ids[i] << " at " << i;
    }
    // Both RAM blocks carry the same ID, so only the page number tells that they were not swapped.
    EXPECT_EQ(recorder.calls[3].chunk[10], 5);
    EXPECT_EQ(recorder.calls[4].chunk[10], 2);
}

TEST(SaveLoadRoundTrip, CompressedDiskImagesOfAnySizeTheSaverTakes) {
    // Past the first inflate buffer, several times past it, and the largest one saved compressed.
    const struct {
        const char* name;
        Bytes image;
    } cases[] = {{"1 MiB + 1", qeltest::noise((1u << 20) + 1, 3)},
                 {"8 MiB", qeltest::ramp(8u << 20, 5)},
                 {"64 MiB", qeltest::ramp(64u << 20, 6)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory belongs to one pass of the loop, so the large files of a case are removed
        // before the next case writes its own.
        qeltest::TempDir dir;
        const std::string diskPath = dir.file("big.trd");
        qeltest::writeFile(diskPath, c.image);
        const std::string path = dir.file("disk.szx");
        {
            qeltest::SaveTarget out(path);
            Bytes header = qeltest::fileHeader();
            ASSERT_EQ(out.save(header), 1);
            Bytes diskRecord = record("BDSK", 16);
            diskRecord[8] = 3;
            ASSERT_EQ(out.save(diskRecord, diskPath.c_str(), 0), 1);
        }
        // A new recorder for each case starts with no calls, which keeps the disk at index 1.
        CallRecorder recorder;
        ASSERT_EQ(recorder.loadFile(path), 1) << std::hex << GetQELLastError();
        // The extra parentheses keep the macro from splitting its argument at the comma in the
        // list.
        ASSERT_EQ(recorder.ids(), (std::vector<std::string>{"ZXST", "BDSK"}));
        EXPECT_EQ(recorder.calls[1].length, c.image.size());
        EXPECT_TRUE(recorder.calls[1].data == c.image);
    }
}

} // namespace
