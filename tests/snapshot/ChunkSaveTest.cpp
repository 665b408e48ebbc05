// What the save function writes for each chunk kind, what it fills into the host's record, and that a
// failed save writes nothing.
#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using qeltest::Bytes;
using qeltest::concat;
using qeltest::getLe;
using qeltest::record;
using qeltest::SaveTarget;

// Gives each test an empty directory and one open target file. Successive saves to the target
// append to it, so a test can collect several chunks and compare the whole file at the end.
class ChunkSave : public ::testing::Test {
protected:
    // Must be declared before target, whose initializer asks it for a path. Members are destroyed
    // in reverse order, so the target goes before its directory.
    qeltest::TempDir dir;
    SaveTarget target{dir.file("out.szx")};

    // Expects a failed save with `error` that left the file empty.
    void expectFailure(Bytes& chunkRecord, const void* data, std::uint32_t length, std::uint32_t error) {
        SetQELLastError(0);
        EXPECT_EQ(target.save(chunkRecord, data, length), 0);
        EXPECT_EQ(GetQELLastError(), error);
        // This looks at the whole file, so the helper works just while nothing has been saved to
        // target. Tests that mix good and failing saves send the good ones to files of their own.
        EXPECT_TRUE(target.bytes().empty());
    }

    // Returns the full path, since that is what save() takes as the data of TAPE and BDSK chunks.
    std::string makeFile(const std::string& name, const Bytes& contents) {
        const std::string path = dir.file(name);
        qeltest::writeFile(path, contents);
        return path;
    }
};

TEST_F(ChunkSave, HeaderIsWrittenAsItIs) {
    Bytes header = {'Z', 'X', 'S', 'T', 1, 5, 2, 1, 0xAA};
    // The file header has no size field and takes no data. The ninth byte, 0xAA, lies past its 8
    // bytes and must not reach the file.
    ASSERT_EQ(target.save(header, "ignored", 7), 1);
    EXPECT_EQ(target.bytes(), (Bytes{'Z', 'X', 'S', 'T', 1, 5, 2, 1}));
}

TEST_F(ChunkSave, ChunksWithoutDataGetTheirFixedSize) {
    const struct {
        const char* id;
        std::uint32_t size;
    } kinds[] = {{"Z80R", 37}, {"SPCR", 8}, {"AY", 18},  {"USPE", 1}, {"DRUM", 1}, {"KEYB", 5},
                 {"JOY", 6},   {"AMXM", 7}, {"ZXRP", 2}, {"+3", 2},   {"SCLD", 2}, {"COVX", 4}};
    Bytes expected;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.id);
        // The size field starts out unfilled and the payload is noise, so a changed or misplaced
        // byte shows up.
        Bytes chunkRecord = concat({record(kind.id, 8), qeltest::noise(kind.size, kind.size)});
        const Bytes data(100, 1);
        ASSERT_EQ(target.save(chunkRecord, data), 1); // the data are ignored
        // save() writes the size into the host's own record: a Z80R record of 45 bytes gets 37,
        // its length without ID and size.
        EXPECT_EQ(getLe(chunkRecord, 4, 4), kind.size);
        // Taken after the save, so the expected bytes hold the size just filled in.
        expected = concat({expected, chunkRecord});
    }
    EXPECT_EQ(target.bytes(), expected);
}

