/*
 * Checks the compressor and decompressor of single memory blocks, which return the number of bytes
 * written, or -1 on failure. Two helpers pass whole vectors to them, with the size of the
 * destination as its capacity. The tests therefore size the destination first and cut it to the
 * returned count afterwards. They cover agreement with zlib itself, round trips, destinations at
 * the exact limit, damaged streams, and the last error staying as it was.
 */
#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <zlib.h>

namespace {

using qeltest::Bytes;

// The destination is not resized here: its size on entry is the room offered, and only the result
// tells how much of it was filled.
std::int32_t compress(const Bytes& src, Bytes& dst) {
    return ZLIB_CompressBlock(src.data(), static_cast<std::uint32_t>(src.size()), dst.data(),
                              static_cast<std::uint32_t>(dst.size()));
}

std::int32_t decompress(const Bytes& src, Bytes& dst) {
    return ZLIB_DecompressBlock(src.data(), static_cast<std::uint32_t>(src.size()), dst.data(),
                                static_cast<std::uint32_t>(dst.size()));
}

TEST(ZlibBlock, CompressesToALevel9ZlibStream) {
    const Bytes page = qeltest::ramp(16384);
    Bytes packed(65536);
    const std::int32_t count = compress(page, packed);
    ASSERT_GT(count, 0);
    // The count must be known to be positive by now, since -1 would turn into a huge unsigned
    // size.
    packed.resize(count);

    // The same stream as zlib's own one-shot compress2 at level 9: header, deflate data, Adler-32.
    Bytes reference(compressBound(page.size()));
    // compress2 reads this as the room available and replaces it with the length of the stream.
    uLongf referenceBytes = reference.size();
    ASSERT_EQ(compress2(reference.data(), &referenceBytes, page.data(), page.size(), 9), Z_OK);
    reference.resize(referenceBytes);
    EXPECT_EQ(packed, reference);
    EXPECT_EQ(packed[0], 0x78);
    EXPECT_EQ(packed[1], 0xDA); // the header's level bits say "maximum compression"
}

TEST(ZlibBlock, RoundTripGivesTheBytesBack) {
    // The empty block is a real case: its stream still has a header and a checksum, so the packed
    // count is above 0 while the unpacked count is 0.
    for (const Bytes& original : {Bytes{}, Bytes{42}, qeltest::ramp(16384), qeltest::noise(20000, 3)}) {
        Bytes packed(original.size() + 64);
        const std::int32_t packedBytes = compress(original, packed);
        ASSERT_GT(packedBytes, 0) << original.size();
        packed.resize(packedBytes);
        // Ten spare bytes show that the result is the length of the data and not the capacity: for
        // 16384 bytes the buffer has 16394, and 16384 must come back.
        Bytes unpacked(original.size() + 10, 0xEE);
        ASSERT_EQ(decompress(packed, unpacked), static_cast<std::int32_t>(original.size()));
        unpacked.resize(original.size());
        EXPECT_EQ(unpacked, original);
    }
}

TEST(ZlibBlock, CompressFailsWhenTheStreamDoesNotFit) {
    const Bytes data = qeltest::noise(1000, 9);
    Bytes packed(1000); // incompressible data need more than they had
    EXPECT_EQ(compress(data, packed), -1);
    EXPECT_EQ(ZLIB_CompressBlock(data.data(), 1000, nullptr, 0), -1);

    // A destination of exactly the stream's length is enough; one byte less is not.
    for (const Bytes& original : {qeltest::ramp(20000), qeltest::noise(20000, 4)}) {
        // The helper packs into a roomy buffer, 20264 bytes for these 20000, and so yields the
        // true stream length for the two limits tested next.
        const std::size_t streamBytes = qeltest::deflated(original).size();
        Bytes exact(streamBytes);
        EXPECT_EQ(compress(original, exact), static_cast<std::int32_t>(streamBytes));
        Bytes oneShort(streamBytes - 1);
        EXPECT_EQ(compress(original, oneShort), -1);
    }
}

TEST(ZlibBlock, DecompressFailures) {
    const Bytes original = qeltest::ramp(16384);
    const Bytes packed = qeltest::deflated(original);

    Bytes oneByteShort(original.size() - 1);
    EXPECT_EQ(decompress(packed, oneByteShort), -1);

    // This buffer is known to be large enough, so the failures below that reuse it come from the
    // stream and not from a lack of room.
    Bytes exact(original.size());
    EXPECT_EQ(decompress(packed, exact), 16384);

    Bytes truncated(packed.begin(), packed.end() - 1); // the Adler-32 trailer is incomplete
    EXPECT_EQ(decompress(truncated, exact), -1);

    Bytes corrupt = packed;
    // Flipping one bit changes only the stored checksum. The deflate data stay intact, so the
    // failure has to come from comparing the checksum.
    corrupt[corrupt.size() - 1] ^= 0x01; // wrong checksum
    EXPECT_EQ(decompress(corrupt, exact), -1);

    Bytes rawDeflate(packed.begin() + 2, packed.end()); // no zlib header
    EXPECT_EQ(decompress(rawDeflate, exact), -1);

    EXPECT_EQ(ZLIB_DecompressBlock(nullptr, 0, exact.data(), 16384), -1);
}

TEST(ZlibBlock, SetsNoLastError) {
    // A marker is set first, and both calls after it fail. Finding the marker unchanged shows that
    // failure is reported by the result alone.
    SetQELLastError(0x77);
    Bytes small(4);
    EXPECT_EQ(compress(qeltest::noise(100, 1), small), -1);
    EXPECT_EQ(decompress(Bytes{1, 2, 3}, small), -1);
    EXPECT_EQ(GetQELLastError(), 0x77u);
}

} // namespace
