/*
 * Pins down a fixed-size byte buffer with a cursor and a selectable byte order. Numbers, strings
 * and stream bytes go in at the cursor, which moves on by the width written; seeking back to 0
 * lets the same buffer be read again. Running short is handled differently by route: a number read
 * past the end gets zero bytes, a string stops at the end, and a stream that ends early is filled
 * up with 0xFF. Writes past the end never enlarge the buffer.
 */
#include "tzx/ByteBuffer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "TapeTestSupport.h"

using tzx_test::Bytes;
using tzx_test::operator+;
using tzx_test::bytes;
using tzx_test::textBytes;

namespace {

// Copies the whole storage whatever the cursor position is, so bytes that were not written show up
// as well.
Bytes contents(const ByteBuffer& buffer) {
    return Bytes(buffer.getData(), buffer.getData() + buffer.getSize());
}

// width picks the methods under test and has to equal the size of stored; value has to fit in that
// many bytes, since the read result is compared with it in full.
struct OrderCase {
    int32_t order;
    unsigned width;
    uint64_t value;
    Bytes stored;
};

class ByteOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ByteOrderTest, WritesAndReadsBackInOrder) {
    const OrderCase& c = GetParam();
    ByteBuffer buffer(c.width);
    buffer.setByteOrder(c.order);
    switch (c.width) {
    case 1:
        buffer.writeU8(static_cast<uint8_t>(c.value));
        break;
    case 2:
        buffer.writeU16(static_cast<uint16_t>(c.value));
        break;
    case 3:
        buffer.writeU24(static_cast<uint32_t>(c.value));
        break;
    case 4:
        buffer.writeU32(static_cast<uint32_t>(c.value));
        break;
    case 8:
        buffer.writeU64(c.value);
        break;
    }
    EXPECT_EQ(contents(buffer), c.stored);
    EXPECT_TRUE(buffer.atEnd());

    // Reads from the expected bytes and not from the buffer just written, so a mistake shared by
    // the write and read methods cannot cancel out.
    ByteBuffer reader(c.stored.data(), c.stored.size());
    reader.setByteOrder(c.order);
    uint64_t read = 0;
    switch (c.width) {
    case 1:
        read = reader.readU8();
        break;
    case 2:
        read = reader.readU16();
        break;
    case 3:
        read = reader.readU24();
        break;
    case 4:
        read = reader.readU32();
        break;
    case 8:
        read = reader.readU64();
        break;
    }
    EXPECT_EQ(read, c.value);
    EXPECT_EQ(reader.getPosition(), c.width);
}

// Middle-endian stores the more significant 16-bit word first, but each word with its low byte
// first: 0x12345678 splits into 0x1234 and 0x5678, giving 34 12 78 56. For two bytes this is the
// same as little-endian.
INSTANTIATE_TEST_SUITE_P(
    Orders, ByteOrderTest,
    ::testing::Values(
        OrderCase{ByteBuffer::LittleEndian, 1, 0xAB, bytes({0xAB})},
        OrderCase{ByteBuffer::LittleEndian, 2, 0x03E8, bytes({0xE8, 0x03})},
        OrderCase{ByteBuffer::LittleEndian, 3, 0x011170, bytes({0x70, 0x11, 0x01})},
        OrderCase{ByteBuffer::LittleEndian, 4, 0x12345678, bytes({0x78, 0x56, 0x34, 0x12})},
        OrderCase{ByteBuffer::LittleEndian, 8, 0x0102030405060708ull, bytes({8, 7, 6, 5, 4, 3, 2, 1})},
        OrderCase{ByteBuffer::BigEndian, 2, 0x03E8, bytes({0x03, 0xE8})},
        OrderCase{ByteBuffer::BigEndian, 3, 0x011170, bytes({0x01, 0x11, 0x70})},
        OrderCase{ByteBuffer::BigEndian, 4, 0x12345678, bytes({0x12, 0x34, 0x56, 0x78})},
        OrderCase{ByteBuffer::MiddleEndian, 2, 0x03E8, bytes({0xE8, 0x03})},
        OrderCase{ByteBuffer::MiddleEndian, 4, 0x12345678, bytes({0x34, 0x12, 0x78, 0x56})},
        OrderCase{ByteBuffer::MiddleEndian, 8, 0x0102030405060708ull, bytes({2, 1, 4, 3, 6, 5, 8, 7})}));

TEST(ByteBufferTest, NewBufferIsZeroFilledWithHostOrder) {
    ByteBuffer buffer(5);
    EXPECT_EQ(contents(buffer), Bytes(5, 0));
    EXPECT_EQ(buffer.getPosition(), 0u);
    EXPECT_FALSE(buffer.atEnd());
    // The machines this runs on are little-endian.
    EXPECT_EQ(buffer.getByteOrder(), ByteBuffer::LittleEndian);
    EXPECT_EQ(ByteBuffer::hostByteOrder(), ByteBuffer::LittleEndian);
}

