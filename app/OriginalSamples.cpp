/*
 * Reads stretches of the recording from its file as floats, by one of two paths chosen by the
 * channel setting. With a channel, the first call decodes the whole signal and later calls copy
 * from memory; without one, every call opens the file and seeks.
 */
#include "app/OriginalSamples.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "wav/WideWavReader.h"

namespace {

// Where the canonical reader takes the samples from.
constexpr std::streamoff kCanonicalDataOffset = 44;

// Silence is 128: 0 gives -1.0, 128 gives 0.0 and 255 gives 0.9921875.
float offsetBinary(uint8_t sample) {
    return static_cast<float>(static_cast<int>(sample) - 128) / 128.0f;
}

WavChannel wavChannelOf(ChannelChoice choice) {
    switch (choice) {
    case ChannelChoice::Right:
        return WavChannel::Right;
    case ChannelChoice::Mix:
        return WavChannel::Mix;
    default:
        return WavChannel::Left;
    }
}

} // namespace

OriginalSamples::OriginalSamples(std::string fileName, ChannelChoice channel, const WavHeader& header)
    : fileName(std::move(fileName)), channel(channel), bitsPerSample(header.BitsxSample) {}

void OriginalSamples::read(uint64_t first, std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    if (channel != ChannelChoice::None) {
        if (!wideRead) {
            // Set before the attempt, so a file that cannot be decoded is tried once and then
            // reads as zeros.
            wideRead = true;
            std::ifstream in(fileName, std::ios::binary);
            WideWavReader reader(in);
            if (reader.getStatus() == WideWavReader::Status::Ready)
                wideSamples = reader.readSamples(wavChannelOf(channel));
        }
        for (size_t i = 0; i < out.size() && first + i < wideSamples.size(); ++i)
            out[i] = offsetBinary(wideSamples[first + i]);
        return;
    }
    const unsigned width = bitsPerSample == 16 ? 2 : 1;
    std::ifstream in(fileName, std::ios::binary);
    // Sample 1000 at 16 bits lies at byte 44 + 2000 = 2044.
    in.seekg(kCanonicalDataOffset + static_cast<std::streamoff>(first * width));
    std::vector<uint8_t> bytes(out.size() * width);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The division drops a sample cut off by the file's end: 7 bytes at width 2 give 3 samples.
    const auto got = static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)) / width;
    for (size_t i = 0; i < got; ++i) {
        if (width == 2) {
            // Low byte first: 0x00 0x80 becomes -32768, thus -1.0.
            const auto sample = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            out[i] = static_cast<float>(sample) / 32768.0f;
        } else {
            out[i] = offsetBinary(bytes[i]);
        }
    }
}