TEST_F(ChunkSave, CreatorWithAndWithoutCustomData) {
    // 8 bytes of ID and size, 36 fixed bytes and 1 placeholder byte where custom data would start.
    Bytes creator = record("CRTR", 45);
    creator[44] = 0x5A; // the placeholder byte
    ASSERT_EQ(target.save(creator), 1);
    EXPECT_EQ(getLe(creator, 4, 4), 37u);
    Bytes expected = creator; // all 45 bytes, placeholder included

    const Bytes custom = qeltest::noise(10, 5);
    ASSERT_EQ(target.save(creator, custom), 1);
    // 36 fixed bytes and 10 of data. The data take the place of the placeholder, which is why 44
    // bytes of the record are expected in front of them.
    EXPECT_EQ(getLe(creator, 4, 4), 46u);
    expected = concat({expected, Bytes(creator.begin(), creator.begin() + 44), custom});

    // The record still holds the size 46 of the save before; it has to go back to 37.
    ASSERT_EQ(target.save(creator, nullptr, 10), 1); // no data, whatever the length says
    EXPECT_EQ(getLe(creator, 4, 4), 37u);
    expected = concat({expected, creator});
    EXPECT_EQ(target.bytes(), expected);
}

TEST_F(ChunkSave, TextChunksStoreTheirLengthWithTheNul) {
    const struct {
        const char* id;
        std::size_t recordBytes;
        // The length is the last of the fixed fields. For MDRV, 8 + 12 fixed bytes + 1 placeholder
        // make 21, and the length fills bytes 16 to 19; for DSK, 8 + 7 + 1 make 16, and it fills
        // bytes 11 to 14.
        std::size_t lengthOffset;
    } kinds[] = {{"MDRV", 21, 16}, {"DSK", 16, 11}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.id);
        SaveTarget out(dir.file(std::string(kind.id) + ".bin"));
        Bytes chunkRecord = record(kind.id, kind.recordBytes);
        const char name[] = "disk.mdr";
        ASSERT_EQ(out.save(chunkRecord, name, 3), 1); // the length comes from the text, not the argument
        EXPECT_EQ(getLe(chunkRecord, kind.lengthOffset, 4), 9u);
        // The first 9 is the ID, size and placeholder, the second the text with its NUL: for MDRV
        // 12 + 9 = 21.
        EXPECT_EQ(getLe(chunkRecord, 4, 4), kind.recordBytes - 9 + 9);
        const Bytes nameBytes(name, name + 9);
        // Copied before the next save, which overwrites the sizes in the same record.
        Bytes expected = concat({Bytes(chunkRecord.begin(), chunkRecord.end() - 1), nameBytes});

        ASSERT_EQ(out.save(chunkRecord, nullptr, 3), 1); // no text: a length of 0 and the whole record
        EXPECT_EQ(getLe(chunkRecord, kind.lengthOffset, 4), 0u);
        // Without text the placeholder counts: for MDRV the size is 13.
        EXPECT_EQ(getLe(chunkRecord, 4, 4), kind.recordBytes - 8);
        EXPECT_EQ(out.bytes(), concat({expected, chunkRecord}));
    }
}

TEST_F(ChunkSave, RawPageIsAlwaysAWholePage) {
    const Bytes page = qeltest::noise(16384, 1);
    // The length argument has no effect on a RAMP: 16384 bytes are read from the pointer even for
    // 0 or 5, so the host has to supply a whole page, and 70000 must not make save() read past it.
    for (const std::uint32_t length : {0u, 5u, 16384u, 70000u}) {
        SCOPED_TRACE(length);
        SaveTarget out(dir.file("page" + std::to_string(length)));
        Bytes ramp = record("RAMP", 12);
        ramp[10] = 5;
        ASSERT_EQ(out.save(ramp, page.data(), length), 1);
        const Bytes written = out.bytes();
        // 8 bytes of ID and size, 3 fixed bytes and the page; the size field counts the last two,
        // 16387.
        ASSERT_EQ(written.size(), 16395u);
        EXPECT_EQ(getLe(written, 4, 4), 16387u);
        EXPECT_EQ(Bytes(written.begin() + 11, written.end()), page);
        EXPECT_EQ(written[10], 5);
    }
}

