/*
 * Builds a WAV file in memory from a layout and its frames. wavFileBytes encodes the samples
 * first, because the header of the data chunk needs their length, then appends the chunks in the
 * order the layout asks for, and last puts the RIFF header in front, whose size spans them. The
 * put helpers append to the end of the vector they are given, so the order of the calls is the
 * order of the bytes.
 */
#include "tests/support/WavLayouts.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace test_support {

namespace {

void putU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// Copies four characters without a terminator, so a shorter id needs its spaces, as "fmt " has.
void putId(std::vector<uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

void putSample(std::vector<uint8_t>& out, const WavLayout& layout, double value) {
    if (layout.coding == WavLayout::Coding::Float) {
        if (layout.bits == 32) {
            putU32(out, std::bit_cast<uint32_t>(static_cast<float>(value)));
        } else {
            const uint64_t bits = std::bit_cast<uint64_t>(value);
            putU32(out, static_cast<uint32_t>(bits));
            putU32(out, static_cast<uint32_t>(bits >> 32));
        }
        return;
    }
    // At 16 bits full is 32768: 1.0 is clipped to 32767, while -1.0 fits as -32768.
    const double full = std::ldexp(1.0, layout.bits - 1);
    const double scaled = std::trunc(std::fmin(std::fmax(value * full, -full), full - 1));
    const auto sample = static_cast<int64_t>(scaled);
    if (layout.bits == 8) {
        // Moves -128..127 to 0..255, so silence is 128.
        out.push_back(static_cast<uint8_t>(sample + 128));
        return;
    }
    for (unsigned i = 0; i < layout.bits / 8u; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(sample) >> (8 * i)));
}

std::vector<uint8_t> fmtChunk(const WavLayout& layout) {
    const uint16_t codingTag = layout.coding == WavLayout::Coding::Float ? 3 : 1;
    const uint16_t blockAlign = static_cast<uint16_t>(layout.channels * (layout.bits / 8));
    std::vector<uint8_t> fmt;
    // An explicit tag wins over the extensible one, but the rest of the chunk keeps its shape.
    putU16(fmt, layout.formatTag ? layout.formatTag : layout.extensible ? 0xFFFE : codingTag);
    putU16(fmt, layout.channels);
    putU32(fmt, layout.sampleRate);
    putU32(fmt, layout.sampleRate * blockAlign);
    putU16(fmt, blockAlign);
    putU16(fmt, layout.bits);
    if (layout.extensible) {
        // The 22 bytes that follow are 2 + 4 + 2 + 14, which brings the chunk to 40.
        putU16(fmt, 22);
        putU16(fmt, layout.bits);                 // valid bits
        putU32(fmt, (1u << layout.channels) - 1); // channel mask
        putU16(fmt, codingTag);
        const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), tail, tail + sizeof tail);
    } else if (layout.coding == WavLayout::Coding::Float) {
        // An empty extension: float has 18 bytes here, PCM stops at 16.
        putU16(fmt, 0);
    }
    fmt.insert(fmt.end(), layout.extraFmtBytes, 0);
    return fmt;
}

} // namespace

std::vector<uint8_t> wavFileBytes(const WavLayout& layout, const std::vector<std::vector<double>>& frames) {
    std::vector<uint8_t> data;
    for (const std::vector<double>& frame : frames)
        for (double value : frame)
            putSample(data, layout, value);

    std::vector<uint8_t> chunks;
    // The size is separate from the body so that a streaming size can be announced; the pad byte
    // depends on the real length and is not counted.
    const auto putChunk = [&chunks](const char* id, const std::vector<uint8_t>& body, uint32_t size) {
        putId(chunks, id);
        putU32(chunks, size);
        chunks.insert(chunks.end(), body.begin(), body.end());
        if (body.size() % 2 != 0)
            chunks.push_back(0);
    };
    const std::vector<uint8_t> fmt = fmtChunk(layout);
    const uint32_t dataSize = layout.streamingSizes ? 0xFFFFFFFF : static_cast<uint32_t>(data.size());
    if (layout.listBeforeFmt) {
        const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 1, 0, 0, 0, 'x'};
        putChunk("LIST", list, static_cast<uint32_t>(list.size()));
    }
    if (layout.dataBeforeFmt)
        putChunk("data", data, dataSize);
    putChunk("fmt ", fmt, static_cast<uint32_t>(fmt.size()));
    if (layout.extensible || layout.coding == WavLayout::Coding::Float) {
        std::vector<uint8_t> fact;
        // Counts frames, not samples: 10 stereo frames give 10.
        putU32(fact, static_cast<uint32_t>(frames.size()));
        putChunk("fact", fact, 4);
    }
    if (!layout.dataBeforeFmt)
        putChunk("data", data, dataSize);

    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    // The 4 is the "WAVE" id.
    putU32(file, layout.streamingSizes ? 0xFFFFFFFF : static_cast<uint32_t>(4 + chunks.size()));
    putId(file, "WAVE");
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

} // namespace test_support
