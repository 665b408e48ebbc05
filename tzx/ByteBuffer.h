#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// A fixed-size, zero-filled byte array with a cursor and a byte order for multi-byte values.
//
// Every access is bounds-checked: a byte read at or past the end reads as 0, and a byte written there
// is dropped (and asserted in debug builds, since no caller of the system writes outside what it
// sized). The cursor advances by the full width either way, so a damaged block read past its end
// gives zeros and never touches memory outside the buffer.
class ByteBuffer {
public:
    enum ByteOrder : int32_t { LittleEndian = 0, BigEndian = 1, MiddleEndian = 2 };

    // `size` zero bytes.
    explicit ByteBuffer(uint64_t size = 0);
    // `size` bytes copied from `initial` (zero bytes when `initial` is null).
    ByteBuffer(const uint8_t* initial, uint64_t size);

    // The byte order of the host: 0x00 0x01 0x02 0x03 read as one native 32-bit value.
    static int32_t hostByteOrder();

    const uint8_t* getData() const { return data.data(); }
    uint64_t getSize() const { return data.size(); }
    uint64_t getPosition() const { return position; }
    bool atEnd() const { return position >= data.size(); }
    void seek(uint64_t offset) { position = offset; }
    int32_t getByteOrder() const { return byteOrder; }
    void setByteOrder(int32_t order) { byteOrder = order; }

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU24();
    uint32_t readU32();
    uint64_t readU64();
    float readF32();
    double readF64();
    // The next `n` bytes as they are; a string that would run past the end stops at the end.
    std::string readString(uint64_t n);

    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeU24(uint32_t value);
    void writeU32(uint32_t value);
    void writeU64(uint64_t value);
    void writeF32(float value);
    void writeF64(double value);
    void writeBytes(const uint8_t* bytes, uint64_t n);
    void writeString(const std::string& text);
    // Takes `n` bytes from the stream; every byte past the end of the input is stored as 0xFF (the
    // end-of-file value of a single-character get).
    void writeFromStream(std::istream& in, uint64_t n);

private:
    uint64_t readValue(unsigned width);
    void writeValue(uint64_t value, unsigned width);
    bool checkedWrite(uint64_t offset, uint8_t value);

    std::vector<uint8_t> data;
    int32_t byteOrder;
    uint64_t position = 0;
};
