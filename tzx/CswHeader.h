#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The compression types of CSW data, in CSW files and in the TZX block #18: RLE, one byte per pulse
// length in samples (a 0 byte and four bytes for a pulse of 256 samples or more); Z-RLE, those bytes
// compressed with zlib.
namespace CswCompression {
inline constexpr uint8_t Rle = 1;
inline constexpr uint8_t ZRle = 2;
} // namespace CswCompression

// The header of a CSW (compressed square wave) file, a recording kept as the lengths of its pulses in
// samples: version 2.0, which this program writes, and version 1.01, which it reads too.
struct CswHeader {
    // "Compressed Square Wave" and 0x1A.
    static constexpr size_t kSignatureBytes = 23;
    // The header of a version 2 file without an extension, and of a version 1.01 file.
    static constexpr size_t kVersion2Bytes = 0x34;
    static constexpr size_t kVersion1Bytes = 0x20;
    static constexpr size_t kApplicationBytes = 16;

    uint8_t majorVersion = 2;
    uint8_t minorVersion = 0;
    uint32_t sampleRate = 0;
    // Version 2 only: the pulses the data holds; a version 1.01 file does not say.
    std::optional<uint32_t> pulses;
    uint8_t compression = CswCompression::ZRle;
    bool firstPulseHigh = false;
    std::string application; // version 2: the name of the program that wrote the file
    uint64_t dataOffset = kVersion2Bytes;

    // Whether the file starts with the CSW signature.
    static bool hasSignature(std::span<const uint8_t> file);
    // The header of a file with the signature; none, with what is wrong in `problem`, for a version
    // other than 1.01 and 2.x, a header cut short, a rate of 0 or an unknown compression.
    static std::optional<CswHeader> read(std::span<const uint8_t> file, std::string& problem);
    // The header of a version 2.0 file without an extension.
    std::vector<uint8_t> toBytes() const;
};
