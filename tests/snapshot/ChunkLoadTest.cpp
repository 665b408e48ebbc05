// What each chunk kind hands to the callback when loaded, and the checks that stop it.
#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using qeltest::Bytes;
using qeltest::CallRecorder;
using qeltest::chunk;
using qeltest::deflated;
using qeltest::fixedFields;
using qeltest::snapshotOf;

// InPlace data are a pointer into the snapshot buffer itself, Inflated data lie in some other
// buffer, and NoData is a null pointer with length 0. checkLoad() tests each kind differently.
enum class Delivered { NoData, InPlace, Inflated };

// One chunk and the outcome expected from loading it. When error is not 0, delivered and data play
// no part in the check.
struct LoadCase {
    std::string name;
    Bytes chunk;
    std::uint32_t error; // 0: loads
    Delivered delivered; // how the data reach the callback when it loads
    Bytes data;          // the data handed over
};

// Both constants are initialized in the order they stand here, so kPackedPage has to stay below
// the page it is made from.
const Bytes kPage = qeltest::ramp(16384, 1);
const Bytes kPackedPage = deflated(kPage);

// The data default to empty, which suits chunks handed over without data and the embedded tape of
// length 0.
LoadCase ok(std::string name, Bytes bytes, Delivered delivered, Bytes data = {}) {
    return {std::move(name), std::move(bytes), 0, delivered, std::move(data)};
}

// The error must not be 0, since checkLoad() would then expect the chunk to load.
LoadCase fails(std::string name, Bytes bytes, std::uint32_t error) {
    return {std::move(name), std::move(bytes), error, Delivered::NoData, {}};
}

