#include <gtest/gtest.h>

#include <memory>

#include "rippers/B15_DirectRecording_Ripper.h"
#include "tests/rippers/RipperFixture.h"
#include "tests/support/CoutCapture.h"

using Rippers::B15_DirectRecording_Ripper;
using rippers_test::imageOf;
using rippers_test::position;
using rippers_test::prefix;
using rippers_test::Recording;
using rippers_test::VerboseScope;
using test_support::CoutCapture;
using test_support::SignalBuilder;

namespace {

using Bytes = std::vector<uint8_t>;

// Rips one block and returns its image (empty when the ripper declines).
Bytes ripImage(B15_DirectRecording_Ripper& ripper) {
    CoutCapture out;
    if (!ripper.ripBlock())
        return {};
    std::unique_ptr<TZX_Blocks::Block> block(ripper.getBlock());
    return imageOf(block.get());
}

TEST(DirectRecordingRipper, PacksOneBitPerSampleMostSignificantFirst) {
    struct Case {
        const char* what;
        SignalBuilder signal;
        Bytes image;
    };
    const Case cases[] = {
        // 111 00000 1111: two bytes, 4 samples used in the last one.
        {"3/5/4 from high",
         SignalBuilder(44100).pulses({3, 5, 4}),
         {0x15, 79, 0x00, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00, 0xE0, 0xF0}},
        // Exactly 8 samples: one full byte, used bits 8.
        {"3/5 from high",
         SignalBuilder(44100).pulses({3, 5}),
         {0x15, 79, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0xE0}},
        // A first pulse that is low gives 0 bits first.
        {"3/5 from low",
         SignalBuilder(44100).startLow().pulses({3, 5}),
         {0x15, 79, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x1F}},
        // T-states per sample: 3500000 / rate rounded to the nearest integer.
        {"22050 Hz",
         SignalBuilder(22050).pulses({3, 5}),
         {0x15, 159, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0xE0}},
        {"48000 Hz",
         SignalBuilder(48000).pulses({3, 5}),
         {0x15, 73, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0xE0}},
    };
    for (const Case& c : cases) {
        Recording rec(c.signal);
        B15_DirectRecording_Ripper ripper(rec.wav);
        EXPECT_EQ(ripImage(ripper), c.image) << c.what;
        EXPECT_EQ(position(), ripper.pulseCount()) << c.what;
    }
}

TEST(DirectRecordingRipper, AFiveMillisecondPulseEndsTheBlock) {
    // At 44100 Hz 220 samples are 4.99 ms and stay in the block; 221 samples (5.01 ms) end it.
    Recording rec(SignalBuilder(44100).pulses({3, 220, 5, 221, 4}));
    B15_DirectRecording_Ripper ripper(rec.wav);
    EXPECT_FALSE(ripper.checkPulse(1));
    EXPECT_TRUE(ripper.checkPulse(3));
    const Bytes image = ripImage(ripper);
    // 3 + 220 + 5 = 228 samples: 28 full bytes and 4 samples in the 29th.
    ASSERT_EQ(image.size(), 9u + 29u);
    EXPECT_EQ(image[5], 4u);
    EXPECT_EQ(image[6], 29u);
    // Samples 0-2 high, 3-222 low, 223-227 high.
    EXPECT_EQ(image[9], 0xE0);
    EXPECT_EQ(image[9 + 26], 0x00);
    EXPECT_EQ(image[9 + 27], 0x01);
    EXPECT_EQ(image[9 + 28], 0xF0);
    EXPECT_EQ(position(), 3u);
}

TEST(DirectRecordingRipper, ReportsTheBlockAndInVerboseModeEverySample) {
    // Pulses start at samples 0, 3 and 8 (0.0000, 0.0001, 0.0002 s); a position past the last pulse
    // shows the start of the last one.
    const std::string detected = "\x1b[32;1mDetected #15 Direct Recording Block (2 samples)\x1b[0m\n";
    const std::string adding = prefix("0.0002") + "\x1b[32;1mAdding #15 Direct Recording Block\x1b[0m\n";
    {
        Recording rec(SignalBuilder(44100).pulses({3, 5, 4}));
        B15_DirectRecording_Ripper ripper(rec.wav);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock());
        delete ripper.getBlock();
        EXPECT_EQ(out.text(), prefix("0.0000") + detected + adding);
    }
    {
        VerboseScope verbose(true);
        Recording rec(SignalBuilder(44100).pulses({3, 5, 4}));
        B15_DirectRecording_Ripper ripper(rec.wav);
        CoutCapture out;
        ASSERT_TRUE(ripper.ripBlock());
        delete ripper.getBlock();
        EXPECT_EQ(out.text(), prefix("0.0001") + "  3 -> ***\n" +                               //
                                  prefix("0.0002") + "  5 -> -----|\n" +                        //
                                  prefix("0.0002") + "  4 -> ****\n" +                          //
                                  prefix("0.0000") + detected +                                 //
                                  prefix("0.0000") + "\x1b[37;1mT-states/Sample: 79\x1b[0m\n" + //
                                  prefix("0.0000") + "\x1b[37;1mSamples:         2\x1b[0m\n" + adding);
    }
}

} // namespace
