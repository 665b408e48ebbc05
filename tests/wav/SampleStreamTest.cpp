// The samples at full resolution: the WAV file read again through the frames the wide reader found
// (every width and coding, each channel choice, reads across the reader's blocks and past the end),
// and the temporary copy of a stream that can be read only once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/WavLayouts.h"
#include "wav/MemorySamples.h"
#include "wav/TemporaryCopy.h"
#include "wav/WavFileSamples.h"
#include "wav/WideWavReader.h"

namespace {

using test_support::WavLayout;
using Coding = WavLayout::Coding;
namespace fs = std::filesystem;

// The process id keeps test programs running at the same time from sharing a file. The stream is a
// temporary, so the file is closed before its path is returned, and the caller removes it.
std::string writeTemporary(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".wav");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Frames of two channels whose values every width holds exactly: at 8 bits multiples of 1 / 128, at
// 16 bits and wider multiples of 1 / 32768, through the whole range and across the reader's blocks.
std::vector<std::vector<double>> framesFor(uint16_t bits, uint64_t count) {
    const double step = bits == 8 ? 1.0 / 128 : 1.0 / 32768;
    const int steps = bits == 8 ? 256 : 65536;
    std::vector<std::vector<double>> frames;
    for (uint64_t i = 0; i < count; ++i) {
        // The multiplier is odd and the step count a power of two, so no value repeats within that
        // many frames. The remainder is made an int before half the range comes off, because
        // unsigned arithmetic would wrap below zero. At 16 bits frame 0 is -32768 on the left and
        // -32765 on the right.
        const auto left = static_cast<int>((i * 7919) % steps) - steps / 2;
        const auto right = static_cast<int>((i * 104729 + 3) % steps) - steps / 2;
        frames.push_back({left * step, right * step});
    }
    return frames;
}

TEST(WavFileSamples, EveryCodingAndChannelAtFullResolution) {
    struct Case {
        const char* name;
        WavLayout layout;
    };
    const Case cases[] = {
        {"pcm8", {Coding::Pcm, 8, 2}},
        {"pcm16", {Coding::Pcm, 16, 2}},
        {"pcm24 extensible", {Coding::Pcm, 24, 2, 44100, true}},
        {"pcm32 list before fmt", {Coding::Pcm, 32, 2, 44100, false, 0, 0, true}},
        {"float32", {Coding::Float, 32, 2}},
        {"float64 extensible", {Coding::Float, 64, 2, 48000, true}},
    };
    // More frames than one read of the file holds at every width.
    const uint64_t count = 9000;
    for (const Case& c : cases) {
        const auto frames = framesFor(c.layout.bits, count);
        const std::string file = writeTemporary("stream", test_support::wavFileBytes(c.layout, frames));
        // Each channel starts with a newly opened file and its own reader, so no read position
        // carries over from the channel before.
        for (const WavChannel channel : {WavChannel::Left, WavChannel::Right, WavChannel::Mix}) {
            std::ifstream in(file, std::ios::binary);
            WideWavReader reader(in);
            ASSERT_EQ(reader.getStatus(), WideWavReader::Status::Ready) << c.name;
            // The stream is opened by file name; the reader contributes only the description of
            // where and how the channel's frames are stored.
            const auto stream = WavFileSamples::open(file, reader.framesOf(channel), c.layout.sampleRate);
            ASSERT_TRUE(stream) << c.name;
            EXPECT_EQ(stream->sampleCount(), count) << c.name;
            EXPECT_EQ(stream->sampleRate(), c.layout.sampleRate) << c.name;
            // From the middle of a block to past the end: the samples, then zeros.
            const uint64_t first = 1234;
            // 7816 values: 7766 samples from 1234 on, then 50 past the end. The fill of -7 lies
            // outside the range of the samples, so a value never written counts as wrong.
            std::vector<float> got(count - first + 50, -7.0f);
            stream->read(first, got);
            unsigned wrong = 0;
            for (uint64_t i = 0; i < got.size(); ++i) {
                const uint64_t k = first + i;
                double expected = 0;
                if (k < count)
                    expected = channel == WavChannel::Left    ? frames[k][0]
                               : channel == WavChannel::Right ? frames[k][1]
                                                              : (frames[k][0] + frames[k][1]) / 2;
                // The comparison can be exact because a mix of two multiples of 1 / 32768 is a
                // multiple of 1 / 65536, which a float holds. Counting the mismatches gives one
                // failure per channel instead of thousands.
                wrong += got[i] != static_cast<float>(expected);
            }
            EXPECT_EQ(wrong, 0u) << c.name << " channel " << static_cast<int>(channel);
        }
        fs::remove(file);
    }
}

TEST(WavFileSamples, FloatFilesKeepValuesBeyondFullScaleAndReadNanAsSilence) {
    // One channel per frame. 1.5 and -2.25 are exact in a float, so a difference can only come
    // from clamping or scaling.
    const std::vector<std::vector<double>> frames = {
        {1.5}, {std::numeric_limits<double>::quiet_NaN()}, {-2.25}};
    const std::string file =
        writeTemporary("float", test_support::wavFileBytes({Coding::Float, 32, 1}, frames));
    std::ifstream in(file, std::ios::binary);
    WideWavReader reader(in);
    // With a single channel the mix is that channel, neither halved nor otherwise scaled.
    const auto stream = WavFileSamples::open(file, reader.framesOf(WavChannel::Mix), 44100);
    ASSERT_TRUE(stream);
    std::vector<float> got(3);
    stream->read(0, got);
    EXPECT_EQ(got, (std::vector<float>{1.5f, 0.0f, -2.25f}));
    fs::remove(file);
}

TEST(WavFileSamples, RefusesWhatItCannotRead) {
    const std::string file =
        writeTemporary("mono", test_support::wavFileBytes({Coding::Pcm, 16, 1}, {{0.5}}));
    std::ifstream in(file, std::ios::binary);
    WideWavReader reader(in);
    // A file of one channel has no right channel to describe, and open must turn down the frames
    // it is given for it.
    EXPECT_FALSE(WavFileSamples::open(file, reader.framesOf(WavChannel::Right), 44100));
    // The frames are valid here and only the file is absent.
    EXPECT_FALSE(WavFileSamples::open(file + ".missing", reader.framesOf(WavChannel::Left), 44100));
    // Starts from frames that fit the file and changes the width alone, so the refusal can be put
    // down to the 12 bits.
    PcmFrames twelveBits = reader.framesOf(WavChannel::Left);
    twelveBits.bitsPerSample = 12;
    EXPECT_FALSE(WavFileSamples::open(file, twelveBits, 44100));
    fs::remove(file);
}

TEST(MemorySamples, OffsetBinaryBytesAndFloatsReadAsFractionsOfFullScale) {
    const std::vector<uint8_t> bytes = {0, 128, 255, 1};
    // A byte b reads as (b - 128) / 128: 0 gives -1, 128 gives 0 and 255 gives 127 / 128, just
    // short of full scale. Six values are asked of four samples, so the last two must be zeros.
    const OffsetBinarySamples eightBit(bytes, 8000);
    std::vector<float> got(6, 9.0f);
    eightBit.read(0, got);
    EXPECT_EQ(got, (std::vector<float>{-1.0f, 0.0f, 127.0f / 128, -127.0f / 128, 0.0f, 0.0f}));
    const std::vector<float> values = {0.25f, -0.5f};
    const FloatSamples floats(values, 8000);
    std::vector<float> tail(3, 9.0f);
    floats.read(1, tail);
    EXPECT_EQ(tail, (std::vector<float>{-0.5f, 0.0f, 0.0f}));
    // The start itself lies beyond the two samples, where an unsigned count of those left, 2 - 10,
    // would wrap. The buffer still holds -0.5 from the read before, so the zeros must really be
    // written.
    floats.read(10, tail);
    EXPECT_EQ(tail, (std::vector<float>(3, 0.0f)));
}

TEST(TemporaryCopy, HoldsTheRestOfTheStreamUntilItGoes) {
    std::string bytes(3 << 20, '\0');
    // The product alone repeats every 256 bytes; the added term shifts the pattern by one in each
    // block of 4096, so byte 0 is 0 but byte 4096 is 1. Neighbouring blocks swapped or written
    // twice would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + (i >> 12));
    std::istringstream in(bytes);
    // Takes five bytes off first: the copy must begin at the stream's current position, not at its
    // start.
    in.ignore(5);
    std::string name;
    {
        const auto copy = TemporaryCopy::of(in);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->complete());
        // The name is kept outside the block because the copy is gone by the time the file's
        // absence is checked.
        name = copy->fileName();
        std::ifstream file(name, std::ios::binary);
        const std::string copied((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Compared inside EXPECT_TRUE so that a failure doesn't print two strings of 3 MiB.
        EXPECT_TRUE(copied == bytes.substr(5));
    }
    // The end of the block destroyed the copy, and its file must have gone with it.
    EXPECT_FALSE(fs::exists(name));
}

} // namespace