// The triples given to fixedFields() are offset, width and value. Offsets count from the start of
// the chunk, with its 8-byte ID and size: in a RAMP with 3 fixed bytes, {10, 1, 5} sets the last
// of them.
std::vector<LoadCase> memoryAndRomCases() {
    const Bytes rom32 = qeltest::ramp(32768, 7);
    const Bytes rom8 = qeltest::ramp(8192, 9);
    const Bytes mf = qeltest::ramp(8192, 3);
    // One byte short of a page; together with the 16385-byte ramps it shows that the length has to
    // match exactly and is not just a minimum or a maximum.
    const Bytes page16383 = qeltest::ramp(16383, 1);
    const Bytes ramp16384 = fixedFields(3, {{10, 1, 5}});
    // Bit 0 of the word at offset 8 marks a compressed RAMP. The flag sits elsewhere in other
    // chunks: bit 1 for MFCE and IF1, 0x20 for B128 and 0x80 for GS.
    const Bytes rampPacked = fixedFields(3, {{8, 2, 1}, {10, 1, 5}});
    // The two errors tell where a chunk was stopped. A length or size field that is wrong before
    // inflating gives ERR_BLOCK_SIZE, as for a raw RAMP of 16383 bytes or a ROM size of 20000. A
    // stream that is no zlib data or yields another length than expected gives ERR_ZLIB. The IF1
    // with a ROM size of 1000 is ERR_BLOCK_SIZE although its stream inflates to just that length,
    // because the size itself is not accepted.
    return {
        ok("RAMP raw", chunk("RAMP", ramp16384, kPage), Delivered::InPlace, kPage),
        ok("RAMP compressed", chunk("RAMP", rampPacked, kPackedPage), Delivered::Inflated, kPage),
        fails("RAMP raw of 16383 bytes", chunk("RAMP", ramp16384, page16383), ERR_BLOCK_SIZE),
        fails("RAMP raw of 16385 bytes", chunk("RAMP", ramp16384, qeltest::ramp(16385)), ERR_BLOCK_SIZE),
        fails("RAMP inflating to 16383 bytes", chunk("RAMP", rampPacked, deflated(page16383)), ERR_ZLIB),
        fails("RAMP inflating to 16385 bytes", chunk("RAMP", rampPacked, deflated(qeltest::ramp(16385))),
              ERR_ZLIB),
        fails("RAMP compressed but stored raw", chunk("RAMP", rampPacked, kPage), ERR_ZLIB),
        // Bit 1 of the RAMP flags means nothing to the library.
        ok("RAMP other flag bits", chunk("RAMP", fixedFields(3, {{8, 2, 0xFFFE}}), kPage), Delivered::InPlace,
           kPage),
        ok("MFCE raw", chunk("MFCE", fixedFields(2, {{9, 1, 0x01}}), mf), Delivered::InPlace, mf),
        ok("MFCE compressed (flag bit 1)", chunk("MFCE", fixedFields(2, {{9, 1, 0x02}}), deflated(mf)),
           Delivered::Inflated, mf),
        fails("MFCE raw of a 16K page", chunk("MFCE", fixedFields(2), kPage), ERR_BLOCK_SIZE),
        ok("GSRP raw", chunk("GSRP", fixedFields(3), rom32), Delivered::InPlace, rom32),
        ok("GSRP compressed", chunk("GSRP", fixedFields(3, {{8, 2, 1}}), deflated(rom32)),
           Delivered::Inflated, rom32),
        fails("GSRP of a 16K page", chunk("GSRP", fixedFields(3, {{8, 2, 1}}), kPackedPage), ERR_ZLIB),

        ok("ROM raw", chunk("ROM", fixedFields(6, {{10, 4, 16384}}), kPage), Delivered::InPlace, kPage),
        // The raw data length is not compared with the size field.
        ok("ROM raw shorter than its size", chunk("ROM", fixedFields(6, {{10, 4, 65536}}), Bytes(100, 5)),
           Delivered::InPlace, Bytes(100, 5)),
        ok("ROM compressed", chunk("ROM", fixedFields(6, {{8, 2, 1}, {10, 4, 32768}}), deflated(rom32)),
           Delivered::Inflated, rom32),
        fails("ROM of 20000 bytes", chunk("ROM", fixedFields(6, {{10, 4, 20000}}), Bytes(20000)),
              ERR_BLOCK_SIZE),
        fails("ROM inflating to less than its size",
              chunk("ROM", fixedFields(6, {{8, 2, 1}, {10, 4, 65536}}), deflated(rom32)), ERR_ZLIB),

        ok("IF2R", chunk("IF2R", fixedFields(4, {{8, 4, uint32_t(kPackedPage.size())}}), kPackedPage),
           Delivered::Inflated, kPage),
        fails("IF2R compressed size one more than its data",
              chunk("IF2R", fixedFields(4, {{8, 4, uint32_t(kPackedPage.size() + 1)}}), kPackedPage),
              ERR_BLOCK_SIZE),
        fails("IF2R inflating to 8K",
              chunk("IF2R", fixedFields(4, {{8, 4, uint32_t(deflated(rom8).size())}}), deflated(rom8)),
              ERR_ZLIB),

        ok("IF1 without ROM", chunk("IF1", fixedFields(40), Bytes(16384, 1)), Delivered::NoData),
        ok("IF1 raw 8K", chunk("IF1", fixedFields(40, {{46, 2, 8192}}), rom8), Delivered::InPlace, rom8),
        ok("IF1 raw 16K, ROM size ignored", chunk("IF1", fixedFields(40, {{46, 2, 1}}), kPage),
           Delivered::InPlace, kPage),
        ok("IF1 compressed (flag bit 1)",
           chunk("IF1", fixedFields(40, {{8, 2, 2}, {46, 2, 8192}}), deflated(rom8)), Delivered::Inflated,
           rom8),
        fails("IF1 raw of 100 bytes", chunk("IF1", fixedFields(40, {{46, 2, 100}}), Bytes(100)),
              ERR_BLOCK_SIZE),
        fails("IF1 inflating to its odd ROM size",
              chunk("IF1", fixedFields(40, {{8, 2, 2}, {46, 2, 1000}}), deflated(Bytes(1000, 4))),
              ERR_BLOCK_SIZE),
        fails("IF1 inflating to other than its ROM size",
              chunk("IF1", fixedFields(40, {{8, 2, 2}, {46, 2, 8192}}), deflated(kPage)), ERR_ZLIB),

        ok("B128 without ROM, data ignored", chunk("B128", fixedFields(10, {{8, 4, 0x20}}), Bytes(10, 1)),
           Delivered::NoData),
        ok("B128 raw ROM", chunk("B128", fixedFields(10, {{8, 4, 0x02}}), kPage), Delivered::InPlace, kPage),
        ok("B128 compressed ROM", chunk("B128", fixedFields(10, {{8, 4, 0x22}}), kPackedPage),
           Delivered::Inflated, kPage),
        fails("B128 raw ROM of 100 bytes", chunk("B128", fixedFields(10, {{8, 4, 0x02}}), Bytes(100)),
              ERR_BLOCK_SIZE),
        fails("B128 compressed 32K", chunk("B128", fixedFields(10, {{8, 4, 0x22}}), deflated(rom32)),
              ERR_ZLIB),
        ok("GS without ROM", chunk("GS", fixedFields(46, {{18, 1, 0x80}})), Delivered::NoData),
        ok("GS raw ROM", chunk("GS", fixedFields(46, {{18, 1, 0x40}}), rom32), Delivered::InPlace, rom32),
        ok("GS compressed ROM", chunk("GS", fixedFields(46, {{18, 1, 0xC0}}), deflated(rom32)),
           Delivered::Inflated, rom32),
        fails("GS raw 16K", chunk("GS", fixedFields(46, {{18, 1, 0x40}}), kPage), ERR_BLOCK_SIZE),

        // Chunks whose data are only written: handed over without data, whatever they hold.
        ok("CRTR with custom data", chunk("CRTR", Bytes(36, 'q'), Bytes(20, 1)), Delivered::NoData),
        ok("MDRV", chunk("MDRV", fixedFields(12), Bytes{'a', 0}), Delivered::NoData),
        ok("DSK", chunk("DSK", fixedFields(7), Bytes{'a', 0}), Delivered::NoData),
    };
}

