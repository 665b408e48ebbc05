/*
 * Checks that tapes described pulse by pulse survive the trip through WAV bytes, loading and
 * conditioning. Most cases build a recording in memory, run the pulse detector of WAV_Class on it
 * and compare the lengths found with those asked for. The others look at the signed samples, the
 * exact header and data bytes, and a file written to disk and loaded again. The expected values
 * count the two-sample closing edge unless a case switches it off.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/CoutCapture.h"
#include "tests/support/SignalBuilder.h"
#include "wav/WAV_Class.h"

using test_support::Conditioning;
using test_support::SignalBuilder;

namespace {

std::vector<uint32_t> detectedLengths(const WAV_Class& wav) {
    const auto pulses = wav.getPulses();
    return pulses->lengths;
}

} // namespace

TEST(SignalBuilder, PulsesComeBackWithTheirLengths) {
    // Neighbours of very different length, down to 2 samples, would show an edge moved by even one
    // sample. The 13 at the end is listed only because the closing edge supplies the level change
    // after it.
    const std::vector<uint32_t> lengths = {729, 729, 364, 364, 2, 3, 30, 11, 11, 1000, 2, 2, 27, 13};
    struct Case {
        uint32_t rate;
        uint16_t bits;
        Conditioning conditioning;
    };
    const Case cases[] = {{44100, 8, Conditioning::Signed},
                          {44100, 16, Conditioning::Signed},
                          {44100, 8, Conditioning::Full},
                          {48000, 16, Conditioning::Full},
                          {22050, 8, Conditioning::Full}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bits << " bits");
        const WAV_Class wav = SignalBuilder(c.rate, c.bits).pulses(lengths).toWavClass(c.conditioning);
        EXPECT_EQ(wav.getHeader().SamplesxSec, c.rate);
        // The header still reports the file's sample width, 16 included, although the samples are
        // held as bytes after loading.
        EXPECT_EQ(wav.getHeader().BitsxSample, c.bits);
        EXPECT_TRUE(wav.hasSignedSamples());
        EXPECT_EQ(detectedLengths(wav), lengths);
    }
}

TEST(SignalBuilder, SilenceCountsTowardThePulseBefore) {
    // The leading silence is a pulse of its own, and the 500 samples of silence join the 20 before
    // them, giving 520.
    const SignalBuilder tape = SignalBuilder().silence(100).pulses({10, 20}).silence(500).pulses({30, 40});
    EXPECT_EQ(detectedLengths(tape.toWavClass(Conditioning::Signed)),
              (std::vector<uint32_t>{100, 10, 520, 30, 40}));
    // Smoothing pulls each edge out of a silence one sample earlier.
    EXPECT_EQ(detectedLengths(tape.toWavClass(Conditioning::Full)),
              (std::vector<uint32_t>{99, 11, 519, 31, 40}));
}

TEST(SignalBuilder, WithoutTheClosingEdgeTheLastPulseIsNotInTheList) {
    // No level change follows the 30-sample pulse, so the detector never completes it.
    const WAV_Class wav =
        SignalBuilder().pulses({10, 20, 30}).closingEdge(false).toWavClass(Conditioning::Signed);
    EXPECT_EQ(detectedLengths(wav), (std::vector<uint32_t>{10, 20}));
}

TEST(SignalBuilder, LevelsAmplitudeAndRawSamples) {
    // startLow() makes two low pulses meet, hence four samples of -50 in a row. The explicit -7
    // makes the next pulse high, raw() leaves that alone, and the closing edge adds the last two
    // -50.
    const SignalBuilder builder =
        SignalBuilder().amplitude(50).pulse(2).pulse(3).startLow().pulse(1).pulse(2, -7).raw({1, -1}).pulse(
            1);
    EXPECT_EQ(builder.signedSamples(),
              (std::vector<int8_t>{50, 50, -50, -50, -50, -50, -7, -7, 1, -1, 50, -50, -50}));
    // The magnitude 128 does not fit a signed byte, so the level is held to 127, which can be
    // negated.
    EXPECT_EQ(SignalBuilder().amplitude(-128).pulse(1).signedSamples(),
              (std::vector<int8_t>{127, -127, -127}));
}

TEST(SignalBuilder, WavFileBytesAreACanonicalPcmMonoFile) {
    const std::vector<uint8_t> eight =
        SignalBuilder(8000, 8).pulses({1, 1}).closingEdge(false).wavFileBytes();
    // Sizes are little-endian: 38 is the 36 header bytes after the RIFF size field plus 2 samples.
    // Levels 100 and -100 are stored as 228 and 28, offset by 128.
    const std::vector<uint8_t> expected8 = {'R',  'I',  'F', 'F', 38,   0,    0, 0, 'W', 'A', 'V', 'E',
                                            'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                            0x40, 0x1F, 0,   0,   0x40, 0x1F, 0, 0, 1,   0,   8,   0,
                                            'd',  'a',  't', 'a', 2,    0,    0, 0, 228, 28};
    EXPECT_EQ(eight, expected8);

    const std::vector<uint8_t> sixteen = SignalBuilder(8000, 16).pulse(1).closingEdge(false).wavFileBytes();
    ASSERT_EQ(sixteen.size(), 46u);
    EXPECT_EQ(sixteen[28], 0x80); // 16000 bytes per second
    EXPECT_EQ(sixteen[29], 0x3E);
    EXPECT_EQ(sixteen[32], 2);
    EXPECT_EQ(sixteen[34], 16);
    EXPECT_EQ(sixteen[44], 0x00); // 100 * 256 = 0x6400
    EXPECT_EQ(sixteen[45], 0x64);
}

TEST(SignalBuilder, WritesTheFileItDescribes) {
    // The process id keeps test processes running at the same time from sharing a file.
    const auto path = std::filesystem::path(::testing::TempDir()) /
                      ("signal_builder_" + std::to_string(::getpid()) + ".wav");
    const SignalBuilder builder = SignalBuilder(11025, 16).pulses({5, 6, 7}).silence(9);
    ASSERT_TRUE(builder.toWavFile(path.string()));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const std::vector<uint8_t> bytes = builder.wavFileBytes();
    EXPECT_EQ(content.str(), std::string(bytes.begin(), bytes.end()));

    const WAV_Class loaded(path.string());
    const WAV_Class raw = builder.toWavClass(Conditioning::None);
    // The four lengths plus the closing edge make 29 samples.
    ASSERT_EQ(loaded.getSampleCount(), 5u + 6 + 7 + 9 + 2);
    EXPECT_FALSE(raw.hasSignedSamples());
    EXPECT_EQ(std::vector<uint8_t>(raw.getSamples(), raw.getSamples() + raw.getSampleCount()),
              std::vector<uint8_t>(loaded.getSamples(), loaded.getSamples() + loaded.getSampleCount()));
    EXPECT_EQ(raw.getSamples()[0], 228);
    // Index 5 is the first sample of the second, low pulse.
    EXPECT_EQ(raw.getSamples()[5], 28);
    std::filesystem::remove(path);
}