TEST_F(ChunkSave, CompressedPagesAreDeflated) {
    const struct {
        const char* id;
        std::size_t recordBytes;
        std::size_t flagOffset;
        std::uint8_t flag;
        std::size_t pageBytes;
    } kinds[] = {{"RAMP", 12, 8, 0x01, 16384}, {"MFCE", 11, 9, 0x02, 8192}, {"GSRP", 12, 8, 0x01, 32768}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.id);
        SaveTarget out(dir.file(std::string(kind.id) + ".bin"));
        const Bytes page = qeltest::ramp(kind.pageBytes, 3);
        Bytes chunkRecord = record(kind.id, kind.recordBytes);
        chunkRecord[kind.flagOffset] = kind.flag;
        // A length of 1 is ignored here too; the kind of chunk decides how much is read and
        // deflated.
        ASSERT_EQ(out.save(chunkRecord, page.data(), 1), 1);
        const Bytes written = out.bytes();
        // The data start where the placeholder stood in the record, at offset 11 for a RAMP.
        const Bytes packed(written.begin() + static_cast<std::ptrdiff_t>(kind.recordBytes - 1),
                           written.end());
        // Byte equality ties save() to the same zlib settings as the deflated() helper; a change
        // of compression level on one side breaks this.
        EXPECT_EQ(packed, qeltest::deflated(page));
        EXPECT_EQ(getLe(written, 4, 4), kind.recordBytes - 9 + packed.size());
        EXPECT_EQ(written[kind.flagOffset], kind.flag);
    }
}

// A ROM is the image chunk here whose length argument counts: it picks one of three sizes and is
// stored at offset 10.
TEST_F(ChunkSave, RomImageSizes) {
    const Bytes rom = qeltest::ramp(65536, 1);
    for (const std::uint32_t length : {16384u, 32768u, 65536u}) {
        SCOPED_TRACE(length);
        SaveTarget out(dir.file("rom" + std::to_string(length)));
        Bytes romRecord = record("ROM", 15);
        ASSERT_EQ(out.save(romRecord, rom.data(), length), 1);
        EXPECT_EQ(getLe(romRecord, 10, 4), length);
        // 14 is 8 bytes of ID and size plus 6 fixed bytes.
        EXPECT_EQ(out.bytes().size(), 14u + length);
    }
    Bytes romRecord = record("ROM", 15);
    // The good images went to their own files, so target is still empty as expectFailure() needs.
    expectFailure(romRecord, rom.data(), 20000, ERR_BLOCK_SIZE);
    expectFailure(romRecord, rom.data(), 0, ERR_BLOCK_SIZE);
}

TEST_F(ChunkSave, CompressedRomThatDoesNotFitTheWorkBufferFails) {
    const Bytes rom = qeltest::noise(65536, 77); // deflates to more than 65536 bytes
    Bytes romRecord = record("ROM", 15);
    // Asks for compression. An image that cannot be packed into the buffer is an error; it is not
    // stored raw instead.
    romRecord[8] = 1;
    expectFailure(romRecord, rom.data(), 65536, ERR_ZLIB);
}

TEST_F(ChunkSave, If2RomStoresItsDeflatedLength) {
    const Bytes rom = qeltest::ramp(16384, 8);
    Bytes if2 = record("IF2R", 13);
    // An IF2R is deflated without a flag asking for it, and its length argument of 0 is ignored.
    ASSERT_EQ(target.save(if2, rom.data(), 0), 1);
    const Bytes packed = qeltest::deflated(rom);
    // The loader compares this field with the chunk's data length and rejects a difference, so it
    // has to be the packed length and not 16384.
    EXPECT_EQ(getLe(if2, 8, 4), packed.size());
    EXPECT_EQ(getLe(if2, 4, 4), 4 + packed.size());
    EXPECT_EQ(target.bytes(), concat({Bytes(if2.begin(), if2.begin() + 12), packed}));
}

