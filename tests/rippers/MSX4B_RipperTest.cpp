#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rippers/KcsTrack.h"
#include "tests/support/CoutCapture.h"
#include "tools/msxgen/KcsEncoder.h"
#include "tools/msxgen/SignalRenderer.h"
#include "tzx/Blocks.h"

namespace msx_test {
namespace {

using Rippers::MSX4B_Ripper;
using test_support::CoutCapture;

// Starts every test with the switches at their defaults.
class MsxRipperTest : public ::testing::Test {
protected:
    void SetUp() override {
        WAV_Class::BlockRipper::setVerbose(false);
        WAV_Class::BlockRipper::setInteractive(true);
        WAV_Class::BlockRipper::setPredictive(true);
    }
};

// The time prefix of a pulse starting at `seconds`, as printed.
std::string at(const std::string& seconds) {
    return "\x1b[34;1m[" + seconds + "s] \x1b[0m";
}

std::unique_ptr<TZX_Blocks::Block4B> takeBlock(MSX4B_Ripper& ripper) {
    return std::unique_ptr<TZX_Blocks::Block4B>(static_cast<TZX_Blocks::Block4B*>(ripper.getBlock()));
}

std::vector<uint8_t> dataOf(const TZX_Blocks::Block4B& block) {
    return std::vector<uint8_t>(block.getData() + 17, block.getData() + block.getSize());
}

uint16_t u16(const TZX_Blocks::Block4B& block, uint32_t offset) {
    return static_cast<uint16_t>(block.getData()[offset] | block.getData()[offset + 1] << 8);
}

// 48000 Hz at 1200 baud: ONE pulses of exactly 10 samples.
constexpr uint32_t kRate = 48000;
constexpr uint32_t kOne = 10;

TEST_F(MsxRipperTest, MatchBitTolerances) {
    struct Case {
        std::vector<uint32_t> pulses;
        uint32_t zero; // expected matchBit(0, 0)
        uint32_t one;  // expected matchBit(0, 1)
    };
    const Case cases[] = {
        {{20, 20, 10, 10}, 2, 0}, {{15, 25, 10, 10}, 2, 0}, // first and last ZERO pulse off by a quarter
        {{14, 20, 10, 10}, 2, 0}, // 14 is out, but the pair sums to 34, within 40 +- 10
        {{14, 15, 10, 10}, 0, 4}, // sum 29; as a ONE only 15 is out, and the sum 49 fits
        {{10, 10, 10, 10}, 0, 4}, {{15, 10, 10, 5}, 0, 4}, // outer ONE pulses off by half a ONE pulse
        {{10, 12, 10, 10}, 0, 4},                          // inner pulse 20% off, sum 42 within 40 +- 10
        {{14, 14, 14, 14}, 0, 0},                          // sum 56
        {{15, 15, 10, 10}, 2, 4},                          // ambiguous: fits both values
        {{30, 30, 30, 30}, 0, 0}, {{20}, 0, 0},            // the second ZERO pulse does not exist
        {{10, 10, 10}, 0, 0},                              // nor the fourth ONE pulse
    };
    for (const Case& c : cases) {
        // A pilot ended by silence measures the rate; the pulses under test follow the silence.
        KcsTrack track(kOne);
        track.pilot(600).silence(1000).pulses(c.pulses);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav);
        EXPECT_EQ(ripper.detectPilot(0), 0u);
        ASSERT_EQ(ripper.getBaudRate(), 1200u);
        SCOPED_TRACE(::testing::PrintToString(c.pulses));
        EXPECT_EQ(ripper.matchBit(601, 0), c.zero);
        EXPECT_EQ(ripper.matchBit(601, 1), c.one);
    }
}

TEST_F(MsxRipperTest, MatchBitCountsSixteenPulses) {
    KcsTrack track(kOne);
    track.pilot(600).silence(1000).repeat(20, 16).repeat(10, 16);
    WAV_Class wav = track.toWav(kRate);
    Framing wide;
    wide.zeroPulses = 16;
    wide.onePulses = 16;
    TestRipper ripper(wav, wide);
    ripper.detectPilot(0);
    ASSERT_EQ(ripper.getBaudRate(), 1200u);
    EXPECT_EQ(ripper.matchBit(601, 0), 16u);
    EXPECT_EQ(ripper.matchBit(617, 1), 16u);
    EXPECT_EQ(ripper.matchBit(618, 1), 0u); // 15 pulses left
}

// Pilot, two clean frames (one more for the prediction at the end of the pilot), closing silence.
WAV_Class cleanBlock(uint32_t pilotPulses, const std::vector<uint8_t>& bytes, uint32_t silence = kRate) {
    KcsTrack track(kOne);
    track.pilot(pilotPulses).frames(bytes).silence(silence);
    return track.toWav(kRate);
}

TEST_F(MsxRipperTest, PilotNeedsFiveHundredPulses) {
    for (uint32_t pulses : {499u, 500u}) {
        WAV_Class wav = cleanBlock(pulses, {0x41, 0x42});
        TestRipper ripper(wav);
        CoutCapture out;
        const bool ripped = ripper.ripBlock();
        EXPECT_EQ(ripped, pulses == 500) << pulses;
        if (ripped) {
            delete ripper.getBlock();
        } else {
            EXPECT_EQ(out.text(), "");
            EXPECT_EQ(TestRipper::position(), 0u);
        }
    }
}

TEST_F(MsxRipperTest, PilotRunningToTheEndGivesNoBlock) {
    KcsTrack track(kOne);
    track.pilot(3000);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    EXPECT_EQ(ripper.detectPilot(0), 0u);
    EXPECT_FALSE(ripper.ripBlock());
    EXPECT_EQ(TestRipper::position(), 0u);
}

TEST_F(MsxRipperTest, CleanBlockOutputAndImage) {
    WAV_Class wav = cleanBlock(2500, {0xD3, 0x00, 0xFF});
    TestRipper ripper(wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    auto block = takeBlock(ripper);
    // 2500 pilot pulses of 10 samples: 0.5208 s; three frames of 11 bits at 1/1200 s: data end at
    // 0.5208 + 0.0275 s; closing half cycle and one second of silence.
    EXPECT_EQ(out.text(), at("0.0000") + "\x1b[32;1mDetected #4B MSX Pilot tone (1200 bauds)\x1b[0m\n" +
                              at("0.5208") + "Header pulses: 2500 in 0.5208 seconds [20 20 10 10]\n" +
                              at("0.5483") + "Silence detected. Ending block read...\n" + at("0.5483") +
                              "Extracted data: 3 bytes\n" + at("0.5483") + "Skip silence (1.0000sec)\n" +
                              // At the end of the list the time is that of the last pulse.
                              at("0.5483") + "\x1b[32;1mAdding #4B MSX Block\x1b[0m\n");
    EXPECT_EQ(dataOf(*block), (std::vector<uint8_t>{0xD3, 0x00, 0xFF}));
    EXPECT_EQ(block->getPause(), 1000);
    EXPECT_EQ(u16(*block, 7), 729);   // pilot pulse
    EXPECT_EQ(u16(*block, 9), 2500);  // pilot pulses
    EXPECT_EQ(u16(*block, 11), 1458); // ZERO pulse
    EXPECT_EQ(u16(*block, 13), 729);  // ONE pulse
    EXPECT_EQ(block->getData()[15], 0x24);
    EXPECT_EQ(block->getData()[16], 0x54);
    EXPECT_TRUE(ripper.atEnd());
}

TEST_F(MsxRipperTest, VerboseByteLinesGiveOffsetAndByteInHexadecimal) {
    const std::vector<uint8_t> bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFA, 0x0B};
    WAV_Class wav = cleanBlock(600, bytes, 4800);
    TestRipper ripper(wav);
    WAV_Class::BlockRipper::setVerbose(true);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    delete ripper.getBlock();
    // Frames of 11 bits at 40 samples after 6000 samples of pilot: the eleventh ends at sample
    // 10840, the twelfth at 11280.
    EXPECT_NE(out.text().find(at("0.2258") + "\x1b[37;1mPos:[0xA] Detected BYTE #FA (250)\x1b[0m\n"),
              std::string::npos)
        << out.text();
    EXPECT_NE(out.text().find(at("0.2350") + "\x1b[37;1mPos:[0xB] Detected BYTE #B (11)\x1b[0m\n"),
              std::string::npos);
    EXPECT_NE(out.text().find("Extracted data: 12 bytes\n"), std::string::npos);
}

TEST_F(MsxRipperTest, ShortPilotWarnsBelowTwentyFiveHundred) {
    for (uint32_t pulses : {500u, 2499u, 2500u}) {
        WAV_Class wav = cleanBlock(pulses, {0x41, 0x42});
        TestRipper ripper(wav);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock());
        delete ripper.getBlock();
        const bool warned =
            out.text().find("\x1b[31;1mWARNING\x1b[0m: Detected header with very few pulses... \n") !=
            std::string::npos;
        EXPECT_EQ(warned, pulses < 2500) << pulses;
    }
}

