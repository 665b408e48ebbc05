/*
 * Runs the same generated stretches through RobustLanes twice, once with all lanes in one call and
 * once lane by lane in arrays of one, and compares the results without tolerance. Both sum and
 * classify carry the tracks they are given forward, so each call starts from fresh starting
 * tracks. Samples, tracks and thresholds differ from lane to lane, so that a value taken from the
 * wrong lane shows up as a difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "robust/RobustLanes.h"

namespace {

using RobustLanes::kLanes;

constexpr uint32_t kRate = 44100;
constexpr uint64_t kCount = 5000;

// Four stretches of noisy square waves of different pulse lengths and levels, so that the lanes differ
// at every sample.
std::array<std::vector<float>, kLanes> stretches() {
    // The fixed seed makes the samples repeat from run to run; the lanes draw from one generator
    // in turn, so their noise differs too.
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0, 9);
    std::array<std::vector<float>, kLanes> out;
    for (unsigned l = 0; l < kLanes; ++l)
        for (uint64_t i = 0; i < kCount; ++i) {
            // Lane 0 changes level every 9 samples and lane 3 every 21. Even lane 3 changes 238
            // times in 5000 samples, which leaves room above the 100 crossings the test asks for.
            const float level = (i / (9 + 4 * l)) % 2 ? 60.0f + 10.0f * static_cast<float>(l) : -50.0f;
            // Clamped to the range of a signed byte, then scaled to -1 up to 127/128.
            out[l].push_back(std::clamp(level + noise(random), -128.0f, 127.0f) / 128.0f);
        }
    return out;
}

std::array<RobustLanes::Track, kLanes> startingTracks() {
    std::array<RobustLanes::Track, kLanes> tracks;
    for (unsigned l = 0; l < kLanes; ++l)
        tracks[l] = {LowPassFilter::steady(3.0 * l), {10.0 + l, -20.0 - l}, HumFilter::steady(2.0 * l)};
    return tracks;
}

// The lanes side by side must give each stretch exactly what a run of it alone gives: the carried
// track, the block sums and every sample's classes. Each filter on and off.
struct Corners {
    uint32_t humHz;
    uint32_t lowPassHz;
};
class RobustLanesTest : public ::testing::TestWithParam<Corners> {};

TEST_P(RobustLanesTest, LanesSideBySideGiveWhatEachStretchGivesAlone) {
    const RobustLanes::Filters filter{HumFilter(kRate, GetParam().humHz),
                                      LowPassFilter(kRate, GetParam().lowPassHz)};
    const SwingFollowers followers(kRate);
    const auto samples = stretches();
    std::array<const float*, kLanes> starts;
    std::array<RobustLanes::Thresholds, kLanes> thresholds;
    for (unsigned l = 0; l < kLanes; ++l) {
        starts[l] = samples[l].data();
        thresholds[l] = {0.10 + 0.05 * l, 2.0 + l, 20.0 + 5 * l, -3.0 * l};
    }

    auto tracks = startingTracks(), classTracks = startingTracks();
    std::array<RobustLanes::BlockSums, kLanes> sums;
    // Interleaved: the class of sample i in lane l is at i * kLanes + l, while a lone run writes
    // its list without gaps.
    std::vector<uint64_t> classes(kCount * kLanes);
    RobustLanes::sum(filter, followers, tracks, starts, kCount, sums);
    RobustLanes::classify(filter, followers, classTracks, starts, kCount, thresholds, classes.data());

    const auto expectedStart = startingTracks();
    for (unsigned l = 0; l < kLanes; ++l) {
        std::array<RobustLanes::Track, 1> alone{expectedStart[l]}, aloneClasses{expectedStart[l]};
        std::array<RobustLanes::BlockSums, 1> aloneSums;
        std::vector<uint8_t> aloneClassList(kCount);
        RobustLanes::sum(filter, followers, alone, {starts[l]}, kCount, aloneSums);
        RobustLanes::classify(filter, followers, aloneClasses, {starts[l]}, kCount, {thresholds[l]},
                              aloneClassList.data());
        EXPECT_EQ(tracks[l], alone[0]) << "lane " << l;
        EXPECT_EQ(classTracks[l], aloneClasses[0]) << "lane " << l;
        EXPECT_TRUE(sums[l] == aloneSums[0]) << "lane " << l;
        // The fixture must cross the centre.
        EXPECT_GT(aloneSums[0].crossings, 100) << "lane " << l;
        // Counted rather than expected per sample, so a broken lane reports one failure instead of
        // up to 5000.
        unsigned differing = 0, marked = 0;
        for (uint64_t i = 0; i < kCount; ++i) {
            differing += classes[i * kLanes + l] != aloneClassList[i];
            marked += aloneClassList[i] != 0;
        }
        EXPECT_EQ(differing, 0u) << "lane " << l;
        // The fixture must exercise the classes at all.
        EXPECT_GT(marked, kCount / 2) << "lane " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(Corners, RobustLanesTest,
                         ::testing::Values(Corners{250, 6000}, Corners{250, 0}, Corners{0, 6000},
                                           Corners{0, 0}),
                         [](const auto& info) {
                             // Names each corner by its filters, where a frequency of 0 means off:
                             // {250, 0} becomes HumOnLowPassOff.
                             return std::string(info.param.humHz ? "HumOn" : "HumOff") +
                                    (info.param.lowPassHz ? "LowPassOn" : "LowPassOff");
                         });

} // namespace