TEST_F(ChunkSave, If1RomSizeFollowsTheData) {
    Bytes if1 = record("IF1", 49);
    qeltest::putLe(if1, 46, 2, 0x1234);
    ASSERT_EQ(target.save(if1), 1); // without data: the ROM size stays as the host set it
    EXPECT_EQ(getLe(if1, 46, 2), 0x1234u);
    // 40 fixed bytes and the placeholder.
    EXPECT_EQ(getLe(if1, 4, 4), 41u);
    EXPECT_EQ(target.bytes().size(), 49u);

    const Bytes rom = qeltest::ramp(8192, 2);
    ASSERT_EQ(target.save(if1, rom), 1);
    EXPECT_EQ(getLe(if1, 46, 2), 8192u);
    // The first chunk takes 49 bytes with its placeholder; the second takes 48 without it, plus
    // the ROM.
    EXPECT_EQ(target.bytes().size(), 49u + 48 + 8192);

    const Bytes odd(100);
    Bytes other = record("IF1", 49);
    // A separate file, because target already holds two chunks and could not show that the failed
    // save wrote nothing.
    SaveTarget failed(dir.file("if1.bad"));
    EXPECT_EQ(failed.save(other, odd), 0);
    EXPECT_EQ(GetQELLastError(), ERR_BLOCK_SIZE);
    EXPECT_TRUE(failed.bytes().empty());
}

TEST_F(ChunkSave, EmbeddedRomFlagFollowsTheData) {
    Bytes b128 = record("B128", 19);
    qeltest::putLe(b128, 8, 4, 0xFFFFFFFF);
    // The null pointer decides, not the length of 16384 beside it.
    ASSERT_EQ(target.save(b128, nullptr, 16384), 1);
    EXPECT_EQ(getLe(b128, 8, 4), 0xFFFFFFFDu); // bit 1 cleared, the rest untouched
    EXPECT_EQ(getLe(b128, 4, 4), 11u);
    EXPECT_EQ(target.bytes(), b128);

    const Bytes rom = qeltest::noise(16384, 4);
    Bytes raw = record("B128", 19);
    SaveTarget rawOut(dir.file("b128.raw"));
    ASSERT_EQ(rawOut.save(raw, rom.data(), 1), 1);
    // The host left the flags at 0; handing over a ROM is what sets bit 1. The compressed bit
    // stays clear, so the ROM is written raw.
    EXPECT_EQ(getLe(raw, 8, 4), 0x02u);
    EXPECT_EQ(rawOut.bytes(), concat({Bytes(raw.begin(), raw.begin() + 18), rom}));

    Bytes gs = record("GS", 55);
    gs[18] = 0x80; // compressed, not yet embedded
    const Bytes gsRom = qeltest::ramp(32768, 6);
    SaveTarget gsOut(dir.file("gs"));
    ASSERT_EQ(gsOut.save(gs, gsRom.data(), 0), 1);
    // 0x80 from the host and the embedded bit 0x40 added by save(). The compressed bit was set, so
    // the ROM goes out deflated.
    EXPECT_EQ(gs[18], 0xC0);
    EXPECT_EQ(gsOut.bytes(), concat({Bytes(gs.begin(), gs.begin() + 54), qeltest::deflated(gsRom)}));
}

TEST_F(ChunkSave, EmbeddedTapeTakesTheExtensionAndTheFile) {
    const Bytes tape = qeltest::ramp(3000, 1);
    const std::string path = makeFile("game.v2.tzx", tape);
    Bytes tapeRecord = record("TAPE", 37);
    qeltest::putLe(tapeRecord, 8, 2, 7);  // current block, untouched
    qeltest::putLe(tapeRecord, 10, 2, 1); // embedded
    // Fills the 16-byte extension field so that the bytes save() leaves alone can be told from
    // those it writes.
    std::fill(tapeRecord.begin() + 20, tapeRecord.begin() + 36, 'x');
    ASSERT_EQ(target.save(tapeRecord, path.c_str(), 0), 1);
    // The extension is what follows the last dot, tzx and not v2.tzx. It gets a NUL, and the x
    // behind it shows that the rest of the field is not cleared.
    EXPECT_EQ(Bytes(tapeRecord.begin() + 20, tapeRecord.begin() + 25), (Bytes{'t', 'z', 'x', 0, 'x'}));
    EXPECT_EQ(getLe(tapeRecord, 12, 4), 3000u);
    // Uncompressed, so the packed size equals the image size.
    EXPECT_EQ(getLe(tapeRecord, 16, 4), 3000u);
    EXPECT_EQ(getLe(tapeRecord, 8, 2), 7u);
    EXPECT_EQ(target.bytes(), concat({Bytes(tapeRecord.begin(), tapeRecord.begin() + 36), tape}));
}

