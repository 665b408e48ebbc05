#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

// Writes a canonical PCM mono WAV file (the 44-byte header, then the samples) to a stream, 8 or 16
// bits per sample at any rate. The number of samples is given with the header, so the stream need
// not be seekable; samples are values in [-1, 1], written as 8-bit offset binary or 16-bit signed.
class WavWriter {
public:
    WavWriter(std::ostream& out, uint32_t sampleRate, uint16_t bitsPerSample);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Whether the format can be written: 8 or 16 bits and a sample rate above 0.
    static bool isWritableFormat(uint32_t sampleRate, uint16_t bitsPerSample);
    // The most samples one file can hold: its data size and its RIFF size are 32-bit fields.
    static uint64_t maxSamples(uint16_t bitsPerSample);

    // The header of a file of `sampleCount` samples; false (and nothing written) when the format
    // cannot be written or the count does not fit.
    bool writeHeader(uint64_t sampleCount);
    // `count` samples of one value; values past the announced count are dropped.
    void writeSamples(double value, uint64_t count = 1);
    // Writes what is buffered; true when exactly the announced samples were written and the stream
    // took every byte.
    bool finish();

    // A value in [-1, 1] as a sample: 128 + 127 v for 8 bits, 32767 v for 16 bits, rounded to the
    // nearest integer (halves away from zero).
    static uint8_t toUnsigned8(double value);
    static int16_t toSigned16(double value);

private:
    void flush();

    std::ostream& out;
    uint32_t sampleRate;
    uint16_t bitsPerSample;
    uint64_t announced = 0;
    uint64_t written = 0;
    bool headerWritten = false;
    std::vector<char> buffer;
    size_t used = 0;
};