std::vector<LoadCase> tapeAndDiskCases() {
    const Bytes tape = qeltest::ramp(5000, 2);
    const Bytes packedTape = deflated(tape);
    // In the flags, bit 0 means embedded and bit 1 compressed, so 3 is both. The two sizes matter
    // for embedded compressed tapes: packedBytes must equal the chunk's data length and imageBytes
    // the inflated length. A raw tape of 5000 bytes loads with both at 0.
    const auto tapeFields = [&](std::uint32_t flags, std::uint32_t imageBytes, std::uint32_t packedBytes) {
        return fixedFields(28, {{8, 2, 3}, {10, 2, flags}, {12, 4, imageBytes}, {16, 4, packedBytes}});
    };
    const std::uint32_t packedBytes = static_cast<std::uint32_t>(packedTape.size());
    const Bytes disk = qeltest::ramp(200000, 4);
    // One byte more than 1 MiB. The BDSK cases state no image size, so the loader has to find it
    // by inflating; this image and the one of exactly 1048576 bytes test both sides of that
    // boundary.
    const Bytes largeDisk = qeltest::noise(1048577, 4);
    // Kept in a variable so that a case can cut 9 bytes off its end: the 4-byte zlib checksum and
    // 5 bytes of the deflate data before it.
    const Bytes packedLargeDisk = deflated(largeDisk);
    // A TAPE claiming 0xFFFFFFFF bytes has to end in ERR_ZLIB just like one claiming 5001, not in
    // a memory error. For BDSK the bound is 64 MiB: an image of 67108865 zero bytes packs into a
    // small chunk, yet inflating it is refused.
    return {
        ok("TAPE not embedded", chunk("TAPE", tapeFields(2, 5, 9), Bytes{'a', '.', 't', 'z', 'x', 0}),
           Delivered::NoData),
        ok("TAPE embedded raw", chunk("TAPE", tapeFields(1, 0, 0), tape), Delivered::InPlace, tape),
        ok("TAPE embedded raw and empty", chunk("TAPE", tapeFields(1, 0, 0)), Delivered::InPlace),
        ok("TAPE embedded compressed", chunk("TAPE", tapeFields(3, 5000, packedBytes), packedTape),
           Delivered::Inflated, tape),
        fails("TAPE compressed size off by one",
              chunk("TAPE", tapeFields(3, 5000, packedBytes - 1), packedTape), ERR_BLOCK_SIZE),
        fails("TAPE inflating short of its size", chunk("TAPE", tapeFields(3, 5001, packedBytes), packedTape),
              ERR_ZLIB),
        fails("TAPE inflating past its size", chunk("TAPE", tapeFields(3, 4999, packedBytes), packedTape),
              ERR_ZLIB),
        fails("TAPE claiming 4 GiB from a few bytes",
              chunk("TAPE", tapeFields(3, 0xFFFFFFFF, packedBytes), packedTape), ERR_ZLIB),
        ok("BDSK not embedded", chunk("BDSK", fixedFields(7, {{8, 4, 2}}), Bytes{'d', 0}), Delivered::NoData),
        ok("BDSK embedded raw", chunk("BDSK", fixedFields(7, {{8, 4, 1}}), disk), Delivered::InPlace, disk),
        ok("BDSK embedded compressed", chunk("BDSK", fixedFields(7, {{8, 4, 3}}), deflated(disk)),
           Delivered::Inflated, disk),
        ok("BDSK of exactly 1 MiB",
           chunk("BDSK", fixedFields(7, {{8, 4, 3}}), deflated(qeltest::ramp(1048576))), Delivered::Inflated,
           qeltest::ramp(1048576)),
        ok("BDSK larger than 1 MiB", chunk("BDSK", fixedFields(7, {{8, 4, 3}}), deflated(largeDisk)),
           Delivered::Inflated, largeDisk),
        fails("BDSK inflating past 64 MiB",
              chunk("BDSK", fixedFields(7, {{8, 4, 3}}), deflated(Bytes((64u << 20) + 1, 0))), ERR_ZLIB),
        fails("BDSK stream cut short",
              chunk("BDSK", fixedFields(7, {{8, 4, 3}}),
                    Bytes(packedLargeDisk.begin(), packedLargeDisk.end() - 9)),
              ERR_ZLIB),
        fails("BDSK corrupt stream", chunk("BDSK", fixedFields(7, {{8, 4, 3}}), Bytes(50, 0x55)), ERR_ZLIB),
    };
}

