// The wide WAV reader of -ch on files built in memory.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/WavLayouts.h"
#include "wav/WideWavReader.h"

namespace {

using test_support::WavLayout;
using Coding = WavLayout::Coding;
using Bytes = std::vector<uint8_t>;
using Frames = std::vector<std::vector<double>>;

std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// 16-bit samples around the points where the top byte changes, as one channel of frames.
const std::vector<int> kSixteenBit = {-32768, -32767, -257, -256, -255, -1, 0, 1, 255, 256, 32767};

// One single-channel frame for each sample, scaled so that -32768 becomes -1.0 and 32767 just
// under 1.0. The divisor is a power of two, so no value is rounded on the way to a double.
Frames monoFrames(const std::vector<int>& samples) {
    Frames frames;
    for (int s : samples)
        frames.push_back({s / 32768.0});
    return frames;
}

// The byte the canonical reader makes of a 16-bit sample: the division truncated toward zero.
Bytes canonicalBytes(const std::vector<int>& samples) {
    Bytes out;
    // Truncation matters below zero: -257 / 256 is -1 and gives 127, while -255 / 256 is 0 and
    // gives 128, the same byte as for 0 and 255. Rounding down would give 126 and 127 instead. The
    // ends -32768 and 32767 give 0 and 255, so the cast loses nothing.
    for (int s : samples)
        out.push_back(static_cast<uint8_t>(s / 256 + 128));
    return out;
}

struct Loaded {
    WideWavReader::Status status;
    Bytes samples;
    uint64_t frames;
    WavHeader header;
};

Loaded load(const Bytes& file, WavChannel channel = WavChannel::Left) {
    std::istringstream in(asText(file));
    WideWavReader reader(in);
    // Status, frame count and header are taken before readSamples() runs, so they show what the
    // constructor found. The samples are read whatever the status, which lets the tests check that
    // a refused file yields none.
    Loaded loaded{reader.getStatus(), {}, reader.getFrameCount(), reader.getFileHeader()};
    loaded.samples = reader.readSamples(channel);
    return loaded;
}

TEST(WideWavReaderTest, EveryWidthReducesLikeTheSixteenBitReader) {
    struct Case {
        const char* what;
        WavLayout layout;
    };
    // The same values go through each width and coding. A multiple of 1/32768 fits exactly in
    // 24-bit and wider integers and in a 32-bit float, so all eight files must reduce to the bytes
    // that canonicalBytes() gives.
    const Case cases[] = {
        {"PCM 16", {.bits = 16}},
        {"PCM 24", {.bits = 24}},
        {"PCM 32", {.bits = 32}},
        {"float 32", {.coding = Coding::Float, .bits = 32}},
        {"float 64", {.coding = Coding::Float, .bits = 64}},
        {"extensible PCM 24", {.bits = 24, .extensible = true}},
        {"extensible PCM 16", {.bits = 16, .extensible = true}},
        {"extensible float 32", {.coding = Coding::Float, .bits = 32, .extensible = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded loaded = load(test_support::wavFileBytes(c.layout, monoFrames(kSixteenBit)));
        ASSERT_EQ(loaded.status, WideWavReader::Status::Ready);
        EXPECT_EQ(loaded.frames, kSixteenBit.size());
        EXPECT_EQ(loaded.samples, canonicalBytes(kSixteenBit));
    }
}

TEST(WideWavReaderTest, EightBitSamplesStayAsTheyAre) {
    Frames frames;
    for (int b : {0, 1, 127, 128, 129, 255})
        frames.push_back({(b - 128) / 128.0});
    const Loaded loaded = load(test_support::wavFileBytes({.bits = 8}, frames));
    EXPECT_EQ(loaded.samples, (Bytes{0, 1, 127, 128, 129, 255}));
}

TEST(WideWavReaderTest, FloatIsClippedAndNanIsSilence) {
    // Full scale is 128 steps, so 1.0 would be 256 without clipping, one more than a byte holds;
    // 0.999 gives 127.87, cut to 127, and so 255 without being clipped. NaN needs its own rule
    // since C++ leaves its conversion to an integer undefined; the test expects the zero line,
    // 128.
    const Frames frames = {{1.5},
                           {1.0},
                           {0.999},
                           {-1.0},
                           {-7.0},
                           {std::numeric_limits<double>::quiet_NaN()},
                           {std::numeric_limits<double>::infinity()}};
    for (uint16_t bits : {32, 64}) {
        SCOPED_TRACE(bits);
        const Loaded loaded =
            load(test_support::wavFileBytes({.coding = Coding::Float, .bits = bits}, frames));
        EXPECT_EQ(loaded.samples, (Bytes{255, 255, 255, 0, 0, 128, 255}));
    }
}

TEST(WideWavReaderTest, ChannelChoice) {
    // Left +0.5, right -0.25, and six more channels in the eight-channel file.
    const std::vector<double> eight = {0.5, -0.25, 0.75, -1.0, 0.0, 0.25, 0.125, -0.5};
    struct Case {
        uint16_t channels;
        WavChannel channel;
        uint8_t expected;
    };
    // Expected bytes are 128 plus 128 times the value: 0.5 gives 192 and -0.25 gives 96. The eight
    // values add up to -0.125, so their mean is -0.015625 and the byte 126. The last case mixes a
    // single channel, which gives that channel back.
    const Case cases[] = {
        {2, WavChannel::Left, 128 + 64},  {2, WavChannel::Right, 128 - 32},
        {2, WavChannel::Mix, 128 + 16}, // mean 0.125
        {8, WavChannel::Mix, 128 - 2},  // mean -0.015625
        {8, WavChannel::Right, 128 - 32}, {1, WavChannel::Mix, 128 + 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, choice " << int(c.channel));
        const Frames frames(3, std::vector<double>(eight.begin(), eight.begin() + c.channels));
        const Loaded loaded =
            load(test_support::wavFileBytes({.bits = 24, .channels = c.channels}, frames), c.channel);
        ASSERT_EQ(loaded.status, WideWavReader::Status::Ready);
        EXPECT_EQ(loaded.samples, Bytes(3, c.expected));
    }
}

TEST(WideWavReaderTest, RightNeedsASecondChannel) {
    std::istringstream in(asText(test_support::wavFileBytes({}, monoFrames({100, 200}))));
    WideWavReader reader(in);
    // A mono file is Ready all the same; whether a choice fits is a separate question to
    // hasChannel(), and readSamples() answers an unfit one with no samples.
    EXPECT_EQ(reader.getStatus(), WideWavReader::Status::Ready);
    EXPECT_FALSE(reader.hasChannel(WavChannel::Right));
    EXPECT_TRUE(reader.hasChannel(WavChannel::Mix));
    EXPECT_TRUE(reader.readSamples(WavChannel::Right).empty());
}

TEST(WideWavReaderTest, HeaderValuesAreTheFilesOwn) {
    // Two channels of 3 bytes make a frame of 6, hence 48000 * 6 = 288000 bytes per second and 5 *
    // 6 = 30 bytes of data. The extra chunk ahead of fmt has to be skipped by the reader.
    const Bytes file = test_support::wavFileBytes(
        {.bits = 24, .channels = 2, .sampleRate = 48000, .extensible = true, .listBeforeFmt = true},
        Frames(5, {0.0, 0.0}));
    const Loaded loaded = load(file);
    EXPECT_EQ(loaded.status, WideWavReader::Status::Ready);
    EXPECT_EQ(std::string(loaded.header.RiffID, 4), "RIFF");
    EXPECT_EQ(loaded.header.RiffSize, file.size() - 8);
    EXPECT_EQ(std::string(loaded.header.FmtId, 4), "fmt ");
    EXPECT_EQ(loaded.header.FmtSize, 40u);
    EXPECT_EQ(loaded.header.FmtTag, 0xFFFE);
    EXPECT_EQ(loaded.header.Channels, 2);
    EXPECT_EQ(loaded.header.SamplesxSec, 48000u);
    EXPECT_EQ(loaded.header.AvgBytesxSec, 288000u);
    EXPECT_EQ(loaded.header.BlockAlign, 6);
    EXPECT_EQ(loaded.header.BitsxSample, 24);
    EXPECT_EQ(loaded.header.DataSize, 30u);
    EXPECT_EQ(loaded.samples.size(), 5u);
}

// A stream that cannot seek, as a pipe.
class PipeBuffer : public std::streambuf {
public:
    // The parameter hides the member and has been moved from, so the body goes through
    // this->bytes. The whole vector becomes the get area; as underflow and the seek functions keep
    // their std::streambuf defaults, reading past it is the end of the stream and seeking fails.
    explicit PipeBuffer(Bytes bytes) : bytes(std::move(bytes)) {
        char* begin = reinterpret_cast<char*>(this->bytes.data());
        setg(begin, begin, begin + this->bytes.size());
    }

private:
    Bytes bytes;
};

TEST(WideWavReaderTest, StreamingSizesCountOnlyWhatTheFileHolds) {
    const Bytes file = test_support::wavFileBytes({.streamingSizes = true}, monoFrames(kSixteenBit));
    const Loaded fromFile = load(file);
    EXPECT_EQ(fromFile.header.DataSize, 0xFFFFFFFFu);
    EXPECT_EQ(fromFile.frames, kSixteenBit.size());
    EXPECT_EQ(fromFile.samples, canonicalBytes(kSixteenBit));

    // The same bytes again where the reader cannot seek to learn the length and has to find the
    // end by reading.
    PipeBuffer pipe(file);
    std::istream in(&pipe);
    WideWavReader reader(in);
    ASSERT_EQ(reader.getStatus(), WideWavReader::Status::Ready);
    EXPECT_EQ(reader.readSamples(WavChannel::Left), canonicalBytes(kSixteenBit));
}

TEST(WideWavReaderTest, FileCutInsideAFrameEndsWithTheLastWholeFrame) {
    Bytes file = test_support::wavFileBytes({.bits = 24, .channels = 2}, Frames(4, {0.5, 0.5}));
    file.resize(file.size() - 4); // the last frame loses 4 of its 6 bytes
    const Loaded loaded = load(file);
    // Of the 24 data bytes 20 are left: three frames of 6, and 2 bytes that are dropped. A sample
    // of 0.5 reduces to 128 + 64 = 192.
    EXPECT_EQ(loaded.frames, 3u);
    EXPECT_EQ(loaded.samples, Bytes(3, 192));
}

// Offsets into a file of the plain layout: the fmt chunk's fields start at 20.
constexpr size_t kTagAt = 20, kChannelsAt = 22, kRateAt = 24, kAlignAt = 32, kBitsAt = 34;

// Stores the value low byte first, as WAV files do. The file comes in by value, so the caller's
// copy stays as it was and calls can be nested to change several fields.
Bytes withU16(Bytes file, size_t at, uint16_t value) {
    file[at] = static_cast<uint8_t>(value);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
    return file;
}

TEST(WideWavReaderTest, DamagedLayoutsAreBadHeaders) {
    const Bytes good = test_support::wavFileBytes({}, monoFrames({1, 2, 3}));
    Bytes notRiff = good;
    notRiff[0] = 'X';
    Bytes notWave = good;
    notWave[8] = 'X';
    // Offset 16 holds the size of the fmt chunk; 14 is below the 16 bytes of the basic format
    // fields.
    Bytes shortFmt = withU16(good, 16, 14);
    // The cuts follow the plain layout: the RIFF header takes 12 bytes and the fmt chunk 8 + 16,
    // so 36 bytes end just before the data chunk and 40 keep its id but not its size.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"data before fmt", test_support::wavFileBytes({.dataBeforeFmt = true}, monoFrames({1, 2, 3}))},
        {"fmt chunk of 14 bytes", shortFmt},
        {"no data chunk", Bytes(good.begin(), good.begin() + 36)},
        {"cut inside the data chunk header", Bytes(good.begin(), good.begin() + 40)},
        {"cut inside the fmt chunk", Bytes(good.begin(), good.begin() + 30)},
        {"cut inside the RIFF header", Bytes(good.begin(), good.begin() + 10)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded loaded = load(c.file);
        EXPECT_EQ(loaded.status, WideWavReader::Status::BadHeader);
        EXPECT_TRUE(loaded.samples.empty());
    }
}

TEST(WideWavReaderTest, FormatsItDoesNotTakeAreRefusedBeforeReading) {
    const Bytes good = test_support::wavFileBytes({.channels = 2}, Frames(3, {0.5, 0.5}));
    const Bytes extensible = test_support::wavFileBytes({.bits = 24, .extensible = true}, monoFrames({1}));
    Bytes wrongGuid = extensible;
    // 20 is the start of the fmt fields, 24 the place of the subformat GUID within them and 2 the
    // length of the format code at its front; one flipped bit in the rest makes the GUID another
    // one while the code still says PCM.
    wrongGuid[20 + 24 + 2 + 4] ^= 0x01;
    Bytes extensibleAdpcm = withU16(extensible, 20 + 24, 2);
    // In the 64-bit and nine-channel cases the block align is changed too (2 * 8 = 16 and 9 * 2 =
    // 18), so that the file is refused for the field under test and not for a frame size that does
    // not match.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"ADPCM", withU16(good, kTagAt, 2)},
        {"12 bits", withU16(good, kBitsAt, 12)},
        {"float of 16 bits", withU16(withU16(good, kTagAt, 3), kBitsAt, 16)},
        {"PCM of 64 bits", withU16(withU16(good, kBitsAt, 64), kAlignAt, 16)},
        {"no channels", withU16(good, kChannelsAt, 0)},
        {"nine channels", withU16(withU16(good, kChannelsAt, 9), kAlignAt, 18)},
        {"block align that is no frame", withU16(good, kAlignAt, 3)},
        {"sample rate 0", withU16(withU16(good, kRateAt, 0), kRateAt + 2, 0)},
        {"fmt chunk of 20 bytes", test_support::wavFileBytes({.extraFmtBytes = 4}, monoFrames({1}))},
        {"extensible with another GUID", wrongGuid},
        {"extensible ADPCM", extensibleAdpcm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded loaded = load(c.file);
        EXPECT_EQ(loaded.status, WideWavReader::Status::UnsupportedFormat);
        EXPECT_TRUE(loaded.samples.empty());
    }
}

} // namespace

namespace {

// Valid files of several layouts with bytes of their chunk headers changed at random, or cut short:
// the reader never reads past the file, never hands over more samples than whole frames the file
// holds, and takes nothing it calls unsupported.
TEST(WideWavReaderTest, MutatedHeadersStayWithinTheFile) {
    const std::vector<Bytes> seeds = {
        test_support::wavFileBytes({}, monoFrames(kSixteenBit)),
        test_support::wavFileBytes({.bits = 24, .channels = 2, .extensible = true, .listBeforeFmt = true},
                                   Frames(40, {0.25, -0.5})),
        test_support::wavFileBytes({.coding = Coding::Float, .bits = 32, .channels = 3},
                                   Frames(40, {0.1, 0.2, 0.3})),
        test_support::wavFileBytes({.bits = 8, .channels = 8, .streamingSizes = true},
                                   Frames(40, std::vector<double>(8, 0.5))),
    };
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 random(1234);
    for (int round = 0; round < 4000; ++round) {
        Bytes file = seeds[round % seeds.size()];
        const size_t headerBytes = std::min<size_t>(file.size(), 96);
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
            file[random() % headerBytes] = static_cast<uint8_t>(random());
        if (round % 3 == 0)
            file.resize(random() % (file.size() + 1));
        // Rounds go through 4 seeds and 3 channel choices; as these counts share no factor, every
        // pairing comes up within 12 rounds.
        const WavChannel channel = static_cast<WavChannel>(round % 3);
        std::istringstream in(asText(file));
        WideWavReader reader(in);
        const Bytes samples = reader.readSamples(channel);
        const WavHeader& header = reader.getFileHeader();
        SCOPED_TRACE(round);
        if (reader.getStatus() != WideWavReader::Status::Ready) {
            ASSERT_TRUE(samples.empty());
            continue;
        }
        ASSERT_GE(header.Channels, 1);
        ASSERT_LE(header.Channels, 8);
        ASSERT_LE(reader.getFrameCount() * header.BlockAlign, file.size());
        // Fewer samples than frames are fine: the right channel of a mono file yields none.
        ASSERT_LE(samples.size(), reader.getFrameCount());
    }
}

} // namespace