TEST_F(ChunkSave, EmbeddedTapeAndDiskImages) {
    const Bytes image = qeltest::ramp(3000, 1);
    const std::string path = makeFile("game.tap", image);
    const Bytes packed = qeltest::deflated(image);

    Bytes tapeRecord = record("TAPE", 37);
    // Embedded and compressed: offset 12 then holds the file's size and offset 16 the packed size.
    qeltest::putLe(tapeRecord, 10, 2, 3);
    ASSERT_EQ(target.save(tapeRecord, path.c_str(), 0), 1);
    EXPECT_EQ(getLe(tapeRecord, 12, 4), 3000u);
    EXPECT_EQ(getLe(tapeRecord, 16, 4), packed.size());
    Bytes expected = concat({Bytes(tapeRecord.begin(), tapeRecord.begin() + 36), packed});

    Bytes disk = record("BDSK", 16);
    qeltest::putLe(disk, 8, 4, 3);
    // Three bytes with different values, to show that they reach the file unchanged.
    disk[12] = 1, disk[13] = 2, disk[14] = 3;
    ASSERT_EQ(target.save(disk, path.c_str(), 0), 1);
    // The 7 fixed bytes and the packed image; the image size of 3000 is not stored for a disk.
    EXPECT_EQ(getLe(disk, 4, 4), 7 + packed.size());
    expected = concat({expected, Bytes(disk.begin(), disk.begin() + 15), packed});

    Bytes rawDisk = record("BDSK", 16);
    qeltest::putLe(rawDisk, 8, 4, 1); // embedded, not compressed
    ASSERT_EQ(target.save(rawDisk, path.c_str(), 0), 1);
    EXPECT_EQ(getLe(rawDisk, 4, 4), 7 + image.size());
    expected = concat({expected, Bytes(rawDisk.begin(), rawDisk.begin() + 15), image});
    EXPECT_EQ(target.bytes(), expected);
}

TEST_F(ChunkSave, EmbeddedEmptyFileWritesThePlaceholderByte) {
    // With no data to write, the whole record goes out placeholder included, as for every chunk
    // without data; loading then hands the placeholder over as a 1-byte image.
    const std::string path = makeFile("empty.tzx", {});
    Bytes tapeRecord = record("TAPE", 37);
    qeltest::putLe(tapeRecord, 10, 2, 1);
    tapeRecord[36] = 0x5A;
    ASSERT_EQ(target.save(tapeRecord, path.c_str(), 0), 1);
    // 28 fixed bytes and the placeholder.
    EXPECT_EQ(getLe(tapeRecord, 4, 4), 29u);
    EXPECT_EQ(target.bytes(), tapeRecord);

    qeltest::CallRecorder recorder;
    // The target holds a bare chunk, so a file header is put in front to make a snapshot the
    // loader accepts.
    ASSERT_EQ(recorder.load(concat({qeltest::fileHeader(), target.bytes()})), 1);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].data, Bytes{0x5A});
}

