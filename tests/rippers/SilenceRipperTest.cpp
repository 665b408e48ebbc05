/*
 * Checks the silence ripper from single pulse tests up to finished blocks. Each test turns a pulse
 * list into a recording, builds a ripper on it, and then either asks its pulse predicates directly
 * or runs ripBlock(). After a rip it looks at the block, at the shared pulse position and
 * sometimes at the printed text. The capture of standard output has to exist before ripBlock() is
 * called, because the message is printed during that call.
 */
#include <gtest/gtest.h>

#include <memory>

#include "rippers/B20_Silence_Ripper.h"
#include "tests/rippers/RipperFixture.h"
#include "tests/support/CoutCapture.h"
#include "tzx/DataBlocks.h"

using Rippers::B20_Silence_Ripper;
using rippers_test::imageOf;
using rippers_test::position;
using rippers_test::prefix;
using rippers_test::Recording;
using test_support::CoutCapture;
using test_support::SignalBuilder;

namespace {

// 1000 ms is 0x03E8, stored low byte first after the block ID 0x20.
TEST(SilenceRipper, OneSecondPulseIsASilenceOf1000Ms) {
    Recording rec(SignalBuilder(44100).pulse(44100));
    B20_Silence_Ripper ripper(rec.wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    std::unique_ptr<TZX_Blocks::Block> block(ripper.getBlock());
    EXPECT_EQ(imageOf(block.get()), (std::vector<uint8_t>{0x20, 0xE8, 0x03}));
    EXPECT_EQ(position(), 1u);
    EXPECT_EQ(out.text(), prefix("0.0000") + "\x1b[32;1mDetected #20 Silence Block (1.0000sec)\x1b[0m\n");
}

// The limit is rounded down: a millisecond at 44100 Hz is 44.1 samples, yet 44 already count as
// silence.
TEST(SilenceRipper, PulseOfAMillisecondOrMoreIsSilence) {
    struct Case {
        uint32_t rate;
        uint32_t length;
        bool silence;
    };
    const Case cases[] = {{44100, 43, false}, {44100, 44, true},  {22050, 21, false},
                          {22050, 22, true},  {48000, 47, false}, {48000, 48, true}};
    for (const Case& c : cases) {
        Recording rec(SignalBuilder(c.rate).pulses({c.length, 30}));
        B20_Silence_Ripper ripper(rec.wav);
        EXPECT_EQ(ripper.checkPulse(0), c.silence) << c.rate << " Hz, " << c.length << " samples";
        EXPECT_FALSE(ripper.checkPulse(2)) << "past the end";
    }
}

// 2000 * 44100 / 3500000 gives 25.2 and 2000 * 22050 / 3500000 gives 12.6; the expected 25 and 12
// show that the fraction is cut off, not rounded.
TEST(SilenceRipper, NoiseLimitIsTheLengthOfA2000TStatePulse) {
    const std::pair<uint32_t, uint16_t> cases[] = {{44100, 25}, {48000, 27}, {22050, 12}};
    for (auto [rate, limit] : cases) {
        Recording rec(SignalBuilder(rate).pulses({100, 100}));
        B20_Silence_Ripper ripper(rec.wav);
        EXPECT_EQ(ripper.noiseLimit(), limit) << rate << " Hz";
    }
}

TEST(SilenceRipper, ShortPulseIsNoiseOnlyWithALongerPulseWithinThree) {
    // Pulse 1 is the candidate in each list.
    struct Case {
        std::vector<uint32_t> pulses;
        bool noise;
    };
    const Case cases[] = {
        {{1000, 5, 100}, true},              // a long pulse right after it
        {{1000, 5, 30}, true},               // 30 is not silence but reaches the 25-sample limit
        {{1000, 24, 10, 10, 25}, true},      // the third pulse after it still counts
        {{1000, 5, 10, 10, 10, 100}, false}, // the fourth does not
        {{1000, 25, 100}, false},            // 25 samples is no longer noise
        {{1000, 5, 10}, false},              // nothing long follows before the end
    };
    for (const Case& c : cases) {
        Recording rec(SignalBuilder(44100).pulses(c.pulses));
        B20_Silence_Ripper ripper(rec.wav);
        EXPECT_EQ(ripper.isSilenceNoise(1), c.noise) << "pulse list of " << c.pulses.size();
    }
}

TEST(SilenceRipper, NoisePulseInsideSilenceIsPartOfIt) {
    // 1000 + 5 + 100 samples form one silence; the 30-sample pulse ends it.
    Recording rec(SignalBuilder(44100).pulses({1000, 5, 100, 30, 10, 10, 10}));
    B20_Silence_Ripper ripper(rec.wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    std::unique_ptr<TZX_Blocks::Block> block(ripper.getBlock());
    // 1105 samples are 25.05 ms, stored as 25. The 30-sample pulse is too short for silence (44)
    // and too long for noise (below 25), so the position stops at its index, 3.
    EXPECT_EQ(static_cast<TZX_Blocks::Block20*>(block.get())->getPause(), 1105u * 1000 / 44100);
    EXPECT_EQ(position(), 3u);
}

TEST(SilenceRipper, PilotToneEndsTheSilenceAtItsFirstPulse) {
    Recording rec(SignalBuilder(44100).pulse(22050).repeat(27, 20));
    B20_Silence_Ripper ripper(rec.wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    // The caller owns the block handed out. At 27 samples a pilot pulse is over the noise limit of
    // 25, so it cannot be swallowed as noise.
    delete ripper.getBlock();
    EXPECT_EQ(position(), 1u);
}

TEST(SilenceRipper, SilenceLongerThanThe16BitPauseIsStoredAs65535) {
    // 70 s at 4000 Hz: 70000 ms do not fit the pause field; they must not wrap to 4464.
    Recording rec(SignalBuilder(4000).pulse(4000 * 70));
    B20_Silence_Ripper ripper(rec.wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    std::unique_ptr<TZX_Blocks::Block> block(ripper.getBlock());
    // Only the stored field is capped; the message still gives the full 70 seconds.
    EXPECT_EQ(imageOf(block.get()), (std::vector<uint8_t>{0x20, 0xFF, 0xFF}));
    EXPECT_EQ(out.text(), prefix("0.0000") + "\x1b[32;1mDetected #20 Silence Block (70.0000sec)\x1b[0m\n");
}

} // namespace