TEST_F(MsxRipperTest, BaudRateWarningOutsideFifteenOfTheStandards) {
    // Pilot pulses of 10 samples: the sample rate sets the measured rate (rate / 40).
    struct Case {
        uint32_t sampleRate;
        uint32_t baud;
        bool warned;
    };
    const Case cases[] = {{47400, 1185, true},  {47440, 1186, false}, {48560, 1214, false},
                          {48600, 1215, true},  {96000, 2400, false}, {80000, 2000, true},
                          {95440, 2386, false}, {95400, 2385, true}};
    for (const Case& c : cases) {
        KcsTrack track(kOne);
        track.pilot(3000).frames({0x12, 0x34}).silence(c.sampleRate / 10);
        WAV_Class wav = track.toWav(c.sampleRate);
        TestRipper ripper(wav);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock()) << c.sampleRate;
        auto block = takeBlock(ripper);
        EXPECT_EQ(ripper.getBaudRate(), c.baud);
        const bool warned = out.text().find("WARNING\x1b[0m: No standard baudrate!\n") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << c.baud;
        EXPECT_NE(out.text().find("Pilot tone (" + std::to_string(c.baud) + " bauds)"), std::string::npos);
        // The rate stays as measured and gives its own timings.
        EXPECT_EQ(u16(*block, 7), static_cast<uint16_t>(3500000.0f / (4.0f * static_cast<float>(c.baud))));
        EXPECT_EQ(dataOf(*block), (std::vector<uint8_t>{0x12, 0x34}));
    }
}

