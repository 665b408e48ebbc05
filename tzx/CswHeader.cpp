/*
 * Converts between the raw bytes at the start of a CSW recording and a CswHeader. Reading checks
 * the signature, picks the layout by version, then applies the checks common to both versions. A
 * refusal gives an empty result and a reason in `problem`. Writing produces the version 2 layout
 * alone, through the same offsets. Multi-byte values are little-endian whatever the host.
 */
#include "tzx/CswHeader.h"

#include <algorithm>
#include <cstring>

namespace {

// The array also holds a terminating zero, which kSignatureBytes leaves out of compares and
// copies.
constexpr char kSignature[] = "Compressed Square Wave\x1A";
// Version 2.
constexpr size_t kRateAt = 0x19;
constexpr size_t kPulsesAt = 0x1D;
constexpr size_t kCompressionAt = 0x21;
constexpr size_t kFlagsAt = 0x22;
constexpr size_t kExtensionLengthAt = 0x23;
constexpr size_t kApplicationAt = 0x24;
// Version 1.01.
constexpr size_t kVersion1CompressionAt = 0x1B;
constexpr size_t kVersion1FlagsAt = 0x1C;
constexpr uint8_t kFirstPulseHigh = 0x01;

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the sign bit
// of an int.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void writeU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

bool CswHeader::hasSignature(std::span<const uint8_t> file) {
    return file.size() >= kSignatureBytes && std::memcmp(file.data(), kSignature, kSignatureBytes) == 0;
}

std::optional<CswHeader> CswHeader::read(std::span<const uint8_t> file, std::string& problem) {
    // The two extra bytes are the version numbers read just below.
    if (!hasSignature(file) || file.size() < kSignatureBytes + 2) {
        problem = "it is no CSW file";
        return std::nullopt;
    }
    CswHeader header;
    header.majorVersion = file[kSignatureBytes];
    header.minorVersion = file[kSignatureBytes + 1];
    const uint8_t* p = file.data();
    if (header.majorVersion == 2) {
        if (file.size() < kVersion2Bytes) {
            problem = "its header is cut short";
            return std::nullopt;
        }
        header.sampleRate = readU32(p + kRateAt);
        header.pulses = readU32(p + kPulsesAt);
        header.compression = p[kCompressionAt];
        header.firstPulseHigh = (p[kFlagsAt] & kFirstPulseHigh) != 0;
        const char* name = reinterpret_cast<const char*>(p + kApplicationAt);
        // A name that fills all 16 bytes has no terminating zero, so the search stops at the
        // field's end.
        header.application.assign(name, std::find(name, name + kApplicationBytes, '\0'));
        // The data follows the extension: a length byte of 0x10 puts it at 0x34 + 0x10 = 0x44.
        header.dataOffset = kVersion2Bytes + p[kExtensionLengthAt];
    } else if (header.majorVersion == 1 && header.minorVersion == 1) {
        if (file.size() < kVersion1Bytes) {
            problem = "its header is cut short";
            return std::nullopt;
        }
        // The rate has 16 bits here: bytes 0x44 0xAC give 0xAC44, 44100 Hz. `pulses` stays empty.
        header.sampleRate = static_cast<uint32_t>(p[kRateAt] | p[kRateAt + 1] << 8);
        header.compression = p[kVersion1CompressionAt];
        header.firstPulseHigh = (p[kVersion1FlagsAt] & kFirstPulseHigh) != 0;
        header.dataOffset = kVersion1Bytes;
    } else {
        problem = "its version " + std::to_string(header.majorVersion) + "." +
                  std::to_string(header.minorVersion) + " is none of 1.01 and 2";
        return std::nullopt;
    }
    if (header.sampleRate == 0) {
        problem = "its sample rate is 0";
        return std::nullopt;
    }
    // Z-RLE is accepted in version 2 only.
    const bool known = header.compression == CswCompression::Rle ||
                       (header.majorVersion == 2 && header.compression == CswCompression::ZRle);
    if (!known) {
        problem = "its compression type " + std::to_string(header.compression) + " is unknown";
        return std::nullopt;
    }
    // The earlier size checks did not cover the extension. An offset equal to the file size
    // passes, leaving no data.
    if (header.dataOffset > file.size()) {
        problem = "its header is cut short";
        return std::nullopt;
    }
    return header;
}

// The zero fill pads a short application name; a longer one is cut at 16 bytes. An absent pulse
// count is written as 0.
std::vector<uint8_t> CswHeader::toBytes() const {
    std::vector<uint8_t> bytes(kVersion2Bytes, 0);
    std::memcpy(bytes.data(), kSignature, kSignatureBytes);
    bytes[kSignatureBytes] = 2;
    bytes[kSignatureBytes + 1] = 0;
    writeU32(bytes.data() + kRateAt, sampleRate);
    writeU32(bytes.data() + kPulsesAt, pulses.value_or(0));
    bytes[kCompressionAt] = compression;
    bytes[kFlagsAt] = firstPulseHigh ? kFirstPulseHigh : 0;
    bytes[kExtensionLengthAt] = 0;
    std::memcpy(bytes.data() + kApplicationAt, application.data(),
                std::min(application.size(), kApplicationBytes));
    return bytes;
}