TEST_F(ChunkSave, TapeAndDiskByNameOnly) {
    const char name[] = "/somewhere/not/read.tzx";
    // The flags stay 0, so the tape is not embedded: the name itself is the data and the file,
    // which need not exist, is not opened.
    Bytes tapeRecord = record("TAPE", 37);
    qeltest::putLe(tapeRecord, 12, 4, 0x0BADF00D);
    ASSERT_EQ(target.save(tapeRecord, name, 0), 1);
    // sizeof counts the NUL: 23 characters and 1 make 24, and the NUL is written to the file as
    // well.
    EXPECT_EQ(getLe(tapeRecord, 16, 4), sizeof name);
    EXPECT_EQ(getLe(tapeRecord, 12, 4), 0x0BADF00Du); // the uncompressed size is the host's
    const Bytes nameBytes(name, name + sizeof name);
    Bytes expected = concat({Bytes(tapeRecord.begin(), tapeRecord.begin() + 36), nameBytes});

    Bytes disk = record("BDSK", 16);
    ASSERT_EQ(target.save(disk, name, 0), 1);
    expected = concat({expected, Bytes(disk.begin(), disk.begin() + 15), nameBytes});
    EXPECT_EQ(target.bytes(), expected);
}

TEST_F(ChunkSave, TapeNameFaults) {
    // 15 characters and a NUL just fill the 16 bytes at offsets 20 to 35; a 16th character would
    // leave no room for the NUL.
    const std::string fifteen = makeFile("t.abcdefghijklmno", Bytes(20, 1));
    Bytes tapeRecord = record("TAPE", 37);
    qeltest::putLe(tapeRecord, 10, 2, 1);
    SaveTarget okOut(dir.file("ok"));
    ASSERT_EQ(okOut.save(tapeRecord, fifteen.c_str(), 0), 1);
    // Reading the field as a C string relies on that NUL in its last byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tapeRecord[20])), "abcdefghijklmno");

    const struct {
        std::string name;
        std::uint32_t error;
    } cases[] = {
        {dir.file("noextension"), ERR_FILE_NOT_FOUND},
        {dir.file("name."), ERR_FILE_NOT_FOUND},
        {makeFile("t.abcdefghijklmnop", Bytes(20, 1)), ERR_FILE_NOT_FOUND}, // 16 characters
        {dir.file("missing.tzx"), ERR_OUT_OF_MEMORY},                       // the file cannot be read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes fresh = record("TAPE", 37);
        qeltest::putLe(fresh, 10, 2, 1);
        expectFailure(fresh, c.name.c_str(), 0, c.error);
    }
    Bytes fresh = record("TAPE", 37);
    // The flags are 0 here, so a tape needs a name even when its file is not embedded.
    expectFailure(fresh, nullptr, 0, ERR_FILE_NOT_FOUND);
}

TEST_F(ChunkSave, CompressedTinyFileLeavesNoRoomForTheZlibFraming) {
    // Of ten bytes, the zlib header and checksum alone take 2 + 4. The save then fails and does
    // not store the file raw instead.
    const std::string path = makeFile("tiny.tzx", Bytes(10, 0));
    Bytes tapeRecord = record("TAPE", 37);
    qeltest::putLe(tapeRecord, 10, 2, 3);
    expectFailure(tapeRecord, path.c_str(), 0, ERR_ZLIB);
    Bytes disk = record("BDSK", 16);
    qeltest::putLe(disk, 8, 4, 3);
    expectFailure(disk, path.c_str(), 0, ERR_ZLIB);
    Bytes missing = record("BDSK", 16);
    qeltest::putLe(missing, 8, 4, 1);
    // An image file that cannot be read gives the same error for a disk as for a tape.
    expectFailure(missing, dir.file("nothing.dsk").c_str(), 0, ERR_OUT_OF_MEMORY);
}

TEST_F(ChunkSave, CompressedDiskLargerThanTheLoaderInflatesIsRefused) {
    // One byte over the 64 MiB at which the loader stops inflating a disk. The zeros would pack
    // into a small chunk, but it could not be loaded again, so the size of the file itself is what
    // counts.
    const std::string path = makeFile("huge.trd", Bytes((64u << 20) + 1, 0));
    Bytes disk = record("BDSK", 16);
    qeltest::putLe(disk, 8, 4, 3);
    expectFailure(disk, path.c_str(), 0, ERR_BLOCK_SIZE);
}