// Pilot pulses of whole samples whose mean over `count` pulses is exactly `mean`: at 44100 Hz 9.1875
// samples is the quarter period of 1200 baud (count a multiple of 16), 4.59375 that of 2400 baud
// (count a multiple of 32).
void exactPilot(KcsTrack& track, double mean, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        track.pulse(
            static_cast<uint32_t>(static_cast<uint64_t>((i + 1) * mean) - static_cast<uint64_t>(i * mean)));
}

TEST_F(MsxRipperTest, TStatesAtStandardRatesAt44100) {
    struct Case {
        uint32_t baud;
        double mean;
        uint32_t pilotPulses;
        uint32_t one;
        uint16_t tStates;
        std::string message4;
    };
    // One second of pilot either way.
    const Case cases[] = {
        {1200, 9.1875, 4800, 9, 729, "Header pulses: 4800 in 1.0000 seconds [18 18 9 9]\n"},
        {2400, 4.59375, 9600, 5, 364, "Header pulses: 9600 in 1.0000 seconds [10 10 5 5]\n"},
    };
    for (const Case& c : cases) {
        KcsTrack track(c.one);
        exactPilot(track, c.mean, c.pilotPulses);
        track.frames({0x01, 0x80}).silence(4410);
        WAV_Class wav = track.toWav(44100);
        TestRipper ripper(wav);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock()) << c.baud;
        auto block = takeBlock(ripper);
        EXPECT_EQ(ripper.getBaudRate(), c.baud);
        EXPECT_EQ(u16(*block, 7), c.tStates);
        EXPECT_EQ(u16(*block, 11), 2 * c.tStates);
        EXPECT_EQ(u16(*block, 13), c.tStates);
        EXPECT_NE(out.text().find(c.message4), std::string::npos) << out.text();
        EXPECT_EQ(dataOf(*block), (std::vector<uint8_t>{0x01, 0x80}));
    }
}

