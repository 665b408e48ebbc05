#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>

#include "tzx/BlockKinds.h"
#include "tzx/ByteBuffer.h"

namespace TZX_Blocks {

// One block of a tape: nothing but its bytes as they stand in a TZX file (the ID byte at offset 0,
// then the body, all numbers little-endian). Accessors read the image at fixed offsets; a damaged
// image shorter than its kind's layout reads as 0 where bytes are missing.
class Block {
public:
    // A copy is a plain Block with the same ID and its own copy of the image.
    Block(const Block& other);
    Block& operator=(const Block&) = delete;
    virtual ~Block() = default;

    uint8_t getId() const { return id; }
    uint8_t getHeaderLength() const { return headerLength; }
    uint64_t getSize() const { return image.getSize(); }
    const uint8_t* getData() const { return image.getData(); }
    // Whether the file ended inside the block, so that its image ends in bytes the file does not hold
    // (0xFF, as a listing shows them); an export must not take them for data.
    bool isCutShort() const { return cutShort; }

    // One-line description; the base gives the common prefix "Block #<id>" in its colour.
    virtual std::string getInfo() const;

    // The image on standard output: one line of hexadecimal bytes, or lines of 16 bytes with their
    // characters and the header bytes in green.
    void hexDump() const;
    void hexCharDump() const;

protected:
    // An image of `bodyLength + 1` zero bytes starting with the ID; `body` (when given) is copied in
    // after it. The cursor is then after what was written, for the kind to write its fields.
    Block(uint8_t id, uint8_t headerLength, const uint8_t* body, uint64_t bodyLength);
    Block(uint8_t id, uint8_t headerLength, uint64_t bodyLength);
    // Reads the body of a block of `kind` from a stream positioned just after its ID byte: the fixed
    // part, then the variable part whose length the fixed part holds. Bytes past the end of the input
    // read as 0xFF, and the block is then cut short.
    Block(const BlockKind& kind, std::istream& in);
    // A block without image (the kinds that cannot be built from parameters).
    explicit Block(uint8_t id);

    // Appending to the image at its cursor.
    void writeString(const std::string& text) { image.writeString(text); }
    void writeBuffer(const ByteBuffer& buffer) { image.writeBytes(buffer.getData(), buffer.getSize()); }
    void writeFromStream(std::istream& in, uint64_t n) { image.writeFromStream(in, n); }

    // Reading the image at an offset (0 where the image has no byte).
    uint8_t u8At(uint64_t offset) const;
    uint16_t u16At(uint64_t offset) const;
    uint32_t u24At(uint64_t offset) const;
    uint32_t u32At(uint64_t offset) const;
    std::string stringAt(uint64_t offset, uint64_t n) const;
    // Up to `n` image bytes from `offset` on: fewer where the image ends sooner.
    std::span<const uint8_t> bytesAt(uint64_t offset, uint64_t n) const;

    // "Block #<id> - <name of the kind>", the description of kinds that show nothing more.
    std::string describeKind() const;

    // The image cursor moves on every read, including those of const accessors.
    mutable ByteBuffer image;
    uint8_t id;
    uint8_t headerLength;
    bool cutShort = false;
};

// A block that ends with a pause: a 16-bit field in milliseconds at an offset of the kind.
class BlockWithPause : public Block {
public:
    virtual int getPauseOffset() const = 0;

    uint16_t getPause() const;
    void setPause(uint16_t pauseMs);
    // Adds to the pause; the field is 16 bits wide, so a sum past 65535 ms is stored as 65535.
    void addPause(uint16_t pauseMs);

protected:
    using Block::Block;
};

} // namespace TZX_Blocks
