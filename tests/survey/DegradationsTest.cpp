#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "tests/survey/Degradations.h"

namespace {

using survey::Signal;

// Alternating high and low pulses (0.7 and -0.7), `count` pulses of `length` samples per run, or a
// silence at the zero line for a length of 0 pulses: {length, 0}.
Signal pulses(std::initializer_list<std::pair<int, int>> runs) {
    Signal s;
    double level = 0.7;
    for (const auto& [length, count] : runs) {
        if (count == 0) {
            s.insert(s.end(), static_cast<size_t>(length), 0.0);
            continue;
        }
        for (int p = 0; p < count; ++p, level = -level)
            s.insert(s.end(), static_cast<size_t>(length), level);
    }
    return s;
}

double amplitudeAt(const Signal& s, double rate, double hz) {
    // The amplitude of one frequency over the middle half of the signal.
    double re = 0, im = 0;
    const size_t first = s.size() / 4, end = 3 * s.size() / 4;
    for (size_t i = first; i < end; ++i) {
        re += s[i] * std::cos(2.0 * std::numbers::pi * hz * i / rate);
        im += s[i] * std::sin(2.0 * std::numbers::pi * hz * i / rate);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(end - first);
}

} // namespace

TEST(Degradations, DataStretchesStartWhereThePilotToneEnds) {
    struct Case {
        const char* what;
        Signal signal;
        std::vector<std::pair<size_t, size_t>> stretches;
    };
    // At 10000 Hz a silence is 20 samples or more.
    const Case cases[] = {
        {"a block between silences",
         pulses({{100, 0}, {10, 200}, {20, 4}, {10, 6}, {100, 0}}),
         {{2100, 2240}}},
        {"the recording ends in data", pulses({{10, 150}, {20, 3}}), {{1500, 1560}}},
        {"a second pilot with no silence before it ends the first block",
         pulses({{10, 120}, {20, 5}, {5, 300}, {20, 2}}),
         {{1200, 1300}, {2800, 2840}}},
        {"too few equal pulses are no pilot", pulses({{10, 99}, {20, 5}, {100, 0}}), {}},
        {"a silence inside the data ends the block",
         pulses({{10, 100}, {20, 2}, {30, 0}, {20, 2}}),
         {{1000, 1040}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<size_t, size_t>> found;
        for (const survey::Stretch& s : survey::dataStretches(c.signal, 10000))
            found.emplace_back(s.first, s.end);
        EXPECT_EQ(found, c.stretches) << c.what;
    }
}

TEST(Degradations, AsymmetricDutyLengthensHighPulsesAndKeepsEachPair) {
    Signal s = pulses({{50, 0}, {20, 100}, {50, 0}});
    survey::asymmetricDuty(s, 0.25);
    ASSERT_NEAR(static_cast<double>(s.size()), 100.0 + 2000.0, 1.0);
    // The time at the high and at the low level over the pulses, an edge between two samples shared by
    // the two levels as the sample's value says.
    double high = 0, low = 0;
    for (size_t i = 50; i < 2050; ++i) {
        high += (1.0 + s[i] / 0.7) / 2.0;
        low += (1.0 - s[i] / 0.7) / 2.0;
    }
    EXPECT_NEAR(high / low, 1.25, 1e-6);
}

TEST(Degradations, ResamplingKeepsThePassBandAndRemovesWhatTheNewRateCannotHold) {
    Signal s(44100);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 44100.0) +
               0.3 * std::sin(2.0 * std::numbers::pi * 5000.0 * i / 44100.0);
    const Signal out = survey::resample(s, 44100, 8000);
    ASSERT_EQ(out.size(), 8000u);
    EXPECT_NEAR(amplitudeAt(out, 8000, 1000), 0.5, 0.005);
    // 5000 Hz would alias to 3000 Hz.
    EXPECT_LT(amplitudeAt(out, 8000, 3000), 0.003);
    EXPECT_EQ(survey::resample(s, 44100, 11025).size(), 11025u);
}

TEST(Degradations, DipHoldsItsDepthBetweenRamps) {
    Signal s(1000, 0.5);
    survey::dip(s, 400, 100, 20, 0.1);
    EXPECT_EQ(s[379], 0.5);
    EXPECT_EQ(s[520], 0.5);
    for (size_t i = 400; i < 500; ++i)
        ASSERT_DOUBLE_EQ(s[i], 0.05) << i;
    EXPECT_TRUE(std::is_sorted(s.begin() + 380, s.begin() + 400, std::greater<>()));
    EXPECT_TRUE(std::is_sorted(s.begin() + 500, s.begin() + 520));
}

TEST(Degradations, HumReachesItsPeak) {
    Signal s(44100, 0.0);
    std::mt19937 engine(3);
    survey::addHum(s, 44100, 50, 0.175, engine);
    double peak = 0;
    for (double v : s)
        peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 0.175, 0.001);
    EXPECT_NEAR(amplitudeAt(s, 44100, 50) * 2, amplitudeAt(s, 44100, 100) * 4, 0.001);
}

TEST(Degradations, ColouredNoisesHaveUnitRmsAndTheirSlopes) {
    constexpr double kRate = 44100;
    const auto rms = [](const Signal& s) {
        double sum = 0;
        for (double v : s)
            sum += v * v;
        return std::sqrt(sum / static_cast<double>(s.size()));
    };
    // The rms of the first differences, relative to the rms: about sqrt(2) for white noise, smaller
    // the more the noise lies at low frequencies.
    const auto roughness = [&](const Signal& s) {
        Signal d(s.size() - 1);
        for (size_t i = 0; i + 1 < s.size(); ++i)
            d[i] = s[i + 1] - s[i];
        return rms(d) / rms(s);
    };
    std::mt19937 engine(1);
    const Signal pink = survey::pinkNoise(88200, kRate, engine);
    const Signal brown = survey::brownNoise(88200, kRate, engine);
    const Signal hiss = survey::bandNoise(88200, kRate, 2000, 10000, engine);
    EXPECT_NEAR(rms(pink), 1.0, 1e-9);
    EXPECT_NEAR(rms(brown), 1.0, 1e-9);
    EXPECT_NEAR(rms(hiss), 1.0, 1e-9);
    EXPECT_LT(roughness(brown), 0.1);
    EXPECT_GT(roughness(pink), roughness(brown));
    EXPECT_LT(roughness(pink), 1.0);
    // The hiss lies in its band: little of it below 1 kHz or above 16 kHz.
    Signal below = hiss, above = hiss;
    survey::butterworth(below, kRate, 1000, false);
    survey::butterworth(above, kRate, 16000, true);
    EXPECT_LT(rms(below), 0.15);
    EXPECT_LT(rms(above), 0.15);
}
