/*
 * Checks the base class of the block rippers on small recordings built in memory, mostly from a
 * list of pulse lengths. One derived class opens the base's inner state to the tests, and a second
 * replaces the pulse check to show that the walks use it. The position in the pulse list is shared
 * by all rippers and set to 0 whenever one is constructed, so a test must build its ripper before
 * it moves the position. The walks then advance it, and the tests read back both the sum of
 * samples passed and the new position.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/CoutCapture.h"
#include "tests/support/SignalBuilder.h"
#include "wav/WAV_Class.h"

using test_support::Conditioning;
using test_support::CoutCapture;
using test_support::SignalBuilder;

namespace {

// The base with nothing of its own: it never rips, and shows what the base holds.
class PlainRipper : public WAV_Class::BlockRipper {
public:
    using BlockRipper::BlockRipper;
    using BlockRipper::printTimePrefix;
    bool ripBlock() override {
        block = nullptr;
        return false;
    }
    std::vector<uint32_t> lengths() const { return {pulseLengths.begin(), pulseLengths.end()}; }
    std::vector<uint32_t> starts() const {
        std::vector<uint32_t> all;
        for (uint64_t k = 0; k < pulseStarts.size(); ++k)
            all.push_back(pulseStarts[k]);
        return all;
    }
    // The address tells whether two rippers use the same list, which equal contents alone would
    // not show.
    const uint32_t* lengthData() const { return pulseLengths.data(); }
    const WavHeader* headerSeen() const { return header; }
    const int8_t* samplesSeen() const { return samples; }
    uint64_t sampleCountSeen() const { return sampleCount; }
    // Sets the shared position without a range check, so it moves every ripper, and the end of the
    // list is a valid place to put it.
    void moveTo(uint64_t k) { pulseIndex = k; }
};

// A ripper whose pulses are valid when their length is odd, to show the walks call the override.
class OddRipper : public PlainRipper {
public:
    using PlainRipper::PlainRipper;
    // The range test has to come first: the walks may ask about the index just past the last
    // pulse, and the length must not be read there.
    bool checkPulse(uint32_t k) override { return !outOfRange(k) && pulseLengths[k] % 2 == 1; }
};

WAV_Class recordingOf(const std::vector<uint32_t>& lengths, uint32_t rate = 44100) {
    return SignalBuilder(rate).pulses(lengths).toWavClass(Conditioning::Signed);
}

} // namespace

// Each start is the sum of the lengths before it: 0, 60, 60 + 2 = 62, 62 + 49 = 111. The pulses
// add up to 161 but the recording has 163 samples, so the sample count is not the sum of the
// pulses.
TEST(BlockRipper, HoldsTheRecordingAndItsPulses) {
    WAV_Class wav = recordingOf({60, 2, 49, 50});
    PlainRipper ripper(wav);
    EXPECT_EQ(ripper.lengths(), (std::vector<uint32_t>{60, 2, 49, 50}));
    EXPECT_EQ(ripper.starts(), (std::vector<uint32_t>{0, 60, 62, 111}));
    EXPECT_EQ(ripper.headerSeen(), &wav.getHeader());
    EXPECT_EQ(ripper.samplesSeen(), reinterpret_cast<const int8_t*>(wav.getSamples()));
    EXPECT_EQ(ripper.sampleCountSeen(), 163u);
    EXPECT_EQ(ripper.getBlock(), nullptr);
}

// Lengths 49 and 50 lie on either side of the limit. Indices 4, the first past the list, and
// UINT32_MAX must answer false instead of reading a length.
TEST(BlockRipper, BaseCheckPulseWantsMoreThan49Samples) {
    WAV_Class wav = recordingOf({49, 50, 2, 1000});
    PlainRipper ripper(wav);
    ASSERT_EQ(ripper.pulseCount(), 4u);
    EXPECT_FALSE(ripper.checkPulse(0));
    EXPECT_TRUE(ripper.checkPulse(1));
    EXPECT_FALSE(ripper.checkPulse(2));
    EXPECT_TRUE(ripper.checkPulse(3));
    EXPECT_FALSE(ripper.checkPulse(4));
    EXPECT_FALSE(ripper.checkPulse(UINT32_MAX));
}

TEST(BlockRipper, OutOfRangeAndAtEndFollowTheListLength) {
    WAV_Class wav = recordingOf({10, 10, 10});
    PlainRipper ripper(wav);
    EXPECT_FALSE(ripper.outOfRange(2));
    EXPECT_TRUE(ripper.outOfRange(3));
    EXPECT_FALSE(ripper.atEnd());
    ripper.moveTo(3);
    EXPECT_TRUE(ripper.atEnd());

    // Without the closing edge the silence holds no pulse at all. Index 0 is then already the end,
    // and neither the skips nor nextPulse may move the position.
    WAV_Class silent = SignalBuilder(44100).silence(500).closingEdge(false).toWavClass(Conditioning::Signed);
    PlainRipper empty(silent);
    EXPECT_EQ(empty.pulseCount(), 0u);
    EXPECT_TRUE(empty.atEnd());
    EXPECT_TRUE(empty.outOfRange(0));
    EXPECT_EQ(empty.skipValidPulses(), 0u);
    EXPECT_EQ(empty.skipInvalidPulses(), 0u);
    empty.nextPulse();
    EXPECT_EQ(PlainRipper::getPulseIndex(), 0u);
}

// A skip returns the samples it passed and leaves the position on the pulse that stopped it, or at
// the list's length. For 50, 60, 49, 70 from 0, the valid run adds 50 + 60 = 110 and stops at
// index 2, because 49 is too short.
TEST(BlockRipper, SkipsRunsOfValidAndInvalidPulses) {
    struct Case {
        const char* what;
        std::vector<uint32_t> lengths;
        uint64_t from;
        bool valid;
        uint32_t sum;
        uint64_t to;
    };
    const Case cases[] = {
        {"valid run stops at the first invalid pulse", {50, 60, 49, 70}, 0, true, 110, 2},
        {"valid run from an invalid pulse is empty", {50, 60, 49, 70}, 2, true, 0, 2},
        {"valid run to the end", {10, 60, 70, 80}, 1, true, 210, 4},
        {"invalid run stops at the first valid pulse", {10, 20, 30, 50, 2}, 0, false, 60, 3},
        {"invalid run from a valid pulse is empty", {10, 20, 30, 50, 2}, 3, false, 0, 3},
        {"invalid run to the end", {60, 3, 4, 5}, 1, false, 12, 4},
        {"at the end", {60, 70}, 2, true, 0, 2},
        {"at the end, invalid", {6, 7}, 2, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WAV_Class wav = recordingOf(c.lengths);
        PlainRipper ripper(wav);
        // Has to follow the construction, which puts the position back to 0.
        ripper.moveTo(c.from);
        EXPECT_EQ(c.valid ? ripper.skipValidPulses() : ripper.skipInvalidPulses(), c.sum);
        EXPECT_EQ(PlainRipper::getPulseIndex(), c.to);
    }
}

// Odd lengths are valid here: 3 + 5 + 7 = 15 stops at the 100, then 100 + 4 = 104 stops at the 9.
// With the base's limit of 50 samples the first skip would return 0, since 3 is too short.
TEST(BlockRipper, SkipsUseTheRippersOwnCheck) {
    WAV_Class wav = recordingOf({3, 5, 7, 100, 4, 9});
    OddRipper ripper(wav);
    EXPECT_EQ(ripper.skipValidPulses(), 15u);
    EXPECT_EQ(OddRipper::getPulseIndex(), 3u);
    EXPECT_EQ(ripper.skipInvalidPulses(), 104u);
    EXPECT_EQ(OddRipper::getPulseIndex(), 5u);
}

// The third call finds the position at the end and must leave it at 2.
TEST(BlockRipper, NextPulseStopsAtTheEnd) {
    WAV_Class wav = recordingOf({10, 10});
    PlainRipper ripper(wav);
    ripper.nextPulse();
    EXPECT_EQ(PlainRipper::getPulseIndex(), 1u);
    ripper.nextPulse();
    ripper.nextPulse();
    EXPECT_EQ(PlainRipper::getPulseIndex(), 2u);
    EXPECT_TRUE(ripper.atEnd());
}

// Building the second ripper also rewinds the first, so a ripper constructed in the middle of
// another's walk loses that walk's place. The second then moves to pulse 1, which starts 10
// samples in, and the first goes on from there to 2.
TEST(BlockRipper, EveryConstructionResetsTheSharedPosition) {
    WAV_Class wav = recordingOf({10, 20, 30, 40});
    PlainRipper first(wav);
    first.nextPulse();
    first.nextPulse();
    PlainRipper second(wav);
    EXPECT_EQ(PlainRipper::getPulseIndex(), 0u);
    second.nextPulse();
    // One position for all rippers.
    EXPECT_EQ(first.pulseTime(static_cast<uint32_t>(PlainRipper::getPulseIndex())), 10.0f / 44100.0f);
    first.nextPulse();
    EXPECT_EQ(PlainRipper::getPulseIndex(), 2u);
}

TEST(BlockRipper, RippersOfOneRecordingShareOnePulseList) {
    WAV_Class wav = recordingOf({10, 20, 30, 40});
    PlainRipper first(wav);
    OddRipper second(wav);
    EXPECT_EQ(first.lengthData(), second.lengthData());
    EXPECT_EQ(first.lengths(), second.lengths());

    // Changed samples give a new list; rippers built before keep theirs.
    wav.envelopeFilter();
    // The first two rippers are still alive and hold the old list, so its memory cannot be reused
    // and a different address does mean a new list.
    PlainRipper third(wav);
    EXPECT_NE(third.lengthData(), first.lengthData());
    EXPECT_EQ(first.lengths(), (std::vector<uint32_t>{10, 20, 30, 40}));
}

// The starts are 0, 88200 and 110250 samples, which at 44100 per second give 0, 2 and 2.5. All
// three are exact in binary, so plain equality is enough.
TEST(BlockRipper, PulseTimeIsTheStartInSeconds) {
    WAV_Class wav = recordingOf({88200, 22050, 100}, 44100);
    PlainRipper ripper(wav);
    EXPECT_EQ(ripper.pulseTime(0), 0.0f);
    EXPECT_EQ(ripper.pulseTime(1), 2.0f);
    EXPECT_EQ(ripper.pulseTime(2), 2.5f);
    // Past the end: the start of the last pulse.
    EXPECT_EQ(ripper.pulseTime(3), 2.5f);
    EXPECT_EQ(ripper.pulseTime(UINT32_MAX), 2.5f);

    WAV_Class silent = SignalBuilder(44100).silence(10).closingEdge(false).toWavClass(Conditioning::Signed);
    EXPECT_EQ(PlainRipper(silent).pulseTime(UINT32_MAX), 0.0f);
}

TEST(BlockRipper, PulseTimeIsSinglePrecision) {
    // A start of 16777217 samples is not a single-precision number: it rounds to 16777216 first.
    std::vector<int8_t> samples(16777220, 90);
    // At one sample per second the time equals the start. The two low samples make the second
    // pulse, which begins at 16777217, one above 2 to the 24th, where single precision can no
    // longer hold every whole number. The last sample, high again, closes that pulse.
    samples[16777217] = samples[16777218] = -90;
    WAV_Class wav = WAV_Class::fromSigned(WavHeader::pcmMono(1, 8, 0), samples);
    PlainRipper ripper(wav);
    ASSERT_EQ(ripper.pulseCount(), 2u);
    EXPECT_EQ(ripper.pulseTime(1), 16777216.0f);
}

// A sample is low from -30 down and high from 30 up. Those between give 127, which is neither, and
// so do positions before the first or past the last sample.
TEST(BlockRipper, SampleLevelsOfPositions) {
    WAV_Class wav = WAV_Class::fromSigned(WavHeader::pcmMono(44100, 8, 5), {-30, -29, 29, 30, 0});
    PlainRipper ripper(wav);
    const struct {
        int32_t position;
        uint8_t level;
    } cases[] = {{0, 0}, {1, 127}, {2, 127}, {3, 1}, {4, 127}, {-1, 127}, {5, 127}, {INT32_MAX, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(ripper.sampleLevel(c.position), c.level);
        EXPECT_EQ(ripper.isLowSample(c.position), c.level == 0);
        EXPECT_EQ(ripper.isHighSample(c.position), c.level == 1);
    }
}

// Pulse 1 starts at 44109 / 44100 = 1.000204 seconds, shown with four decimals. The prefix sets
// the colour and resets it after the trailing space, and it ends no line, so two calls join
// directly.
TEST(BlockRipper, TimePrefixOfAPulse) {
    WAV_Class wav = recordingOf({44109, 10, 10}, 44100);
    PlainRipper ripper(wav);
    CoutCapture capture;
    ripper.printTimePrefix(1);
    ripper.printTimePrefix(0);
    EXPECT_EQ(capture.text(), "\x1b[34;1m[1.0002s] \x1b[0m\x1b[34;1m[0.0000s] \x1b[0m");
}
