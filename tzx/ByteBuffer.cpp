/*
 * Implements a bounded byte array whose reads and writes go through one shared cursor. Integers
 * and floating-point values pass through readValue and writeValue, which place single bytes
 * according to the current byte order, while strings and raw bytes are copied in sequence and
 * ignore that order. Whatever does not fit is left out, yet the cursor still moves by the full
 * requested length, so later fields keep their offsets.
 */
#include "tzx/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace {

// Where byte `i` (0 least significant) of a `width`-byte value sits in the buffer. Middle-endian keeps
// the 16-bit halves in reverse order, each half little-endian; it is meant for even widths, and an
// index that falls outside the value (odd widths) yields -1.
int storedIndex(int32_t order, unsigned width, unsigned i) {
    int w = static_cast<int>(width);
    int k = static_cast<int>(i);
    int index;
    switch (order) {
    case ByteBuffer::LittleEndian:
        index = k;
        break;
    case ByteBuffer::BigEndian:
        // Byte 0, the least significant, goes last: at width 4 it sits at index 3.
        index = w - 1 - k;
        break;
    default:
        // At width 4, bytes 0, 1, 2, 3 sit at indexes 2, 3, 0, 1, so 0x0A0B0C0D is stored as 0B 0A
        // 0D 0C.
        index = (k % 2 == 1) ? w - k : w - k - 2;
        break;
    }
    return (index >= 0 && index < w) ? index : -1;
}

} // namespace

// Starts in the host's byte order, so code that handles a fixed file format must call setByteOrder
// to get the same bytes on every host.
ByteBuffer::ByteBuffer(uint64_t size) : data(size, 0), byteOrder(hostByteOrder()) {}

ByteBuffer::ByteBuffer(const uint8_t* initial, uint64_t size) : ByteBuffer(size) {
    if (initial && size > 0)
        std::memcpy(data.data(), initial, size);
}

int32_t ByteBuffer::hostByteOrder() {
    const uint8_t probe[4] = {0x00, 0x01, 0x02, 0x03};
    uint32_t native;
    std::memcpy(&native, probe, sizeof native);
    if (native == 0x03020100u)
        return LittleEndian;
    if (native == 0x00010203u)
        return BigEndian;
    return MiddleEndian;
}

// Assembles the value from its least significant byte up: little-endian bytes 34 12 give 0x34 |
// 0x12 << 8 = 0x1234. A byte outside the buffer adds nothing and so counts as 0.
uint64_t ByteBuffer::readValue(unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        int index = storedIndex(byteOrder, width, i);
        uint64_t offset = position + static_cast<uint64_t>(index);
        // The index is tested first because -1 becomes a huge number in the unsigned sum; offset
        // >= position rejects a sum that wrapped around.
        if (index >= 0 && offset >= position && offset < data.size())
            value |= static_cast<uint64_t>(data[offset]) << (8 * i);
    }
    position += width;
    return value;
}

bool ByteBuffer::checkedWrite(uint64_t offset, uint8_t value) {
    if (offset >= data.size()) {
        assert(!"ByteBuffer: write past the end of the buffer");
        return false;
    }
    data[offset] = value;
    return true;
}

// Bits above the width are dropped: writeU24(0x01020304) stores 0x020304.
void ByteBuffer::writeValue(uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
        int index = storedIndex(byteOrder, width, i);
        if (index >= 0)
            checkedWrite(position + static_cast<uint64_t>(index), static_cast<uint8_t>(value >> (8 * i)));
    }
    position += width;
}

uint8_t ByteBuffer::readU8() {
    return static_cast<uint8_t>(readValue(1));
}
uint16_t ByteBuffer::readU16() {
    return static_cast<uint16_t>(readValue(2));
}
uint32_t ByteBuffer::readU24() {
    return static_cast<uint32_t>(readValue(3));
}
uint32_t ByteBuffer::readU32() {
    return static_cast<uint32_t>(readValue(4));
}
uint64_t ByteBuffer::readU64() {
    return readValue(8);
}
float ByteBuffer::readF32() {
    // Keeps the bit pattern rather than converting the number, so the byte order is applied to the
    // integer.
    return std::bit_cast<float>(readU32());
}
double ByteBuffer::readF64() {
    return std::bit_cast<double>(readU64());
}

std::string ByteBuffer::readString(uint64_t n) {
    std::string text;
    if (position < data.size()) {
        uint64_t available = std::min<uint64_t>(n, data.size() - position);
        text.assign(reinterpret_cast<const char*>(data.data() + position), available);
    }
    // Moves by n even when the text was cut short: with 5 bytes left and n = 8, the text has 5
    // characters and the cursor ends 3 past the end.
    position += n;
    return text;
}

void ByteBuffer::writeU8(uint8_t value) {
    writeValue(value, 1);
}
void ByteBuffer::writeU16(uint16_t value) {
    writeValue(value, 2);
}
void ByteBuffer::writeU24(uint32_t value) {
    writeValue(value, 3);
}
void ByteBuffer::writeU32(uint32_t value) {
    writeValue(value, 4);
}
void ByteBuffer::writeU64(uint64_t value) {
    writeValue(value, 8);
}
void ByteBuffer::writeF32(float value) {
    writeU32(std::bit_cast<uint32_t>(value));
}
void ByteBuffer::writeF64(double value) {
    writeU64(std::bit_cast<uint64_t>(value));
}

void ByteBuffer::writeBytes(const uint8_t* bytes, uint64_t n) {
    // An empty source may come with a null pointer, which must not reach memcpy.
    if (n == 0)
        return;
    // The cursor may already be past the end, where size minus position would wrap around, hence
    // the test before the subtraction.
    uint64_t fits = position < data.size() ? std::min<uint64_t>(n, data.size() - position) : 0;
    assert(fits == n && "ByteBuffer: write past the end of the buffer");
    if (fits > 0)
        std::memcpy(data.data() + position, bytes, fits);
    position += n;
}

void ByteBuffer::writeString(const std::string& text) {
    writeBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void ByteBuffer::writeFromStream(std::istream& in, uint64_t n) {
    // Bulk read of what fits; the rest of the `n` bytes, and whatever the input lacks, is 0xFF.
    uint64_t fits = position < data.size() ? std::min<uint64_t>(n, data.size() - position) : 0;
    assert(fits == n && "ByteBuffer: write past the end of the buffer");
    uint64_t got = 0;
    if (fits > 0 && in.good()) {
        in.read(reinterpret_cast<char*>(data.data() + position), static_cast<std::streamsize>(fits));
        // A short input delivers fewer bytes than asked for: with room for 10 and 6 left in the
        // stream, the last 4 are filled with 0xFF below.
        got = static_cast<uint64_t>(in.gcount());
    }
    if (got < fits)
        std::memset(data.data() + position + got, 0xFF, fits - got);
    // Bytes that do not fit are still taken from the input, as n single-character gets would.
    if (fits < n)
        in.ignore(static_cast<std::streamsize>(n - fits));
    position += n;
}
