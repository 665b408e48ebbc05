// The turbo ripper on recordings built pulse by pulse: the timings it measures, which blocks it leaves
// to the standard speed ripper, its bad bits and the tones it declines.

#include <memory>
#include <string>
#include <vector>

#include "rippers/B11_Turbo_Ripper.h"
#include "tests/rippers/RipperFixture.h"
#include "tests/rippers/StandardTape.h"

namespace b10_test {
namespace {

using Rippers::B11_Turbo_Ripper;
using Rippers::StandardTolerance;
using test_support::SignalBuilder;

const std::string WARNING = "\x1b[31;1mWARNING\x1b[0m";
const std::string SUCCESS = "\x1b[33;1mSUCCESS\x1b[0m";

struct TurboTimings {
    uint16_t pilot, sync1, sync2, zero, one, pilotPulses;
};

void put16(std::vector<uint8_t>& image, uint32_t value) {
    image.push_back(static_cast<uint8_t>(value));
    image.push_back(static_cast<uint8_t>(value >> 8));
}

// The image a #11 block of these timings, pause and bytes has (every bit of the last byte used).
std::vector<uint8_t> block11Image(const TurboTimings& t, uint16_t pauseMs,
                                  const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> image = {0x11};
    for (uint32_t value : {t.pilot, t.sync1, t.sync2, t.zero, t.one, t.pilotPulses})
        put16(image, value);
    image.push_back(8);
    put16(image, pauseMs);
    put16(image, static_cast<uint32_t>(bytes.size()));
    image.push_back(static_cast<uint8_t>(bytes.size() >> 16));
    image.insert(image.end(), bytes.begin(), bytes.end());
    return image;
}

class TurboRipperTest : public RipperTest {
protected:
    B11_Turbo_Ripper& turboFor(const SignalBuilder& signal, StandardTolerance tolerance = {}) {
        wav = std::make_unique<WAV_Class>(signal.toWavClass(test_support::Conditioning::Signed));
        auto made = std::make_unique<B11_Turbo_Ripper>(*wav, tolerance);
        B11_Turbo_Ripper& turbo = *made;
        ripper = std::move(made);
        return turbo;
    }
};

// A turbo loader's block at 44100 Hz: 400 pilot pulses of 23 samples (1825 T-states), syncs of 6 and 7,
// bits of 8 and 15 samples (634 and 1190 T-states), then a silence of two pulses (the last message is
// about the last of them). The syncs' edges lie on whole
// samples: together they are 13 samples, and the edge between them allows the ROM's proportion of
// those (6.18 and 6.82 samples, 490 and 540 T-states).
TEST_F(TurboRipperTest, WholeOutputOfATurboBlockWithItsMeasuredTimings) {
    const Timing turbo{23, 6, 7, 8, 15};
    const std::vector<uint8_t> bytes = withChecksum({0x12, 0x34});
    SignalBuilder signal;
    addBlock(signal, bytes, 400, turbo);
    signal.pulses({11025, 11025});
    turboFor(signal);

    bool ripped = false;
    const auto block = rip(ripped);

    ASSERT_TRUE(ripped);
    EXPECT_EQ(imageOf(*block), block11Image({1825, 490, 540, 634, 1190, 400}, 500, bytes));
    EXPECT_EQ(position(), 400u + 2 + 48 + 2);
    const double end = (400 * 23 + 13 + 16 * 15 + 32 * 8) / 44100.0; // after the last bit
    EXPECT_EQ(output(),
              at(0.0) +
                  "\x1b[32;1mDetected #11 Turbo Speed Pilot tone (400 pulses of 1825 T-states) [23 23 "
                  "23 23]\x1b[0m\n" +
                  at(end) + "Silence detected. Ending block read...\n" + at(end) +
                  "Extracted data: 3 bytes\n" + at(end) + SUCCESS + ": CHECKSUM OK [0x26]\n" + at(end) +
                  "Skip silence (0.5000sec)\n" + at(end + 0.25) +
                  "\x1b[32;1mAdding #11 Turbo Speed Data Block (pilot 1825, syncs 490 540, bits 634 "
                  "1190 T-states)\x1b[0m\n");
}

// The edge between the two syncs decides their split where the ROM's proportion lies more than half a
// sample from it (a loader's own syncs, either one the longer); only within that half sample do the
// syncs keep the ROM's proportion. Their sum is kept either way.
TEST_F(TurboRipperTest, SyncsFarFromTheRomsProportionKeepTheirMeasuredEdge) {
    const std::vector<uint8_t> bytes = withChecksum({0x5A});
    struct Case {
        uint32_t sync1, sync2;   // samples at 44100 Hz
        uint16_t sync1T, sync2T; // the T-states written
    };
    const Case cases[] = {
        {10, 4, 793, 317},
        {4, 10, 317, 793},
        {5, 9, 396, 714},
        {6, 7, 490, 540}, // 6.18 and 6.82 samples: the ROM's proportion, within half a sample of the edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sync1 << " and " << c.sync2 << " samples");
        clearOutput();
        SignalBuilder signal;
        addBlock(signal, bytes, 400, Timing{23, c.sync1, c.sync2, 8, 15});
        signal.pulses({11025, 11025});
        turboFor(signal);

        bool ripped = false;
        const auto block = rip(ripped);

        ASSERT_TRUE(ripped);
        EXPECT_EQ(imageOf(*block), block11Image({1825, c.sync1T, c.sync2T, 634, 1190, 400}, 500, bytes));
    }
}

// A block whose pilot lies in the speed window and whose bits the ROM's lengths at that speed read (as
// the standard speed ripper's tolerance of 15 % does) is the standard speed ripper's, read and written
// as without the turbo ripper; any other timing is written as #11 with what was measured. At the pilot
// of 27 samples the ROM's bits are 10.65 and 21.29 samples: 10 and 20 lie within 15 % of them, 9 and
// 18 do not.
TEST_F(TurboRipperTest, OnlyTheRomsTimingsMakeAStandardSpeedBlock) {
    const std::vector<uint8_t> bytes = withChecksum({0xA5, 0x0F, 0x3C});
    struct Case {
        const char* name;
        std::vector<uint32_t> pilotPattern;
        uint32_t pilotPulses;
        Timing timing;
        uint32_t speedPercent;
        uint8_t id;
    };
    const std::vector<Case> cases = {
        {"the ROM's timings", {27}, 400, {0, 8, 9, 11, 22}, 10, 0x10},
        {"bits 6 % short", {27}, 400, {0, 8, 9, 10, 20}, 10, 0x10},
        {"bits 15.5 % short", {27}, 400, {0, 8, 9, 9, 18}, 10, 0x11},
        {"ONE bits 15.5 % short", {27}, 400, {0, 8, 9, 11, 18}, 10, 0x11},
        {"pilot 11 % long", {30, 30, 31}, 1200, {0, 9, 10, 12, 24}, 10, 0x11},
        {"pilot 11 % long, window of 25 %", {30, 30, 31}, 1200, {0, 9, 10, 12, 24}, 25, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearOutput();
        SignalBuilder signal;
        for (uint32_t i = 0; i < c.pilotPulses; ++i)
            signal.pulse(c.pilotPattern[i % c.pilotPattern.size()]);
        signal.pulses({c.timing.sync1, c.timing.sync2});
        addBytes(signal, bytes, c.timing);
        signal.pulse(5000);
        turboFor(signal, StandardTolerance::withSpeedPercent(c.speedPercent));

        bool ripped = false;
        const auto block = rip(ripped);

        ASSERT_TRUE(ripped);
        EXPECT_EQ(block->getId(), c.id);
        if (c.id == 0x10) {
            EXPECT_EQ(imageOf(*block), block10Image(113, bytes));
            // Exactly what the standard speed ripper prints on its own.
            const std::string turboOutput = output();
            clearOutput();
            ripperFor(signal, StandardTolerance::withSpeedPercent(c.speedPercent));
            const auto standard = rip(ripped);
            EXPECT_EQ(turboOutput, output());
        } else {
            const auto& turbo = static_cast<const TZX_Blocks::Block11&>(*block);
            EXPECT_EQ(std::vector<uint8_t>(turbo.getDataBytes().begin(), turbo.getDataBytes().end()), bytes);
            EXPECT_NE(output().find("Adding #11 Turbo Speed Data Block"), std::string::npos) << output();
        }
    }
}

// The bit pulses are measured from the data and read by those lengths: a bit of 11 and 11 samples
// fits neither 8 nor 15 and is settled as for a standard speed block, or ends the block at its byte.
TEST_F(TurboRipperTest, ABadBitIsSettledOrEndsTheBlockAsForAStandardSpeedBlock) {
    const Timing turbo{23, 6, 7, 8, 15};
    for (bool predictive : {true, false}) {
        SCOPED_TRACE(predictive ? "predictive" : "not predictive");
        clearOutput();
        WAV_Class::BlockRipper::setPredictive(predictive);
        SignalBuilder signal;
        addBlock(signal, {0xF0, 0x0F}, 400, turbo);
        // The third byte: a 1, a bit that is neither, six 0 bits; then a byte of 0.
        signal.pulses({15, 15, 11, 11}).repeat(8, 12);
        addBytes(signal, {0x00}, turbo);
        signal.pulse(5000);
        turboFor(signal);

        bool ripped = false;
        const auto block = rip(ripped);
        const BlockRecord record = ripper->takeRecord();

        ASSERT_TRUE(ripped);
        const auto& turboBlock = static_cast<const TZX_Blocks::Block11&>(*block);
        const std::vector<uint8_t> data(turboBlock.getDataBytes().begin(), turboBlock.getDataBytes().end());
        const uint64_t badBit = 400 + 2 + 32 + 2;
        const double badBitAt = (400 * 23 + 13 + 8 * 15 + 8 * 8 + 8 * 8 + 8 * 15 + 30) / 44100.0;
        EXPECT_NE(output().find(at(badBitAt) + WARNING + ": Bad/Ambiguous pulse length in BIT #7 [11 11]\n"),
                  std::string::npos)
            << output();
        ASSERT_EQ(record.events.size(), 2u);
        EXPECT_EQ(record.events[0].kind, RipEventKind::BadBit);
        EXPECT_EQ(record.events[0].pulse, badBit);
        if (predictive) {
            // 22 samples lie nearer two ZERO pulses (16) than two ONE pulses (30).
            EXPECT_NE(output().find(at(badBitAt) + SUCCESS + ": cycle sum closest to BIT #7 like a 0\n"),
                      std::string::npos)
                << output();
            EXPECT_EQ(data, (std::vector<uint8_t>{0xF0, 0x0F, 0x80, 0x00}));
            EXPECT_EQ(record.events[1].kind, RipEventKind::PredictedBit);
            EXPECT_EQ(record.events[1].how, Prediction::CycleSum);
        } else {
            EXPECT_NE(output().find(at(badBitAt) + "Ending block read...\n"), std::string::npos) << output();
            EXPECT_EQ(data, (std::vector<uint8_t>{0xF0, 0x0F}));
            EXPECT_EQ(record.events[1].kind, RipEventKind::AbandonedBit);
            EXPECT_TRUE(record.abandoned);
        }
    }
}

// Right after a byte that could be the checksum, the pilot of the next turbo block ends the block; a
// run of the block's own ONE bits does not.
TEST_F(TurboRipperTest, TheNextPilotEndsTheBlockButARunOfOneBitsDoesNot) {
    const Timing turbo{23, 6, 7, 8, 15};
    std::vector<uint8_t> ones = {0x12, 0x12};
    ones.insert(ones.end(), 40, 0xFF); // 640 ONE pulses
    ones = withChecksum(ones);
    SignalBuilder signal;
    addBlock(signal, ones, 400, turbo);
    addBlock(signal, withChecksum({0x01, 0x02}), 400, turbo);
    signal.pulse(5000);
    turboFor(signal);

    bool ripped = false;
    const auto first = rip(ripped);
    ASSERT_TRUE(ripped);
    const auto& firstBlock = static_cast<const TZX_Blocks::Block11&>(*first);
    EXPECT_EQ(std::vector<uint8_t>(firstBlock.getDataBytes().begin(), firstBlock.getDataBytes().end()), ones);
    EXPECT_EQ(firstBlock.getPause(), 0u);
    const auto second = rip(ripped);
    ASSERT_TRUE(ripped);
    EXPECT_EQ(imageOf(*second),
              block11Image({1825, 490, 540, 634, 1190, 400}, 113, withChecksum({0x01, 0x02})));
}

// What is no turbo block: nothing printed, the position unchanged.
TEST_F(TurboRipperTest, DeclinesWhatIsNoBlockOfTheScheme) {
    const Timing turbo{23, 6, 7, 8, 15};
    const std::vector<uint8_t> bytes = withChecksum({0x12, 0x34});
    struct Case {
        const char* name;
        SignalBuilder signal;
    };
    std::vector<Case> cases;
    {
        SignalBuilder signal;
        addBlock(signal, bytes, 299, turbo);
        cases.push_back({"a pilot of 299 pulses", signal.pulse(5000)});
    }
    {
        SignalBuilder signal;
        signal.repeat(23, 400).pulses({46, 46});
        addBytes(signal, bytes, Timing{23, 6, 7, 23, 46});
        cases.push_back({"longer pulses after the tone (a KCS start bit)", signal.pulse(5000)});
    }
    {
        SignalBuilder signal;
        addBlock(signal, bytes, 400, Timing{15, 6, 7, 8, 15});
        cases.push_back({"a tone at the length of the ONE bits", signal.pulse(5000)});
    }
    {
        SignalBuilder signal;
        signal.repeat(23, 400).pulses({6, 7, 8, 8, 15, 15, 8, 8});
        cases.push_back({"three bits of data", signal.pulse(5000)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        turboFor(c.signal);
        rippers_test::expectQuietDecline(*ripper, 0);
    }
}

} // namespace
} // namespace b10_test
