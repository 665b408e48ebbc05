/*
 * Converts between the fields of a 44-byte WAV header and its bytes, and prints the fields as
 * text. fromBytes and toBytes use the same fixed offsets, so a layout change in one must be
 * repeated in the other. Bytes 20 to 35 go through readFormat, which also works alone on a format
 * chunk found at another position. Decoding checks no tag or size, so judging the values is left
 * to the caller.
 */
#include "wav/WavHeader.h"

#include <cstring>
#include <iostream>

#include "wav/LittleEndian.h"

using LittleEndian::readU16;
using LittleEndian::readU32;
using LittleEndian::writeU16;
using LittleEndian::writeU32;

WavHeader WavHeader::pcmMono(uint32_t sampleRate, uint16_t bitsPerSample, uint32_t dataSize) {
    WavHeader header;
    std::memcpy(header.RiffID, "RIFF", 4);
    // Counts the file without its first 8 bytes: 1000 samples of 16 bits give dataSize 2000 and
    // RiffSize 2036, in a file of 2044 bytes. The 32-bit sum wraps once dataSize exceeds
    // 4294967259.
    header.RiffSize = 36 + dataSize;
    std::memcpy(header.WaveId, "WAVE", 4);
    std::memcpy(header.FmtId, "fmt ", 4);
    header.FmtSize = 16;
    header.FmtTag = 1;
    header.Channels = 1;
    header.SamplesxSec = sampleRate;
    // Must be set before the byte rate, which is computed from it: 16 bits at 44100 Hz give 2 and
    // then 88200.
    header.BlockAlign = static_cast<uint16_t>(bitsPerSample / 8);
    header.AvgBytesxSec = sampleRate * header.BlockAlign;
    header.BitsxSample = bitsPerSample;
    std::memcpy(header.DataId, "data", 4);
    header.DataSize = dataSize;
    return header;
}

WavHeader WavHeader::fromBytes(const uint8_t* bytes) {
    WavHeader header;
    std::memcpy(header.RiffID, bytes + 0, 4);
    header.RiffSize = readU32(bytes + 4);
    std::memcpy(header.WaveId, bytes + 8, 4);
    std::memcpy(header.FmtId, bytes + 12, 4);
    header.FmtSize = readU32(bytes + 16);
    header.readFormat(bytes + 20);
    std::memcpy(header.DataId, bytes + 36, 4);
    header.DataSize = readU32(bytes + 40);
    return header;
}

void WavHeader::readFormat(const uint8_t* formatBytes) {
    FmtTag = readU16(formatBytes + 0);
    Channels = readU16(formatBytes + 2);
    SamplesxSec = readU32(formatBytes + 4);
    AvgBytesxSec = readU32(formatBytes + 8);
    BlockAlign = readU16(formatBytes + 12);
    BitsxSample = readU16(formatBytes + 14);
}

void WavHeader::toBytes(uint8_t* bytes) const {
    std::memcpy(bytes + 0, RiffID, 4);
    writeU32(bytes + 4, RiffSize);
    std::memcpy(bytes + 8, WaveId, 4);
    std::memcpy(bytes + 12, FmtId, 4);
    writeU32(bytes + 16, FmtSize);
    writeU16(bytes + 20, FmtTag);
    writeU16(bytes + 22, Channels);
    writeU32(bytes + 24, SamplesxSec);
    writeU32(bytes + 28, AvgBytesxSec);
    writeU16(bytes + 32, BlockAlign);
    writeU16(bytes + 34, BitsxSample);
    std::memcpy(bytes + 36, DataId, 4);
    writeU32(bytes + 40, DataSize);
}

void WavHeader::printLines(uint64_t sampleCount) const {
    // The stream keeps its number base between uses, so a hex setting left by earlier output would
    // otherwise show here.
    std::cout << std::dec;
    std::cout << "RiffID:       ";
    // The tags are four characters without a terminating zero, so they need an explicit length.
    std::cout.write(RiffID, 4) << "\n";
    std::cout << "RiffSize:     " << RiffSize << "\n";
    std::cout << "WaveId:       ";
    std::cout.write(WaveId, 4) << "\n";
    std::cout << "FmtId:        ";
    std::cout.write(FmtId, 4) << "\n";
    std::cout << "FmtSize:      " << FmtSize << " bytes\n";
    std::cout << "FmtTag:       " << FmtTag << "\n";
    std::cout << "Channels:     ";
    if (Channels == 1)
        std::cout << "mono\n";
    else if (Channels == 2)
        std::cout << "stereo\n";
    else
        std::cout << Channels << "\n";
    std::cout << "SamplesxSec:  " << SamplesxSec << " Hz\n";
    std::cout << "AvgBytesxSec: " << AvgBytesxSec << "\n";
    std::cout << "BlockAlign:   " << BlockAlign << "\n";
    std::cout << "BitsxSample:  " << BitsxSample << " bits\n";
    std::cout << "DATA Size:    " << sampleCount << "\n";
}