// Loads a snapshot made of the file header, the chunk under test and an SPCR chunk, then compares
// the recorded callbacks with the case. The header gets a callback of its own, so the chunk under
// test is call 1.
void checkLoad(const LoadCase& c) {
    SCOPED_TRACE(c.name);
    CallRecorder recorder;
    // A chunk after the one under test shows whether the walk went on.
    const Bytes snapshot = snapshotOf({c.chunk, chunk("SPCR", Bytes(8))});
    // Cleared first so that an error left by an earlier case cannot pass for this one.
    SetQELLastError(0);
    const std::int32_t result = recorder.load(snapshot);
    if (c.error != 0) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GetQELLastError(), c.error);
        // That single call is the file header.
        EXPECT_EQ(recorder.calls.size(), 1u); // checked before its callback
        return;
    }
    ASSERT_EQ(result, 1);
    // Header, chunk under test and SPCR. ASSERT is needed because calls[1] is read next.
    ASSERT_EQ(recorder.calls.size(), 3u);
    const qeltest::Call& call = recorder.calls[1];
    // The chunk starts right behind the 8-byte file header.
    EXPECT_EQ(call.chunkAddress, recorder.snapshotAddress() + 8);
    EXPECT_EQ(call.chunk, c.chunk);
    // The data end the chunk, so their offset is the difference in size: for a raw RAMP 16395 -
    // 16384 = 11. For inflated data, which can be longer than the chunk, the unsigned subtraction
    // may wrap; the InPlace branch is the one place that uses the result.
    const std::size_t dataOffset = c.chunk.size() - c.data.size();
    switch (c.delivered) {
    case Delivered::NoData:
        // This holds even if the chunk carries bytes, as the IF1 without ROM does with 16384 of
        // them.
        EXPECT_EQ(call.dataAddress, nullptr);
        EXPECT_EQ(call.length, 0u);
        break;
    case Delivered::InPlace:
        // Comparing addresses shows that nothing was copied. The empty embedded tape is held to
        // this as well: its data address is offset 36, the end of its chunk, and not null.
        EXPECT_EQ(call.dataAddress, recorder.snapshotAddress() + 8 + dataOffset);
        EXPECT_EQ(call.data, c.data);
        break;
    case Delivered::Inflated:
        // The test leaves open where the inflated bytes are kept and asks for a buffer with the
        // right length and content.
        EXPECT_NE(call.dataAddress, nullptr);
        EXPECT_EQ(call.length, c.data.size());
        EXPECT_TRUE(call.data == c.data);
        break;
    }
}