TEST_F(MsxRipperTest, StrayPulseAfterPilotIsDropped) {
    // 600 baud at 48000 Hz: ONE pulses of 20 samples, ZERO pulses of 40. A stray pulse of 51 samples
    // between pilot and start bit passes the leading-bit test (51 + 40 is near 80) and is dropped. One
    // of 50 samples is no stray pulse: it is taken into the pilot tone (the frame does not fit after
    // it) and nothing is dropped.
    for (uint32_t stray : {51u, 50u}) {
        KcsTrack track(20);
        track.pilot(600).pulse(stray).frames({0x5A, 0xA5, 0x0F}).silence(4800);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock()) << stray;
        auto block = takeBlock(ripper);
        const std::string aberration =
            at("0.2500") + "Pulse aberration found, skip & continue with header detection...\n";
        if (stray == 51) {
            EXPECT_NE(out.text().find(aberration), std::string::npos);
            EXPECT_NE(out.text().find(at("0.2511") + "Header pulses: 600 in 0.2511 seconds [40 40 40 40]\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(out.text().find("Pulse aberration"), std::string::npos);
            EXPECT_NE(out.text().find(at("0.2510") + "Header pulses: 601 in 0.2510 seconds [40 40 40 40]\n"),
                      std::string::npos)
                << out.text();
        }
        EXPECT_EQ(dataOf(*block), (std::vector<uint8_t>{0x5A, 0xA5, 0x0F}));
    }
}

TEST_F(MsxRipperTest, RestOfAnAbandonedBlockIsSkippedUpToTheSilence) {
    // The third frame (0x00) has a bad fourth bit; unsettled, the block ends at that frame and its
    // pulses up to the silence are skipped: start bit, bits 1 to 8 and three stop-bit pulses (the last
    // five pulses before the silence belong to it, as checkPulse looks six pulses ahead).
    KcsTrack track(kOne, {}, 19);
    track.pilot(600).frames({0x01, 0x02}).bit(0).bit(0).bit(0).bit(0).pulses({30, 31});
    track.bit(0).bit(0).bit(0).bit(0).bit(1).bit(1).silence(4800);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    WAV_Class::BlockRipper::setPredictive(false);
    WAV_Class::BlockRipper::setInteractive(false);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    auto block = takeBlock(ripper);
    EXPECT_EQ(dataOf(*block), (std::vector<uint8_t>{0x01, 0x02}));
    // 600 pilot pulses and two frames: the third frame starts at sample 6848; 395 samples skipped.
    EXPECT_NE(
        out.text().find(at("0.1427") + "Extracted data: 2 bytes\n" + at("0.1427") +
                        "\x1b[31;1mWARNING\x1b[0m: Skipping 21 pulses after data block for 0.0082sec\n" +
                        at("0.1509") + "Skip silence (0.1010sec)\n"),
        std::string::npos)
        << out.text();
    EXPECT_EQ(block->getPause(), 101);
    EXPECT_TRUE(ripper.atEnd());
    // The record has one event per WARNING line, with the bytes read before it, and the abandoned bit.
    const BlockRecord record = ripper.takeRecord();
    struct Seen {
        RipEventKind kind;
        uint64_t byteIndex;
        bool warning;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const RipEvent& event : record.events)
        seen.push_back({event.kind, event.byteIndex, event.warning});
    const std::vector<Seen> expected = {{RipEventKind::OtherWarning, 0, true},
                                        {RipEventKind::BadBit, 2, true},
                                        {RipEventKind::AbandonedBit, 2, false},
                                        {RipEventKind::OtherWarning, 2, true}};
    EXPECT_TRUE(seen == expected);
    EXPECT_TRUE(record.abandoned);
    EXPECT_EQ(record.warnings(), 3u);
    // The bad bit: after 600 pilot pulses, two frames of 28 pulses, a start bit and three ZERO bits.
    EXPECT_EQ(record.events[1].pulse, 600u + 2 * 28 + 2 + 3 * 2);
}

TEST_F(MsxRipperTest, PilotFollowingTheDataStartsTheNextBlock) {
    KcsTrack track(kOne);
    track.pilot(600).frames({0x11, 0x22, 0x33});
    const uint32_t secondPilot = track.size();
    track.pilot(700).frames({0x44, 0x55}).silence(4800);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    auto first = takeBlock(ripper);
    EXPECT_EQ(dataOf(*first), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(first->getPause(), 0);
    EXPECT_EQ(TestRipper::position(), secondPilot);
    EXPECT_NE(out.text().find("Pilot detected. Ending block read...\n"), std::string::npos);
    EXPECT_EQ(out.text().find("Skipping"), std::string::npos);
    ASSERT_TRUE(ripper.ripBlock());
    auto second = takeBlock(ripper);
    EXPECT_EQ(u16(*second, 9), 700);
    EXPECT_EQ(dataOf(*second), (std::vector<uint8_t>{0x44, 0x55}));
}

TEST_F(MsxRipperTest, ConfigurationBytesOfTheFramings) {
    struct Case {
        const char* name;
        Framing framing;
        uint8_t bitConfig;
        uint8_t byteConfig;
    };
    const Case cases[] = {
        {"MSX", {2, 4, 0, 1, 1, 2, 0}, 0x24, 0x54},
        {"SVI-318/328", {2, 2, 0, 0, 0, 1, 1}, 0x22, 0x09},
        {"Dragon/CoCo", {2, 2, 0, 0, 0, 0, 0}, 0x22, 0x00},
        {"Atom/BBC micro", {2, 4, 0, 1, 1, 1, 0}, 0x24, 0x4C},
        {"Sord M5", {2, 2, 0, 1, 1, 1, 0}, 0x22, 0x4C},
    };
    for (const Case& c : cases) {
        // The first byte starts with a ZERO bit, so that without leading bits the pilot still ends.
        const std::vector<uint8_t> bytes = {0x3C, 0x5A, 0xC3, 0x00, 0xFF};
        KcsTrack track(kOne, c.framing);
        track.pilot(3000).frames(bytes).silence(4800);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav, c.framing);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock()) << c.name;
        auto block = takeBlock(ripper);
        EXPECT_EQ(block->getData()[15], c.bitConfig) << c.name;
        EXPECT_EQ(block->getData()[16], c.byteConfig) << c.name;
        EXPECT_EQ(ripper.getBitConfig(), c.bitConfig);
        EXPECT_EQ(ripper.getByteConfig(), c.byteConfig);
        EXPECT_EQ(dataOf(*block), bytes) << c.name << "\n" << out.text();
        const char* label = ripper.isStandardMsx() ? "MSX" : "KCS";
        EXPECT_NE(out.text().find(std::string("Detected #4B ") + label + " Pilot tone"), std::string::npos);
        EXPECT_NE(out.text().find(std::string("Adding #4B ") + label + " Block"), std::string::npos);
        EXPECT_EQ(block->getPause(), 100) << c.name;
    }
}

