#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qel {

// Little-endian fields of 1, 2 or 4 bytes. Every access goes through the span's index operator, so a
// checked build stops at the first byte outside the chunk or record instead of reading it.
inline std::uint32_t readLe(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t widthBytes) {
    std::uint32_t value = 0;
    for (std::size_t i = widthBytes; i-- > 0;) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

inline void writeLe(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t widthBytes,
                    std::uint32_t value) {
    for (std::size_t i = 0; i < widthBytes; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return readLe(bytes, offset, 4);
}

inline void writeLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    writeLe(bytes, offset, 4, value);
}

} // namespace qel
