#include <gtest/gtest.h>

#include <memory>

#include "rippers/B12_PureTone_Ripper.h"
#include "tests/rippers/RipperFixture.h"
#include "tests/support/CoutCapture.h"

using Rippers::B12_PureTone_Ripper;
using rippers_test::imageOf;
using rippers_test::position;
using rippers_test::prefix;
using rippers_test::Recording;
using test_support::CoutCapture;
using test_support::SignalBuilder;

namespace {

TEST(PureToneRipper, NeedsFiftyPulsesEndedByALongPulse) {
    struct Case {
        const char* what;
        SignalBuilder signal;
        uint32_t tonePulses;
    };
    const Case cases[] = {
        {"49 pulses", SignalBuilder(44100).repeat(27, 49).pulse(1000), 0},
        {"50 pulses", SignalBuilder(44100).repeat(27, 50).pulse(1000), 50},
        {"end pulse of exactly five means", SignalBuilder(44100).repeat(27, 60).pulse(135), 60},
        {"end pulse just short of five means", SignalBuilder(44100).repeat(27, 60).pulse(134).pulse(2), 0},
        // The tone runs straight into two sync pulses and data: four failed pair tests in a row.
        {"tone into sync and data",
         SignalBuilder(44100).repeat(27, 200).pulses({8, 9, 10, 10, 21, 21, 10, 10}).pulse(1000), 0},
        {"tone up to the end of the recording", SignalBuilder(44100).repeat(27, 100), 0},
        {"a single pulse", SignalBuilder(44100).pulse(27), 0},
    };
    for (const Case& c : cases) {
        Recording rec(c.signal);
        B12_PureTone_Ripper ripper(rec.wav);
        EXPECT_EQ(ripper.detectTone(0), c.tonePulses) << c.what;
    }
}

TEST(PureToneRipper, UpToThreeFailedPairsInARowStayInTheTone) {
    // Two odd pulses give three failed pair tests: still one tone, the odd pulses counted in it.
    Recording two(SignalBuilder(44100).repeat(27, 30).pulses({40, 40}).repeat(27, 30).pulse(1000));
    B12_PureTone_Ripper ripperTwo(two.wav);
    EXPECT_EQ(ripperTwo.detectTone(0), 62u);
    EXPECT_FLOAT_EQ(B12_PureTone_Ripper::getToneMean(), (60.0f * 27 + 80) / 62);

    // Three odd pulses give four: the scan ends inside the tone, which is then not followed by a long
    // pulse.
    Recording three(SignalBuilder(44100).repeat(27, 30).pulses({40, 40, 40}).repeat(27, 30).pulse(1000));
    B12_PureTone_Ripper ripperThree(three.wav);
    EXPECT_EQ(ripperThree.detectTone(0), 0u);
}

TEST(PureToneRipper, RipsTheToneAndLeavesTheLongPulse) {
    Recording rec(SignalBuilder(44100).repeat(27, 50).pulse(1000));
    B12_PureTone_Ripper ripper(rec.wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    std::unique_ptr<TZX_Blocks::Block> block(ripper.getBlock());
    // 27 samples at 44100 Hz are 2142.86 T-states, truncated: 2142 = 0x085E; 50 pulses.
    EXPECT_EQ(imageOf(block.get()), (std::vector<uint8_t>{0x12, 0x5E, 0x08, 0x32, 0x00}));
    EXPECT_EQ(position(), 50u);
    // The long pulse starts at sample 1350 (0.0306 s).
    EXPECT_EQ(out.text(),
              prefix("0.0000") +
                  "\x1b[32;1mDetected #12 Pure Tone Block (50 pulses / 2142 T-states each)\x1b[0m\n" +
                  prefix("0.0306") + "\x1b[32;1mAdding #12 Pure Tone Block\x1b[0m\n");
}

TEST(PureToneRipper, ToneLongerThanA16BitCountContinuesInTheNextBlock) {
    // 70000 pulses: the first block holds 65535 of them (the count must not wrap to 4464), the next
    // block the remaining 4465.
    Recording rec(SignalBuilder(44100).repeat(4, 70000).pulse(1000));
    B12_PureTone_Ripper ripper(rec.wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    std::unique_ptr<TZX_Blocks::Block> first(ripper.getBlock());
    EXPECT_EQ(imageOf(first.get())[3], 0xFF);
    EXPECT_EQ(imageOf(first.get())[4], 0xFF);
    EXPECT_EQ(position(), 65535u);
    ASSERT_TRUE(ripper.ripBlock());
    std::unique_ptr<TZX_Blocks::Block> second(ripper.getBlock());
    EXPECT_EQ(imageOf(second.get())[3] | imageOf(second.get())[4] << 8, 4465);
    EXPECT_EQ(position(), 70000u);
}

} // namespace