TEST_F(MsxRipperTest, PilotEndWithoutPrediction) {
    // The last pilot pulse and the first ZERO pulse of the start bit form a ZERO bit by their sum
    // (at nominal lengths exactly on the edge of the tolerance). Without prediction the pilot still
    // ends at the start bit, where the ZERO bit fits pulse by pulse.
    struct Case {
        uint32_t sampleRate;
        std::vector<uint32_t> pilot; // repeated
        uint32_t zero;
        uint32_t one;
    };
    const Case cases[] = {
        {48000, {10}, 20, 10},      // 10 + 20 = 30, the edge of 40 +- 10
        {44100, {9, 10, 9}, 19, 9}, // at 44100 Hz 9 + 19 = 28 lies inside 36.75 +- 9.19
        {44100, {9, 10, 9}, 18, 9},
    };
    const Framing atom{2, 4, 0, 1, 1, 1, 0};
    for (const Case& c : cases) {
        KcsTrack track(c.one, atom, c.zero);
        for (int i = 0; i < 1000; ++i)
            track.pulses(c.pilot);
        track.frames({0x00, 0x3C, 0x00}).silence(c.sampleRate / 10);
        WAV_Class wav = track.toWav(c.sampleRate);
        TestRipper ripper(wav, atom);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock()) << c.sampleRate;
        auto block = takeBlock(ripper);
        EXPECT_EQ(u16(*block, 9), 1000 * c.pilot.size()) << c.sampleRate << "\n" << out.text();
        EXPECT_EQ(dataOf(*block), (std::vector<uint8_t>{0x00, 0x3C, 0x00}));
    }
    // A leading bit of ONE pulses cannot be told from the pilot: the tone ends at the first one.
    const Framing ones{2, 4, 1, 1, 1, 1, 0};
    KcsTrack track(kOne, ones);
    track.pilot(1000).frames({0x00}).silence(4800);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav, ones);
    WAV_Class::BlockRipper::setPredictive(false);
    EXPECT_EQ(ripper.detectPilot(0), 0u); // ends after 21 pulses, too short
}