TEST(ChunkLoad, MemoryPagesAndRoms) {
    for (const LoadCase& c : memoryAndRomCases()) {
        checkLoad(c);
    }
}

TEST(ChunkLoad, TapeAndDiskImages) {
    for (const LoadCase& c : tapeAndDiskCases()) {
        checkLoad(c);
    }
}

// A chunk with data handling that is too short for its fixed fields fails, even as the snapshot's last
// bytes, where reading its fields would run past the end.
TEST(ChunkLoad, ChunkShorterThanItsFixedFieldsIsBlockSize) {
    // The counts leave out the 8 bytes of ID and size in front of the fixed fields.
    const struct {
        const char* id;
        std::size_t fixedBytes;
    } kinds[] = {{"RAMP", 3}, {"MFCE", 2},  {"GSRP", 3}, {"ROM", 6},   {"IF2R", 4},
                 {"IF1", 40}, {"B128", 10}, {"GS", 46},  {"TAPE", 28}, {"BDSK", 7}};
    for (const auto& kind : kinds) {
        // The two ends of the too-short range: no fields at all, and one byte missing, such as 39
        // of the 40 for IF1.
        for (const std::size_t size : {std::size_t{0}, kind.fixedBytes - 1}) {
            SCOPED_TRACE(std::string(kind.id) + " of size " + std::to_string(size));
            CallRecorder recorder;
            SetQELLastError(0);
            // The 0xFF filler sets the flag bits, so a loader that looked at the flags before the
            // length would take the compressed or embedded path.
            EXPECT_EQ(recorder.load(snapshotOf({chunk(kind.id, Bytes(size, 0xFF))})), 0);
            EXPECT_EQ(GetQELLastError(), ERR_BLOCK_SIZE);
            // The file header was handed over before the short chunk was reached.
            EXPECT_EQ(recorder.calls.size(), 1u);
        }
    }
}

// Pages before a failing chunk were already handed over; the failure comes before the next callback.
TEST(ChunkLoad, FailureAfterEarlierPagesWereHandedOver) {
    CallRecorder recorder;
    const Bytes rampPacked = fixedFields(3, {{8, 2, 1}});
    // A compressed page, a raw page, a raw page one byte short and a chunk that must not be
    // reached.
    const Bytes snapshot =
        snapshotOf({chunk("RAMP", rampPacked, kPackedPage), chunk("RAMP", fixedFields(3), kPage),
                    chunk("RAMP", fixedFields(3), Bytes(16383)), chunk("SPCR", Bytes(8))});
    EXPECT_EQ(recorder.load(snapshot), 0);
    EXPECT_EQ(GetQELLastError(), ERR_BLOCK_SIZE);
    // The header and the two good pages; neither the short page nor the SPCR got a callback.
    ASSERT_EQ(recorder.calls.size(), 3u);
    // The first page was inflated and the second handed over in place, and both must show the same
    // content.
    EXPECT_EQ(recorder.calls[1].data, kPage);
    EXPECT_EQ(recorder.calls[2].data, kPage);
}

} // namespace
