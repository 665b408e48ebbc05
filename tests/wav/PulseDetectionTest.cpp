#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/SignalBuilder.h"
#include "wav/PulseList.h"

namespace {

struct Pulse {
    uint32_t start;
    uint32_t length;
    bool operator==(const Pulse&) const = default;
};

void PrintTo(const Pulse& p, std::ostream* os) {
    *os << "{" << p.start << ", " << p.length << "}";
}

std::vector<Pulse> detect(const std::vector<int8_t>& samples) {
    const PulseList list = PulseList::detect(samples.data(), samples.size());
    const PulseStarts starts = list.starts();
    EXPECT_EQ(starts.size(), list.lengths.size());
    std::vector<Pulse> pulses;
    for (size_t k = 0; k < list.lengths.size(); ++k)
        pulses.push_back({starts[k], list.lengths[k]});
    return pulses;
}

// The detector as written out sample by sample.
std::vector<Pulse> referencePulses(const std::vector<int8_t>& samples) {
    const auto level = [](int8_t s) { return s <= -30 ? 0 : s >= 30 ? 1 : 127; };
    std::vector<Pulse> pulses;
    if (samples.empty())
        return pulses;
    int current = level(samples[0]);
    uint32_t edge = 0;
    for (uint32_t i = 0; i < samples.size(); ++i) {
        const int l = level(samples[i]);
        if (l == 127 || l == current || i - edge < 2)
            continue;
        pulses.push_back({edge, i - edge});
        edge = i;
        current = l;
    }
    return pulses;
}

// The starts as a running 32-bit sum of the lengths, the way a full array of them was filled.
std::vector<uint32_t> runningStarts(const std::vector<uint32_t>& lengths) {
    std::vector<uint32_t> starts;
    uint32_t start = 0;
    for (uint32_t length : lengths) {
        starts.push_back(start);
        start += length;
    }
    return starts;
}

std::vector<uint32_t> everyStart(const PulseStarts& starts) {
    std::vector<uint32_t> all;
    for (uint64_t k = 0; k < starts.size(); ++k)
        all.push_back(starts[k]);
    return all;
}

} // namespace

TEST(SampleLevel, ThresholdIsThirtyOnBothSides) {
    struct Case {
        int8_t sample;
        uint8_t level;
    };
    const Case cases[] = {{-128, PulseLevel::low}, {-30, PulseLevel::low}, {-29, PulseLevel::none},
                          {0, PulseLevel::none},   {29, PulseLevel::none}, {30, PulseLevel::high},
                          {127, PulseLevel::high}};
    for (const Case& c : cases)
        EXPECT_EQ(PulseLevel::of(c.sample), c.level) << static_cast<int>(c.sample);
}

