// The speed window of the standard speed ripper (-speed): how far the pilot's mean may lie from the
// standard pilot pulse, the longer pilot asked of one outside the default window, and the run of ONE
// bits that a wider window must not take for the next pilot.

#include <string>
#include <vector>

#include "tests/rippers/StandardTape.h"

namespace b10_test {
namespace {

using Rippers::StandardTolerance;
using test_support::SignalBuilder;

using SpeedWindowTest = RipperTest;

// A pilot of 33, 33, 33, 32, 33 samples averages 32.8, 20 % over the standard 27.32; at that speed the
// syncs are 10.1 and 11.1 samples, the bits 12.9 and 25.9.
TEST_F(SpeedWindowTest, AWiderWindowReadsAPilotTwentyPercentLongWhenItIsLong) {
    const Timing slow{0, 10, 11, 13, 26};
    const std::vector<uint8_t> bytes = withChecksum({0xFF, 0xA5, 0x00, 0x3C});
    struct Case {
        const char* name;
        uint32_t speedPercent;
        uint32_t pilotPulses;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"default window", 10, 1000, false},
        {"window of 19 %", 19, 1000, false},
        {"window of 25 %", 25, 1000, true},
        {"window of 25 %, 999 pulses", 25, 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearOutput();
        SignalBuilder signal;
        for (uint32_t i = 0; i < c.pilotPulses; ++i)
            signal.pulse(i % 5 == 3 ? 32 : 33);
        signal.pulses({slow.sync1, slow.sync2});
        addBytes(signal, bytes, slow);
        signal.pulse(5000);
        ripperFor(signal, StandardTolerance::withSpeedPercent(c.speedPercent));

        bool ripped = false;
        const auto block = rip(ripped);

        EXPECT_EQ(ripped, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(imageOf(*block), block10Image(113, bytes));
            EXPECT_NE(output().find("(1000 pulses|speed:x1.2007)"), std::string::npos) << output();
            EXPECT_EQ(output().find("WARNING"), std::string::npos) << output();
        } else {
            EXPECT_EQ(output(), "");
            EXPECT_EQ(position(), 0u);
        }
    }
}

// Inside the default window a wider one changes nothing: a pilot of 100 pulses 9 % long is read.
TEST_F(SpeedWindowTest, InsideTheDefaultWindowAHundredPulsesStillMakeAPilot) {
    SignalBuilder signal;
    for (int i = 0; i < 25; ++i)
        signal.pulses({30, 30, 30, 29});
    signal.pulses({9, 10});
    addBytes(signal, withChecksum({0x01, 0x02}), Timing{0, 9, 10, 13, 25});
    auto& ripper = ripperFor(signal, StandardTolerance::withSpeedPercent(25));

    EXPECT_EQ(ripper.detectPilot(0), 100u);
    EXPECT_NEAR(ripper.getSpeed(), 1.0891f, 0.0001f);
}

// The second 0x12 equals the XOR before it, and 64 bytes of 0xFF follow: 1024 ONE pulses of 22
// samples, a tone within 25 % of the pilot pulse. They are this block's ONE bits, not the next pilot:
// the block goes on to its end, in either window.
TEST_F(SpeedWindowTest, ARunOfOneBitsAfterAChecksumLikeByteIsNoPilot) {
    std::vector<uint8_t> data = {0x12, 0x12};
    data.insert(data.end(), 64, 0xFF);
    data.push_back(0x00);
    const std::vector<uint8_t> bytes = withChecksum(data);
    for (uint32_t percent : {10u, 25u}) {
        SCOPED_TRACE(percent);
        clearOutput();
        SignalBuilder signal;
        addBlock(signal, bytes);
        signal.pulse(5000);
        ripperFor(signal, StandardTolerance::withSpeedPercent(percent));

        bool ripped = false;
        const auto block = rip(ripped);

        ASSERT_TRUE(ripped);
        EXPECT_EQ(imageOf(*block), block10Image(113, bytes));
        EXPECT_NE(output().find("Extracted data: 68 bytes"), std::string::npos) << output();
    }
}

// The pilot of the next block right after the checksum still ends the block in a wider window.
TEST_F(SpeedWindowTest, ThePilotOfTheNextBlockStillEndsTheBlock) {
    SignalBuilder signal;
    addBlock(signal, {0x12, 0x12});
    addBlock(signal, withChecksum({0xFF, 0x01}), 1000);
    ripperFor(signal, StandardTolerance::withSpeedPercent(25));

    bool ripped = false;
    const auto first = rip(ripped);
    ASSERT_TRUE(ripped);
    EXPECT_EQ(imageOf(*first), block10Image(0, {0x12, 0x12}));
    EXPECT_EQ(position(), 200u + 2 + 32);
}

} // namespace
} // namespace b10_test
