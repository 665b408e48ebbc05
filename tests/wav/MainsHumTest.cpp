#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "wav/MainsHum.h"

namespace {

constexpr uint32_t kRate = 22050;

// Four seconds of a square wave of random bits (a tape signal: a ONE is two cycles of 2400 Hz, a ZERO
// one of 1200 Hz) at ±60, plus a hum of `hz` (0: none) with its third harmonic.
std::vector<float> tapeWithHum(uint32_t hz, double amplitude) {
    std::mt19937 random(2);
    std::vector<float> values;
    while (values.size() < 4 * kRate) {
        const bool one = random() & 1;
        for (int pulse = 0; pulse < (one ? 4 : 2); ++pulse)
            values.insert(values.end(), one ? kRate / 4800 : kRate / 2400, pulse % 2 ? -60.0f : 60.0f);
    }
    values.resize(4 * kRate);
    for (size_t i = 0; i < values.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        values[i] += static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * t + 0.4) +
                                        amplitude / 3 * std::sin(2 * std::numbers::pi * 3 * hz * t + 1.3));
    }
    return values;
}

MainsHum measure(const std::vector<float>& values) {
    return MainsHum(
        [&](uint64_t first, std::span<float> out) {
            std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), out.size(), out.begin());
        },
        values.size(), kRate);
}

} // namespace

TEST(MainsHum, FindsTheMainsFrequencyAndTakesItsHumOut) {
    for (const uint32_t hz : {50u, 60u}) {
        const std::vector<float> hummed = tapeWithHum(hz, 15.0);
        const std::vector<float> clean = tapeWithHum(hz, 0.0);
        const MainsHum hum = measure(hummed);
        ASSERT_EQ(hum.mainsHz(), hz);
        EXPECT_EQ(hum.harmonicNumbers().front(), 1u);
        EXPECT_NE(std::find(hum.harmonicNumbers().begin(), hum.harmonicNumbers().end(), 3u),
                  hum.harmonicNumbers().end());
        // Taken out piece by piece, as a front end reads; what stays is a small part of the hum.
        std::vector<float> values = hummed;
        for (size_t first = 0; first < values.size(); first += 10000)
            hum.remove(first, std::span<float>(values).subspan(
                                  first, std::min<size_t>(10000, values.size() - first)));
        double worst = 0.0;
        for (size_t i = 0; i < values.size(); ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(values[i] - clean[i])));
        EXPECT_LT(worst, 2.0) << hz;
    }
}

TEST(MainsHum, NoneInATapeSignalOrAShortRecording) {
    EXPECT_FALSE(measure(tapeWithHum(0, 0.0)).present());
    // Hum below a hundredth of the signal is left alone.
    EXPECT_FALSE(measure(tapeWithHum(50, 0.3)).present());
    std::vector<float> shortOne = tapeWithHum(50, 15.0);
    shortOne.resize(kRate / 2);
    const MainsHum none = measure(shortOne);
    EXPECT_FALSE(none.present());
    EXPECT_EQ(none.mainsHz(), 0u);
    std::vector<float> values = shortOne;
    none.remove(0, values);
    EXPECT_EQ(values, shortOne);
}