TEST(PulseDetection, EdgesOfTheTwoThresholdTrigger) {
    struct Case {
        const char* what;
        std::vector<int8_t> samples;
        std::vector<Pulse> pulses;
    };
    const Case cases[] = {
        {"starts in the band; final low stretch dropped", {0, 0, 0, 40, 40, -40, -40, -40}, {{0, 3}, {3, 2}}},
        {"one-sample low run becomes a 2-sample pulse", {40, 40, 40, -40, 40, 40, 40}, {{0, 3}, {3, 2}}},
        {"short runs", {40, 40, 40, -40, 40, 40, -40, -40, 40}, {{0, 3}, {3, 2}, {5, 2}}},
        {"band samples count toward the pulse", {40, 20, 0, -20, -29, -30}, {{0, 5}}},
        {"30 and -30 are levels", {30, 30, -30, -30, 30}, {{0, 2}, {2, 2}}},
        {"29 and -29 are not", {30, 29, -29, -29, 29, -30, 0, 29, 30}, {{0, 5}, {5, 3}}},
        {"never leaves the band", {29, -29, 0, 10, -10, 29}, {}},
        {"stays on one side", {40, 127, 30, 90, 100}, {}},
        {"one level change", {-40, -40, -40, -40, 40, 40}, {{0, 4}}},
        {"first sample of the band then a level one sample on", {0, 40, 40, 40, -40}, {{0, 2}, {2, 2}}},
        {"change right after an edge waits one sample",
         {-40, -40, 40, -40, -40, 40, 40},
         {{0, 2}, {2, 2}, {4, 2}}},
        {"empty", {}, {}},
        {"one sample", {40}, {}},
        {"two samples", {40, -40}, {}},
        {"three samples", {40, 40, -40}, {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detect(c.samples), c.pulses);
    }
}

TEST(PulseDetection, PulsesTileTheRecordingUpToTheLastEdge) {
    // A square wave with varied lengths and noise in the band between the levels.
    std::vector<int8_t> samples;
    const uint32_t lengths[] = {2, 3, 50, 7, 1000, 2, 2, 31};
    bool high = true;
    for (uint32_t length : lengths) {
        for (uint32_t i = 0; i < length; ++i)
            samples.push_back(static_cast<int8_t>(i % 3 == 1 ? (high ? 5 : -5) : (high ? 90 : -90)));
        high = !high;
    }
    samples.push_back(high ? 90 : -90);
    const std::vector<Pulse> pulses = detect(samples);
    ASSERT_EQ(pulses.size(), std::size(lengths));
    uint32_t start = 0;
    for (size_t k = 0; k < pulses.size(); ++k) {
        EXPECT_EQ(pulses[k], (Pulse{start, lengths[k]})) << "pulse " << k;
        start += lengths[k];
    }
}

TEST(PulseDetection, MatchesTheSampleBySampleDetector) {
    // Runs of 1 to 6 samples, each at a value on or next to a threshold, in the band or at an extreme:
    // short runs right after an edge, runs inside the band and changes of level through it. One long
    // recording, and many short ones, a third of which start in the band.
    const int8_t values[] = {-128, -31, -30, -29, 0, 29, 30, 31, 127};
    std::mt19937 random(7);
    const auto recording = [&](size_t length) {
        std::vector<int8_t> samples;
        while (samples.size() < length)
            samples.insert(samples.end(), 1 + random() % 6, values[random() % std::size(values)]);
        return samples;
    };
    const std::vector<int8_t> longOne = recording(200000);
    EXPECT_EQ(detect(longOne), referencePulses(longOne));
    for (int i = 0; i < 3000; ++i) {
        const std::vector<int8_t> shortOne = recording(random() % 20);
        ASSERT_EQ(detect(shortOne), referencePulses(shortOne)) << testing::PrintToString(shortOne);
    }
}

TEST(PulseStarts, EveryStartIsTheRunningSumOfTheLengths) {
    // Random lengths, a few of them past 16 bits, in lists that end just before, at and just after a
    // kept start. Detected in one piece and in chunks of a few dozen samples on several threads, so that
    // chunk borders fall at every place between two kept starts.
    constexpr uint64_t every = PulseStarts::kPulsesPerStart;
    std::mt19937 random(11);
    for (uint64_t count :
         {uint64_t{0}, uint64_t{1}, every - 1, every, every + 1, 2 * every, uint64_t{3000}}) {
        std::vector<uint32_t> lengths;
        while (lengths.size() < count)
            lengths.push_back(random() % 200 == 0 ? 65536 + random() % 70000 : 2 + random() % 40);
        const std::vector<int8_t> samples = test_support::SignalBuilder().pulses(lengths).signedSamples();
        const std::vector<uint32_t> expected = runningStarts(lengths);
        for (const ChunkPlan& plan : {ChunkPlan{1, samples.size()}, ChunkPlan{4, 37}, ChunkPlan{3, 1000}}) {
            SCOPED_TRACE(std::to_string(count) + " pulses, chunks of " + std::to_string(plan.chunkSamples));
            const PulseList list = PulseList::detect(samples.data(), samples.size(), plan);
            ASSERT_EQ(list.lengths, lengths);
            EXPECT_EQ(list.keptStarts.size(), (count + every - 1) / every);
            const PulseStarts starts = list.starts();
            EXPECT_EQ(starts.size(), count);
            EXPECT_EQ(starts.empty(), count == 0);
            EXPECT_EQ(everyStart(starts), expected);
            if (count > 0) {
                EXPECT_EQ(starts.back(), expected.back());
            }
        }
    }
}

TEST(PulseStarts, WrapLikeARunningThirtyTwoBitSum) {
    // Beyond any recording (a WAV file holds fewer than 2^32 samples): lengths near 2^31, whose sum
    // passes 2^32 every other pulse, inside and across the stretches between kept starts.
    constexpr uint64_t every = PulseStarts::kPulsesPerStart;
    std::vector<uint32_t> lengths;
    for (uint32_t k = 0; k < 3 * every + 5; ++k)
        lengths.push_back(0x7FFFFFF0u + 977 * k);
    const std::vector<uint32_t> expected = runningStarts(lengths);
    std::vector<uint32_t> kept;
    for (uint64_t k = 0; k < expected.size(); k += every)
        kept.push_back(expected[k]);
    EXPECT_EQ(everyStart(PulseStarts(kept, lengths)), expected);
}
