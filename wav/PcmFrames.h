#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "wav/LittleEndian.h"

// Which signal of a WAV file is read: the first channel, the second, or the mean of all of them.
enum class WavChannel : uint8_t { Left, Right, Mix };

// Where the sample frames of a WAV file lie and how each is coded: what a reader needs to read the
// samples again, straight from the file.
struct PcmFrames {
    static constexpr uint16_t kFormatPcm = 1;
    static constexpr uint16_t kFormatFloat = 3;

    uint64_t dataOffset = 0; // of the first frame in the file
    uint64_t frameCount = 0;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 8;
    uint16_t format = kFormatPcm; // kFormatPcm or kFormatFloat
    WavChannel channel = WavChannel::Left;

    uint32_t frameBytes() const { return uint32_t{channels} * (bitsPerSample / 8u); }
};

// The samples of every width widened to a 32-bit value with their most significant bit on top, so one
// reduction serves all widths: a 16-bit sample s becomes s * 65536. Float samples scale full scale
// (-1.0 to 1.0) onto the 32-bit range, clipped; NaN is silence.
namespace PcmWidening {

inline int32_t fromPcm8(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80) << 24);
}

inline int32_t fromPcm16(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(LittleEndian::readU16(p)) << 16);
}

inline int32_t fromPcm24(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 24);
}

inline int32_t fromPcm32(const uint8_t* p) {
    return static_cast<int32_t>(LittleEndian::readU32(p));
}

inline float float32At(const uint8_t* p) {
    return std::bit_cast<float>(LittleEndian::readU32(p));
}

inline double float64At(const uint8_t* p) {
    return std::bit_cast<double>(static_cast<uint64_t>(LittleEndian::readU32(p)) |
                                 static_cast<uint64_t>(LittleEndian::readU32(p + 4)) << 32);
}

inline int32_t fromUnit(double value) {
    if (value != value)
        return 0;
    const double scaled = value * 2147483648.0;
    if (scaled >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

inline int32_t fromFloat32(const uint8_t* p) {
    return fromUnit(float32At(p));
}

inline int32_t fromFloat64(const uint8_t* p) {
    return fromUnit(float64At(p));
}

using Decoder = int32_t (*)(const uint8_t*);

// The widening of a format and width; null for one no reader takes.
inline Decoder decoderFor(uint16_t format, uint16_t bits) {
    if (format == PcmFrames::kFormatPcm) {
        switch (bits) {
        case 8:
            return fromPcm8;
        case 16:
            return fromPcm16;
        case 24:
            return fromPcm24;
        case 32:
            return fromPcm32;
        }
    } else if (format == PcmFrames::kFormatFloat) {
        if (bits == 32)
            return fromFloat32;
        if (bits == 64)
            return fromFloat64;
    }
    return nullptr;
}

} // namespace PcmWidening