TEST_F(ChunkSave, UnknownIdWritesNothingAndSucceeds) {
    Bytes unknown = {'Z', 'Z', 'Z', 'Z'}; // only the ID is read: a record of four bytes is enough
    // A value from before the call, to show that a successful save leaves the last error alone.
    // Callers have to look at the return value first.
    SetQELLastError(0x99);
    EXPECT_EQ(target.save(unknown, "data", 4), 1);
    EXPECT_EQ(GetQELLastError(), 0x99u);
    EXPECT_TRUE(target.bytes().empty());
    EXPECT_EQ(unknown, (Bytes{'Z', 'Z', 'Z', 'Z'}));
}

// These chunks consist of an image, so a null pointer is an error whatever the length says; IF1,
// B128 and GS accept it and are saved without a ROM.
TEST_F(ChunkSave, MissingImageDataIsBlockSize) {
    for (const auto& [id, recordBytes] :
         {std::pair{"RAMP", 12}, {"MFCE", 11}, {"GSRP", 12}, {"ROM", 15}, {"IF2R", 13}}) {
        SCOPED_TRACE(id);
        Bytes chunkRecord = record(id, recordBytes);
        expectFailure(chunkRecord, nullptr, 16384, ERR_BLOCK_SIZE);
    }
}

TEST_F(ChunkSave, WriteFailureGivesErrno) {
    Bytes z80 = record("Z80R", 45);
    // Fetched before closing, so that the save gets the number of a descriptor that is no longer
    // open. Nothing may open a file in between, or the number could be in use again.
    const int closedFd = target.fd();
    target.closeFile();
    SetQELLastError(0);
    EXPECT_EQ(SaveQELBlockToFilehandle(closedFd, z80.data(), nullptr, 0), 0);
    EXPECT_EQ(GetQELLastError(), static_cast<std::uint32_t>(EBADF));

    // Here the open succeeds and the write fails, which gives another errno. The part is skipped
    // on systems without this device.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        EXPECT_EQ(SaveQELBlockToFilehandle(full, z80.data(), nullptr, 0), 0);
        EXPECT_EQ(GetQELLastError(), static_cast<std::uint32_t>(ENOSPC));
        ::close(full);
    }
}

// A write that stops part way (here at a file size limit) is cut back off the file, so the chunks saved
// before stay whole and the failed one leaves nothing.
TEST_F(ChunkSave, WriteCutShortLeavesTheFileAsItWas) {
    Bytes header = qeltest::fileHeader();
    ASSERT_EQ(target.save(header), 1);
    // The file size limit applies to a whole process and, once lowered, its hard limit cannot be
    // raised again without privileges, so a child process takes it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process; ignored, it lets the write fail with EFBIG so
        // that save() can handle it.
        std::signal(SIGXFSZ, SIG_IGN);
        // The file already holds the 8-byte header, so 992 bytes of the 16395-byte chunk fit
        // before the limit.
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Bytes ramp = record("RAMP", 12);
        const Bytes page = qeltest::noise(16384, 2);
        // The result goes to the parent as an exit status. _exit() runs no destructors, so the
        // child does not remove the directory the parent still uses.
        const bool failedWithErrno = target.save(ramp, page) == 0 && GetQELLastError() == EFBIG;
        ::_exit(failedWithErrno ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(target.bytes(), qeltest::fileHeader());
    Bytes spcr = record("SPCR", 16);
    // Parent and child share one file offset through the forked descriptor, so this also shows
    // that the child moved it back: 8 + 16 = 24 bytes, with no gap between header and chunk.
    ASSERT_EQ(target.save(spcr), 1); // the descriptor is back at the end of the header
    EXPECT_EQ(target.bytes().size(), 24u);
}

} // namespace
