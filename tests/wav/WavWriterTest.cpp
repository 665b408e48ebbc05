// The WAV writer: the header it announces, the sample values at 8 and 16 bits, and its refusals.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "wav/WAV_Class.h"
#include "wav/WavHeader.h"
#include "wav/WavWriter.h"

namespace {

// The sample count goes into the header before any sample is written, so the list size must be
// known up front. The checks are EXPECT and not ASSERT because ASSERT leaves with a bare return,
// which a function returning a string cannot have.
std::string write(uint32_t rate, uint16_t bits, std::initializer_list<double> values) {
    std::ostringstream out;
    WavWriter writer(out, rate, bits);
    EXPECT_TRUE(writer.writeHeader(values.size()));
    for (double v : values)
        writer.writeSamples(v);
    EXPECT_TRUE(writer.finish());
    return out.str();
}

TEST(WavWriterTest, HeaderAndSamplesAtEightAndSixteenBits) {
    struct Case {
        uint32_t rate;
        uint16_t bits;
        // Expected data bytes. At 8 bits 0.5 becomes 128 + 63.5, rounded to 192 or 0xC0; at 16
        // bits it becomes 16383.5, rounded to 16384 and stored low byte first as 00 40. The
        // literals carry their length because a zero byte would otherwise end them.
        std::string samples;
    };
    // -1, -0.5, 0, 0.5 and 1 of full scale; halves round away from zero.
    const Case cases[] = {
        {8000, 8, std::string("\x01\x40\x80\xC0\xFF", 5)},
        {96000, 16, std::string("\x01\x80\x00\xC0\x00\x00\x00\x40\xFF\x7F", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string file = write(c.rate, c.bits, {-1.0, -0.5, 0.0, 0.5, 1.0});
        // Stops the test here on a wrong size, since the header parsing and the substr below rely
        // on these bytes being present.
        ASSERT_EQ(file.size(), WavHeader::kSize + c.samples.size());
        const WavHeader header = WavHeader::fromBytes(reinterpret_cast<const uint8_t*>(file.data()));
        EXPECT_EQ(header.SamplesxSec, c.rate);
        EXPECT_EQ(header.BitsxSample, c.bits);
        EXPECT_EQ(header.BlockAlign, c.bits / 8);
        EXPECT_EQ(header.AvgBytesxSec, c.rate * (c.bits / 8));
        EXPECT_EQ(header.DataSize, c.samples.size());
        EXPECT_EQ(header.RiffSize, 36 + c.samples.size());
        EXPECT_EQ(file.substr(WavHeader::kSize), c.samples);
        // The file is one the recording reader accepts as it is.
        std::istringstream in(file);
        WAV_Class recording;
        ASSERT_TRUE(recording.load(in));
        EXPECT_TRUE(recording.isSupportedFormat());
        EXPECT_EQ(recording.getSampleCount(), 5u);
    }
}

TEST(WavWriterTest, RunsOfOneValueFillAcrossTheBuffer) {
    std::ostringstream out;
    WavWriter writer(out, 44100, 16);
    ASSERT_TRUE(writer.writeHeader(200001));
    writer.writeSamples(0.25, 100000);
    writer.writeSamples(-0.25, 100001);
    ASSERT_TRUE(writer.finish());
    const std::string file = out.str();
    ASSERT_EQ(file.size(), WavHeader::kSize + 2 * 200001);
    // Sample 99999, counted from 0, is the last of the first run, so these four bytes straddle the
    // change of value: 0.25 gives 8192 (0x2000) and -0.25 gives -8192 (0xE000).
    EXPECT_EQ(file.substr(WavHeader::kSize + 2 * 99999, 4), std::string("\x00\x20\x00\xE0", 4));
}

TEST(WavWriterTest, RefusesWhatAFileCannotHold) {
    std::ostringstream out;
    EXPECT_FALSE(WavWriter(out, 0, 8).writeHeader(1));
    EXPECT_FALSE(WavWriter(out, 44100, 24).writeHeader(1));
    EXPECT_FALSE(WavWriter(out, 44100, 16).writeHeader(WavWriter::maxSamples(16) + 1));
    EXPECT_TRUE(out.str().empty());
    // The RIFF size is 36 more than the data size and has to fit in 32 bits.
    EXPECT_EQ(WavWriter::maxSamples(8), 0xFFFFFFFFull - 36);

    // Fewer samples than announced, or more: the file is not complete, and the extra ones are dropped.
    WavWriter shortFile(out, 44100, 8);
    ASSERT_TRUE(shortFile.writeHeader(3));
    shortFile.writeSamples(0.0, 2);
    EXPECT_FALSE(shortFile.finish());
    std::ostringstream longOut;
    WavWriter longFile(longOut, 44100, 8);
    ASSERT_TRUE(longFile.writeHeader(3));
    longFile.writeSamples(0.0, 5);
    EXPECT_TRUE(longFile.finish());
    EXPECT_EQ(longOut.str().size(), WavHeader::kSize + 3);
}

} // namespace
