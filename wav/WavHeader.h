#pragma once

#include <cstddef>
#include <cstdint>

// The canonical 44-byte header of a RIFF/WAVE file: a 16-byte "fmt " chunk followed directly by the
// "data" chunk. On file every number is little-endian; the fields are in file order.
struct WavHeader {
    static constexpr size_t kSize = 44;

    char RiffID[4] = {};
    uint32_t RiffSize = 0;
    char WaveId[4] = {};
    char FmtId[4] = {};
    uint32_t FmtSize = 0;
    uint16_t FmtTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesxSec = 0;
    uint32_t AvgBytesxSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsxSample = 0;
    char DataId[4] = {};
    uint32_t DataSize = 0;

    // The header of a PCM mono recording with `dataSize` bytes of samples.
    static WavHeader pcmMono(uint32_t sampleRate, uint16_t bitsPerSample, uint32_t dataSize);

    // Decoding and encoding of the 44 bytes as they stand in the file.
    static WavHeader fromBytes(const uint8_t* bytes);
    void toBytes(uint8_t* bytes) const;
    // The six fields of a format chunk's first 16 bytes (FmtTag to BitsxSample), as they stand on file.
    void readFormat(const uint8_t* formatBytes);

    // The twelve header lines, in decimal; the last one gives `sampleCount`, the samples read.
    void printLines(uint64_t sampleCount) const;
};