TEST_F(MsxRipperTest, PilotEndWithPredictionWhenAFrameOnePulseOffFits) {
    // The start of msxgen's BASIC program after a pilot of 2505 pulses at 44100 Hz: the last pilot
    // pulse (9) and the first start-bit pulse (19) form a ZERO bit by their sum, and by chance the
    // frame read from there fits too. The frame one pulse on fits pulse by pulse, so the tone ends
    // there.
    msxgen::TapeLayout layout;
    layout.leadInMs = 0;
    layout.blocks.push_back({2505, {0x13, 0x80, 0x0A, 0x00, 0x91, 0x20, 0x22, 0x48}, 10});
    const std::vector<double> rendered = msxgen::renderSamples(msxgen::encodeTape(layout), {});
    std::vector<int8_t> samples;
    for (double v : rendered)
        samples.push_back(static_cast<int8_t>(v * 125.0));
    WAV_Class wav = test_support::SignalBuilder(44100).raw(samples).closingEdge(false).toWavClass(
        test_support::Conditioning::Signed);
    TestRipper ripper(wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    auto block = takeBlock(ripper);
    EXPECT_EQ(u16(*block, 9), 2505);
    EXPECT_EQ(dataOf(*block), layout.blocks[0].bytes) << out.text();
    EXPECT_EQ(out.text().find("WARNING"), std::string::npos) << out.text();
}

TEST_F(MsxRipperTest, NonStandardFramingHasNoMsxWarnings) {
    // A short pilot at a rate far from the MSX ones: no warning for a KCS framing.
    KcsTrack track(kOne, {2, 4, 0, 1, 1, 1, 0});
    track.pilot(600).frames({0x12, 0x34}).silence(4000);
    WAV_Class wav = track.toWav(80000);
    TestRipper ripper(wav, {2, 4, 0, 1, 1, 1, 0});
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    delete ripper.getBlock();
    EXPECT_NE(out.text().find("Detected #4B KCS Pilot tone (2000 bauds)"), std::string::npos);
    EXPECT_EQ(out.text().find("WARNING"), std::string::npos) << out.text();
}

TEST_F(MsxRipperTest, NonStandardFramingSwitchesPredictionOffForEveryRipper) {
    KcsTrack track(kOne);
    track.pulses({3, 3, 3});
    WAV_Class wav = track.toWav(kRate);
    TestRipper standard(wav);
    CoutCapture out;
    EXPECT_FALSE(standard.ripBlock());
    EXPECT_TRUE(WAV_Class::BlockRipper::isPredictive());
    TestRipper other(wav, {2, 4, 0, 1, 1, 2, 1});
    EXPECT_FALSE(other.ripBlock()); // no block needed: the attempt alone switches it off
    EXPECT_FALSE(WAV_Class::BlockRipper::isPredictive());
}

TEST_F(MsxRipperTest, PilotEndsBeforeFramesWithExtraStopBits) {
    // Three stop bits per frame where the framing has two: the pilot still ends at the first start
    // bit, with prediction (which skips the idle bit before the next start bit) and without it.
    Framing threeStopBits;
    threeStopBits.trailingBits = 3;
    const std::vector<uint8_t> bytes = {0xD3, 0x00, 0xFF, 0x5A, 0x7E};
    for (bool predictive : {true, false}) {
        SCOPED_TRACE(predictive);
        WAV_Class::BlockRipper::setPredictive(predictive);
        KcsTrack track(kOne, threeStopBits);
        track.pilot(2500).frames(bytes).silence(1000);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock());
        auto block = takeBlock(ripper);
        EXPECT_EQ(u16(*block, 9), 2500);
        EXPECT_EQ(dataOf(*block), bytes);
        EXPECT_EQ(out.text().find("WARNING"), std::string::npos) << out.text();
    }
}

