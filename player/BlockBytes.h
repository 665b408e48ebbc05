#pragma once

#include <algorithm>
#include <cstdint>

#include "tzx/Block.h"

namespace player {

// Reads a block's image at offsets from its ID byte, little-endian. A byte past the end of the image
// reads as 0, so a block from a damaged file never leads to a read outside it.
class BlockBytes {
public:
    explicit BlockBytes(const TZX_Blocks::Block& block) : bytes(block.getData()), length(block.getSize()) {}
    BlockBytes(const uint8_t* bytes, uint64_t length) : bytes(bytes), length(length) {}

    uint64_t size() const { return length; }
    uint8_t u8(uint64_t offset) const { return offset < length ? bytes[offset] : 0; }
    uint16_t u16(uint64_t offset) const { return static_cast<uint16_t>(u8(offset) | u8(offset + 1) << 8); }
    int16_t s16(uint64_t offset) const { return static_cast<int16_t>(u16(offset)); }
    uint32_t u24(uint64_t offset) const { return u16(offset) | static_cast<uint32_t>(u8(offset + 2)) << 16; }
    uint32_t u32(uint64_t offset) const { return u16(offset) | static_cast<uint32_t>(u16(offset + 2)) << 16; }

    // How many of `wanted` bytes from `offset` on the image holds, and where they are.
    uint64_t available(uint64_t offset, uint64_t wanted) const {
        return offset < length ? std::min(wanted, length - offset) : 0;
    }
    const uint8_t* at(uint64_t offset) const { return offset < length ? bytes + offset : bytes + length; }

private:
    const uint8_t* bytes;
    uint64_t length;
};

} // namespace player
