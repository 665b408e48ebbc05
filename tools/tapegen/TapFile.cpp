/*
 * Builds ZX Spectrum tape blocks in memory and moves lists of them to and from TAP files.
 * headerBlock lays out its fields and has romBlock add the flag and checksum. readTap and writeTap
 * deal only with the two length bytes before each block; they do not check the checksum, so a
 * damaged block passes through unchanged.
 */
#include "tools/tapegen/TapFile.h"

#include <fstream>
#include <iterator>
#include <random>

namespace tapegen {

Bytes romBlock(uint8_t flag, const Bytes& payload) {
    Bytes block;
    block.reserve(payload.size() + 2);
    block.push_back(flag);
    block.insert(block.end(), payload.begin(), payload.end());
    // The XOR covers the flag too, so a finished block XORs to 0: FF 01 02 gets the checksum FC.
    uint8_t checksum = 0;
    for (uint8_t byte : block)
        checksum ^= byte;
    block.push_back(checksum);
    return block;
}

Bytes headerBlock(uint8_t type, const std::string& name, uint16_t dataLength, uint16_t param1,
                  uint16_t param2) {
    Bytes header = {type};
    // Longer names are cut at 10 characters, which keeps the header at 1 + 10 + 6 = 17 bytes.
    for (size_t i = 0; i < 10; ++i)
        header.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : ' ');
    for (uint16_t value : {dataLength, param1, param2}) {
        header.push_back(static_cast<uint8_t>(value));
        header.push_back(static_cast<uint8_t>(value >> 8));
    }
    return romBlock(0x00, header);
}

Bytes randomBytes(uint32_t length, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(length);
    // Uses the low byte of each raw generator value, because the standard library's distributions
    // may differ between implementations.
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

bool readTap(const std::string& path, std::vector<Bytes>& blocks) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    while (at + 2 <= file.size()) {
        const size_t length = file[at] | (file[at + 1] << 8);
        at += 2;
        if (at + length > file.size())
            return false;
        blocks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    // A single leftover byte makes the file invalid; an empty file is valid and adds no blocks.
    return at == file.size();
}

bool writeTap(const std::string& path, const std::vector<Bytes>& blocks) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Bytes& block : blocks) {
        // The length field has 16 bits, so the payload, without flag and checksum, can have at
        // most 65533 bytes.
        if (block.size() > 0xFFFF)
            return false;
        const char length[2] = {static_cast<char>(block.size() & 0xFF), static_cast<char>(block.size() >> 8)};
        out.write(length, 2);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
    return static_cast<bool>(out);
}

} // namespace tapegen