// Blocks without a pilot tone (-nopilot).
class NoPilotTest : public MsxRipperTest {
protected:
    // 20 frames of distinct bytes.
    static std::vector<uint8_t> someBytes() {
        std::vector<uint8_t> bytes;
        for (uint8_t i = 0; i < 20; ++i)
            bytes.push_back(static_cast<uint8_t>(0x11 * i + 3));
        return bytes;
    }
};

TEST_F(NoPilotTest, MsxBlockWithAMissingOrShortPilot) {
    // The frames right at the start, or after 300 pilot pulses (too few for a pilot tone); without
    // -nopilot there is no block.
    for (uint32_t pilot : {0u, 300u}) {
        SCOPED_TRACE(pilot);
        KcsTrack track(kOne);
        track.pilot(pilot).frames(someBytes()).silence(1000);
        WAV_Class wav = track.toWav(kRate);
        {
            TestRipper ripper(wav);
            CoutCapture out;
            EXPECT_FALSE(ripper.ripBlock());
            EXPECT_EQ(TestRipper::position(), 0u);
        }
        TestRipper ripper(wav, {}, true);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock());
        auto block = takeBlock(ripper);
        EXPECT_EQ(dataOf(*block), someBytes());
        EXPECT_EQ(ripper.getBaudRate(), 1200u);
        EXPECT_EQ(u16(*block, 7), 729); // pilot pulse length
        EXPECT_EQ(u16(*block, 9), pilot);
        EXPECT_EQ(
            out.text().find(at("0.0000") + "\x1b[32;1mDetected #4B MSX data without pilot tone (1200 bauds)"),
            0u)
            << out.text();
    }
}

TEST_F(NoPilotTest, PulsesThatAreNoFramesGiveNoBlock) {
    KcsTrack track(kOne);
    for (int i = 0; i < 400; ++i)
        track.pulses({10, 20, 20, 10, 20});
    track.silence(1000);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav, {}, true);
    CoutCapture out;
    EXPECT_FALSE(ripper.ripBlock());
    EXPECT_EQ(TestRipper::position(), 0u);
    EXPECT_EQ(out.text(), "");
}