TEST(ByteBufferTest, FloatsRoundTrip) {
    ByteBuffer buffer(12);
    buffer.setByteOrder(ByteBuffer::BigEndian);
    buffer.writeF32(1.5f);
    buffer.writeF64(-0.25);
    // 1.5f is 0x3FC00000 and -0.25 is 0xBFD0000000000000 in IEEE 754. Both are exact in binary, so
    // plain equality holds after the round trip.
    EXPECT_EQ(contents(buffer), bytes({0x3F, 0xC0, 0, 0, 0xBF, 0xD0, 0, 0, 0, 0, 0, 0}));
    buffer.seek(0);
    EXPECT_EQ(buffer.readF32(), 1.5f);
    EXPECT_EQ(buffer.readF64(), -0.25);
}

TEST(ByteBufferTest, StringsKeepZeroBytes) {
    ByteBuffer buffer(6);
    // The explicit length is needed: without it the std::string constructor would stop at the zero
    // byte and hold only "A".
    buffer.writeString(std::string("A\0B", 3));
    const uint8_t tail[] = {'x', 'y', 'z'};
    buffer.writeBytes(tail, 3);
    buffer.seek(0);
    EXPECT_EQ(buffer.readString(6), std::string("A\0Bxyz", 6));
    EXPECT_TRUE(buffer.atEnd());
}

TEST(ByteBufferTest, ReadsPastTheEndGiveZero) {
    const Bytes data = bytes({0x11, 0x22, 0x33});
    ByteBuffer buffer(data.data(), data.size());
    buffer.setByteOrder(ByteBuffer::LittleEndian);
    buffer.seek(2);
    EXPECT_EQ(buffer.readU32(), 0x33u); // one byte present, three missing
    // The cursor moves by the full width, 2 + 4 = 6, although the buffer has only three bytes.
    EXPECT_EQ(buffer.getPosition(), 6u);
    EXPECT_TRUE(buffer.atEnd());
    EXPECT_EQ(buffer.readU8(), 0u);
    buffer.seek(1000000);
    EXPECT_EQ(buffer.readU16(), 0u);
    ByteBuffer empty(0);
    EXPECT_TRUE(empty.atEnd());
    EXPECT_EQ(empty.readU24(), 0u);
}

TEST(ByteBufferTest, StringPastTheEndStopsAtTheEnd) {
    const Bytes data = textBytes("Hello");
    ByteBuffer buffer(data.data(), data.size());
    buffer.seek(3);
    EXPECT_EQ(buffer.readString(100), "lo");
    EXPECT_EQ(buffer.readString(4), "");
    // Needs a cursor wider than 32 bits: cut to 32 bits, 2^40 would become 0 and the read would
    // return "Hello".
    buffer.seek(1ull << 40);
    EXPECT_EQ(buffer.readString(0xFFFFFFFFu), "");
}

TEST(ByteBufferTest, WritePastTheEndIsDroppedAndAsserted) {
    ByteBuffer buffer(3);
    buffer.setByteOrder(ByteBuffer::LittleEndian);
    // In debug and sanitizer builds such a write is a caught programming error; otherwise the bytes
    // that fall outside are dropped and those inside are stored.
    buffer.seek(2);
    EXPECT_DEBUG_DEATH(buffer.writeU16(0xBBAA), "write past the end");
    buffer.seek(1);
    EXPECT_DEBUG_DEATH(buffer.writeString("xyz"), "write past the end");
    buffer.seek(3);
    EXPECT_DEBUG_DEATH(buffer.writeU8(0x55), "write past the end");
#ifdef NDEBUG
    // The calls ran in this process: 0xAA lands in byte 2, then 'x' and 'y' go to bytes 1 and 2,
    // replacing it, and the last write falls wholly outside.
    EXPECT_EQ(contents(buffer), bytes({0, 'x', 'y'}));
#else
    // Here the death test runs each write in a child process, so this buffer keeps its zeros.
    EXPECT_EQ(contents(buffer), bytes({0, 0, 0}));
#endif
}

TEST(ByteBufferTest, StreamBytesPastTheEndOfInputAreFF) {
    std::istringstream in(std::string("\x01\x02", 2));
    ByteBuffer buffer(5);
    buffer.writeFromStream(in, 5);
    EXPECT_EQ(contents(buffer), bytes({0x01, 0x02, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(buffer.atEnd());
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST(ByteBufferTest, StreamReadTakesExactlyTheBytesAsked) {
    std::istringstream in(std::string("abcdef"));
    ByteBuffer buffer(3);
    buffer.writeFromStream(in, 3);
    EXPECT_EQ(contents(buffer), textBytes("abc"));
    // Nothing is read ahead, so the next reader of the stream starts at the fourth byte.
    EXPECT_EQ(in.get(), 'd');
}

TEST(ByteBufferTest, CopyIsDeep) {
    ByteBuffer original(2);
    original.setByteOrder(ByteBuffer::BigEndian);
    original.writeU8(7);
    ByteBuffer copy(original);
    // The original is overwritten only after the copy is made; shared storage would turn the
    // copy's bytes into FF FF.
    original.seek(0);
    original.writeU16(0xFFFF);
    EXPECT_EQ(contents(copy), bytes({7, 0}));
    EXPECT_EQ(copy.getPosition(), 1u);
    EXPECT_EQ(copy.getByteOrder(), ByteBuffer::BigEndian);
}

} // namespace
