#include <gtest/gtest.h>

#include <memory>

#include "rippers/B13_PulseSequence_Ripper.h"
#include "tests/rippers/RipperFixture.h"
#include "tests/support/CoutCapture.h"

using Rippers::B13_PulseSequence_Ripper;
using rippers_test::imageOf;
using rippers_test::position;
using rippers_test::prefix;
using rippers_test::Recording;
using test_support::CoutCapture;
using test_support::SignalBuilder;

namespace {

TEST(PulseSequenceRipper, TakesPulsesOfUpToAMillisecond) {
    // At 44100 Hz 44 samples (0.998 ms) are taken, 45 samples (1.02 ms) end the sequence.
    Recording rec(SignalBuilder(44100).pulses({30, 44, 26, 40, 45, 30}));
    B13_PulseSequence_Ripper ripper(rec.wav);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    std::unique_ptr<TZX_Blocks::Block> block(ripper.getBlock());
    // T-states, truncated: 2380 (0x094C), 3492 (0x0DA4), 2063 (0x080F), 3174 (0x0C66).
    EXPECT_EQ(imageOf(block.get()),
              (std::vector<uint8_t>{0x13, 0x04, 0x4C, 0x09, 0xA4, 0x0D, 0x0F, 0x08, 0x66, 0x0C}));
    EXPECT_EQ(position(), 4u);
    // The 45-sample pulse starts at sample 140 (0.0032 s).
    EXPECT_EQ(out.text(), prefix("0.0000") +
                              "\x1b[32;1mDetected #13 Pulse Sequence Block (4 pulses)\x1b[0m\n" +
                              prefix("0.0032") + "\x1b[32;1mAdding #13 Pulse Sequence Block\x1b[0m\n");
}

TEST(PulseSequenceRipper, SixHundredPulsesMakeBlocksOf255And255And90) {
    std::vector<uint32_t> lengths;
    for (uint32_t i = 0; i < 600; ++i)
        lengths.push_back(10 + i % 30);
    Recording rec(SignalBuilder(44100).pulses(lengths).pulse(1000));
    B13_PulseSequence_Ripper ripper(rec.wav);
    CoutCapture out;
    const std::pair<uint8_t, uint64_t> expected[] = {{255, 255}, {255, 510}, {90, 600}};
    std::vector<std::unique_ptr<TZX_Blocks::Block>> blocks;
    for (auto [count, end] : expected) {
        ASSERT_TRUE(ripper.ripBlock());
        blocks.emplace_back(ripper.getBlock());
        EXPECT_EQ(blocks.back()->getData()[1], count);
        EXPECT_EQ(blocks.back()->getSize(), 2u + 2u * count);
        EXPECT_EQ(position(), end);
    }
    // The third block starts with pulse 510, 10 samples long: 793 T-states (0x0319).
    EXPECT_EQ(blocks[2]->getData()[2], 0x19);
    EXPECT_EQ(blocks[2]->getData()[3], 0x03);
    // The long pulse that follows ends the run.
    EXPECT_FALSE(ripper.ripBlock());
    EXPECT_EQ(position(), 600u);
}

} // namespace