TEST_F(NoPilotTest, DragonLeaderAlignsOnTheSyncByte) {
    // The recording starts inside a leader byte: its last three bits (0, 1, 0) come before sixteen
    // whole 0x55 bytes and the sync byte. They are kept as a pulse sequence; the block then starts at
    // the first whole leader byte. A run of 0xFF bytes (ONE bits as a pilot tone has them) stays in it.
    const Framing dragon{2, 2, 0, 0, 0, 0, 0};
    std::vector<uint8_t> bytes(16, 0x55);
    for (uint8_t b : {0x3C, 0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x55})
        bytes.push_back(b);
    KcsTrack track(kOne, dragon);
    track.bit(0).bit(1).bit(0).frames(bytes).silence(1000);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav, dragon, true);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    std::unique_ptr<TZX_Blocks::Block> sequence(ripper.getBlock());
    ASSERT_EQ(sequence->getId(), 0x13);
    EXPECT_EQ(sequence->getData()[1], 6); // the pulses of the three bits
    EXPECT_EQ(TestRipper::position(), 6u);
    ASSERT_TRUE(ripper.ripBlock());
    auto block = takeBlock(ripper);
    EXPECT_EQ(dataOf(*block), bytes);
    EXPECT_EQ(u16(*block, 9), 0);
    EXPECT_TRUE(ripper.atEnd());
}

TEST_F(NoPilotTest, ThreeStopBitsAndTheLastByteBeforeTheSilence) {
    // Frames as an encoder with three stop bits writes them, the last one running into the silence,
    // read with the switches of -tb 3 and without a pilot.
    Framing threeStopBits;
    threeStopBits.trailingBits = 3;
    KcsTrack frames(kOne, threeStopBits);
    frames.frames(someBytes());
    std::vector<uint32_t> pulses = frames.pulses();
    pulses.back() = 1000;
    KcsTrack track(kOne, threeStopBits);
    track.pulses(pulses).pulses({10, 10, 10});
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav, threeStopBits, true);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    auto block = takeBlock(ripper);
    EXPECT_EQ(dataOf(*block), someBytes());
    // The pause runs from the cut stop bit: 1030 samples.
    EXPECT_EQ(block->getPause(), 21);
}

TEST_F(MsxRipperTest, EveryWarningLineIsOneWarningEvent) {
    // Noisy recordings with damaged bits, ripped by this ripper alone (a pulse it declines is
    // dropped): every call's record has as many warning events as its output has WARNING lines.
    msxgen::TapeLayout layout;
    layout.sampleRate = 22050;
    for (uint8_t b = 0; b < 3; ++b) {
        std::vector<uint8_t> bytes(40);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(37 * i + b);
        layout.blocks.push_back({b == 0 ? 1500u : 600u, bytes, 300.0});
    }
    for (uint32_t bit = 0; bit < 8; ++bit)
        layout.damages.push_back({bit % 3, 5 * bit + 2, bit, bit % 2 ? 1.45 : 0.62});
    const msxgen::TapeSignal signal = msxgen::encodeTape(layout);
    WAV_Class::BlockRipper::setInteractive(false);
    size_t warnings = 0;
    for (double noise : {0.0, 0.05, 0.1}) {
        for (uint32_t seed : {1u, 2u}) {
            msxgen::RenderOptions render;
            render.sampleRate = 22050;
            render.noise = noise;
            render.seed = seed;
            const std::vector<uint8_t> bytes = msxgen::renderWav(signal, render);
            std::istringstream file(std::string(bytes.begin(), bytes.end()));
            WAV_Class wav;
            ASSERT_TRUE(wav.load(file));
            wav.normalize();
            wav.toSigned();
            wav.envelopeFilter();
            TestRipper ripper(wav);
            while (!ripper.atEnd()) {
                CoutCapture out;
                const bool ripped = ripper.ripBlock();
                const BlockRecord record = ripper.takeRecord();
                size_t lines = 0;
                for (size_t p = out.text().find("WARNING"); p != std::string::npos;
                     p = out.text().find("WARNING", p + 1))
                    ++lines;
                EXPECT_EQ(record.warnings(), lines) << "noise " << noise << ", seed " << seed << "\n"
                                                    << out.text();
                warnings += lines;
                if (ripped)
                    delete ripper.getBlock();
                else
                    ripper.nextPulse();
            }
        }
    }
    // The recordings do give warnings to count.
    EXPECT_GT(warnings, 10u);
}

} // namespace
} // namespace msx_test
