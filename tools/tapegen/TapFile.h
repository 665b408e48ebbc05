#pragma once

#include <cstdint>
#include <string>
#include <vector>

// TAP files: a sequence of blocks as the ZX Spectrum ROM saves them (flag byte, data, XOR checksum),
// each preceded by its length in two little-endian bytes.
namespace tapegen {

using Bytes = std::vector<uint8_t>;

// The flag, the payload and the XOR of both.
Bytes romBlock(uint8_t flag, const Bytes& payload);
// A 17-byte tape header (flag 0x00): type, name padded with blanks to 10 characters, data length and
// the two parameters.
Bytes headerBlock(uint8_t type, const std::string& name, uint16_t dataLength, uint16_t param1,
                  uint16_t param2);
// `length` bytes from a Mersenne Twister seeded with `seed` (the same bytes on every platform).
Bytes randomBytes(uint32_t length, uint32_t seed);

bool readTap(const std::string& path, std::vector<Bytes>& blocks);
bool writeTap(const std::string& path, const std::vector<Bytes>& blocks);

} // namespace tapegen
