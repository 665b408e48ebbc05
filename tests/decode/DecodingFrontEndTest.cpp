#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "decode/BurstCentring.h"
#include "decode/BurstSurvey.h"
#include "decode/DecodingFrontEnd.h"
#include "decode/PilotFamilies.h"
#include "tests/support/SignalBuilder.h"
#include "wav/MemorySamples.h"
#include "wav/PulseList.h"

using test_support::SignalBuilder;

namespace {

constexpr uint32_t kRate = 44100;

// Pulse lengths of a square wave whose edges fall at multiples of `length` samples (rounded), as a
// recorder at this rate would place them.
std::vector<uint32_t> evenPulses(double length, uint32_t count, double& clock) {
    std::vector<uint32_t> pulses;
    for (uint32_t k = 0; k < count; ++k) {
        const auto start = static_cast<uint32_t>(std::lround(clock));
        clock += length;
        pulses.push_back(static_cast<uint32_t>(std::lround(clock)) - start);
    }
    return pulses;
}

// A KCS block at 1200 baud: a pilot of short pulses, then the bytes in MSX framing, then the closing pulse.
std::vector<uint32_t> kcsBlock(uint32_t pilotPulses, const std::vector<uint8_t>& bytes) {
    const double one = kRate / 4800.0;
    double clock = 0.0;
    std::vector<uint32_t> pulses = evenPulses(one, pilotPulses, clock);
    const auto bit = [&](int value) {
        const std::vector<uint32_t> p = value ? evenPulses(one, 4, clock) : evenPulses(2 * one, 2, clock);
        pulses.insert(pulses.end(), p.begin(), p.end());
    };
    for (uint8_t byte : bytes) {
        bit(0);
        for (int k = 0; k < 8; ++k)
            bit((byte >> k) & 1);
        bit(1);
        bit(1);
    }
    const std::vector<uint32_t> closing = evenPulses(one, 1, clock);
    pulses.insert(pulses.end(), closing.begin(), closing.end());
    return pulses;
}

std::vector<uint32_t> standardSpeedPilot(uint32_t count) {
    double clock = 0.0;
    return evenPulses(2168.0 * kRate / 3500000.0, count, clock);
}

// Standard speed data bits of a fixed random pattern, without pilot: pulse pairs of 855 or 1710 T-states.
std::vector<uint32_t> standardSpeedData(uint32_t bits) {
    std::mt19937 random(4);
    double clock = 0.0;
    std::vector<uint32_t> pulses;
    for (uint32_t b = 0; b < bits; ++b) {
        const std::vector<uint32_t> pair =
            evenPulses((random() & 1 ? 1710.0 : 855.0) * kRate / 3500000.0, 2, clock);
        pulses.insert(pulses.end(), pair.begin(), pair.end());
    }
    return pulses;
}

// The signed samples as loaded, with Gaussian noise of `sigma` sample units.
std::vector<uint8_t> offsetBinary(const std::vector<int8_t>& clean, double sigma, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<uint8_t> out(clean.size());
    for (size_t i = 0; i < clean.size(); ++i) {
        const double v = clean[i] + (sigma > 0 ? sigma * noise(random) : 0.0);
        out[i] = static_cast<uint8_t>(std::clamp<long>(128 + std::lround(v), 0, 255));
    }
    return out;
}

DecodingFrontEnd::Result decode(const std::vector<uint8_t>& samples, unsigned threads = 1,
                                bool keepCentred = false) {
    DecodingFrontEnd::Options options;
    options.threads = threads;
    options.keepCentred = keepCentred;
    return DecodingFrontEnd(options).decode(OffsetBinarySamples(samples, kRate));
}

std::vector<uint32_t> pulseLengths(const std::vector<int8_t>& levels) {
    return PulseList::detect(levels.data(), levels.size()).lengths;
}

// How many pulses of the decoded levels differ by more than a sample from those of the clean signal (the
// pulses that end in a silence take its length), or the count of pulses that differ when they are not as
// many.
size_t pulsesOff(const std::vector<int8_t>& levels, const std::vector<int8_t>& clean) {
    const std::vector<uint32_t> expected = PulseList::detect(clean.data(), clean.size()).lengths;
    const std::vector<uint32_t> got = pulseLengths(levels);
    if (got.size() != expected.size())
        return std::max(got.size(), expected.size()) - std::min(got.size(), expected.size());
    size_t off = 0;
    for (size_t k = 0; k < got.size(); ++k)
        if (expected[k] <= 1000)
            off += std::abs(static_cast<long>(got[k]) - static_cast<long>(expected[k])) > 1;
    return off;
}

// Three KCS blocks and a standard speed pilot, with silences of 150 ms (a cut), 50 ms (no cut) and 1 s (not
// decoded in its middle) between them.
SignalBuilder tape(int8_t amplitude = 100) {
    SignalBuilder b(kRate);
    b.amplitude(amplitude).silence(kRate / 10);
    b.pulses(kcsBlock(2000, {0x00, 0x3C, 0xFF, 0xA5})).silence(kRate * 15 / 100);
    b.pulses(kcsBlock(1500, {0x12, 0x34})).silence(kRate / 20);
    b.pulses(kcsBlock(1500, {0x56})).silence(kRate);
    b.pulses(standardSpeedPilot(1000)).silence(kRate / 5);
    return b;
}

} // namespace

TEST(DecodingFrontEnd, CleanRecordingGivesItsOwnEdges) {
    const SignalBuilder b = tape();
    const std::vector<int8_t> clean = b.signedSamples();
    const DecodingFrontEnd::Result result = decode(offsetBinary(clean, 0.0, 1));
    for (int8_t level : result.levels)
        ASSERT_TRUE(level == 40 || level == -40 || level == 0);
    EXPECT_EQ(pulseLengths(result.levels), PulseList::detect(clean.data(), clean.size()).lengths);
}

TEST(DecodingFrontEnd, NoiseAtTenDecibelsKeepsEveryPulseWithinASample) {
    const std::vector<int8_t> clean = tape(60).signedSamples();
    // SNR = 20·log10(60 / 19) = 10 dB.
    EXPECT_EQ(pulsesOff(decode(offsetBinary(clean, 19.0, 5)).levels, clean), 0u);
}

// What lies on the tape besides white noise: noise whose differences are small beside its power, and mains
// hum. Neither may become pulses in the silences, nor move the pulses of the blocks.
TEST(DecodingFrontEnd, ColouredNoiseAndHumMakeNoPulses) {
    const std::vector<int8_t> clean = tape(60).signedSamples();
    struct Case {
        const char* what;
        std::function<double(size_t, double)> disturbance; // of sample i, given white noise w of sigma 1
    };
    double lowPassed = 0.0;
    const Case cases[] = {
        // White noise through a one-pole low-pass at about 350 Hz, 8 units deviation.
        {"low-frequency noise",
         [&](size_t, double w) { return 8.0 * (lowPassed = 0.95 * lowPassed + 0.31 * w); }},
        {"50 Hz hum with harmonics at -12 dB and noise",
         [](size_t i, double w) {
             const double t = static_cast<double>(i) / kRate;
             return 15.0 * std::sin(2 * M_PI * 50 * t) + 5.0 * std::sin(2 * M_PI * 150 * t + 1.0) +
                    3.0 * std::sin(2 * M_PI * 250 * t + 2.0) + 3.0 * w;
         }},
    };
    for (const Case& c : cases) {
        std::mt19937 random(3);
        std::normal_distribution<double> white(0.0, 1.0);
        std::vector<uint8_t> samples(clean.size());
        for (size_t i = 0; i < clean.size(); ++i)
            samples[i] = static_cast<uint8_t>(
                std::clamp<long>(128 + std::lround(clean[i] + c.disturbance(i, white(random))), 0, 255));
        EXPECT_EQ(pulsesOff(decode(samples).levels, clean), 0u) << c.what;
    }
}

// A 16-bit recording whose peak lies 42 dB below full scale holds its signal in less than one step of
// 8 bits; read at its own resolution (with the gain of a quiet recording) every pulse is there, clean and
// under noise of a tenth of its level.
TEST(DecodingFrontEnd, AQuietRecordingIsReadAtItsOwnResolution) {
    const std::vector<int8_t> clean = tape(100).signedSamples();
    const double scale = std::pow(10.0, -42.0 / 20.0) / 128.0;
    for (const double sigma : {0.0, 10.0}) {
        std::mt19937 random(6);
        std::normal_distribution<double> white(0.0, 1.0);
        std::vector<float> quiet(clean.size());
        for (size_t i = 0; i < clean.size(); ++i)
            quiet[i] = static_cast<float>(std::round((clean[i] + sigma * white(random)) * scale * 32768.0) /
                                          32768.0);
        DecodingFrontEnd::Options options;
        options.threads = 1;
        const DecodingFrontEnd::Result result = DecodingFrontEnd(options).decode(FloatSamples(quiet, kRate));
        EXPECT_EQ(pulsesOff(result.levels, clean), 0u) << "noise " << sigma;
    }
}

// Print-through: a copy of the tape 30 dB down, 1.5 s before and after it, is read as the silence
// it lies in, also next to the end of a block and the start of a pilot, where no noise hides it.
TEST(DecodingFrontEnd, PrintThroughStaysSilence) {
    const std::vector<int8_t> clean = tape(100).signedSamples();
    const size_t shift = kRate * 3 / 2;
    const double echo = std::pow(10.0, -30.0 / 20.0);
    std::vector<float> printed(clean.size());
    for (size_t i = 0; i < clean.size(); ++i) {
        double v = clean[i];
        if (i >= shift)
            v += echo * clean[i - shift];
        if (i + shift < clean.size())
            v += echo * clean[i + shift];
        printed[i] = static_cast<float>(std::round(v * 256.0) / 32768.0);
    }
    DecodingFrontEnd::Options options;
    options.threads = 1;
    const DecodingFrontEnd::Result result =
        DecodingFrontEnd(options).decode(FloatSamples(printed, kRate, 1.0f / 32768));
    EXPECT_EQ(pulsesOff(result.levels, clean), 0u);
}

TEST(DecodingFrontEnd, CentresAnOffsetAndKeepsAHeldLevel) {
    // The same tape 20 units above the zero line, and a level held high for 300 ms inside a burst.
    SignalBuilder b(kRate);
    b.silence(kRate / 20).pulses(kcsBlock(1500, {0x5A})).pulse(kRate * 3 / 10).pulses(kcsBlock(1500, {0xA5}));
    b.silence(kRate / 20);
    const std::vector<int8_t> clean = b.signedSamples();
    std::vector<int8_t> raised(clean.size());
    std::transform(clean.begin(), clean.end(), raised.begin(),
                   [](int8_t v) { return static_cast<int8_t>(v + 20); });
    const DecodingFrontEnd::Result result = decode(offsetBinary(raised, 0.0, 1), 1, true);
    EXPECT_EQ(pulseLengths(result.levels), PulseList::detect(clean.data(), clean.size()).lengths);
    // The first samples are silence at the raised line: centred to zero, and the pilot after it swings
    // around zero.
    for (size_t i = 0; i < kRate / 20; ++i)
        ASSERT_EQ(result.centred[i], 0) << i;
    for (size_t i = kRate / 20; i < kRate / 20 + 1000; ++i)
        ASSERT_EQ(std::abs(result.centred[i]), 100) << i;
}

TEST(BurstSurvey, NoiseAmplitudeAndBursts) {
    const std::vector<int8_t> clean = tape(60).signedSamples();
    const std::vector<uint8_t> noisy = offsetBinary(clean, 12.0, 9);
    const OffsetBinarySamples stream(noisy, kRate);
    const BurstSurvey survey(stream);
    EXPECT_NEAR(survey.noiseSigma(), 12.0, 0.6);
    // A block inside the first block's pilot has the signal's amplitude.
    const uint64_t pilotBlock = (kRate / 10 + 5000) / survey.blockSamples();
    EXPECT_FALSE(survey.isQuietBlock(pilotBlock));
    EXPECT_NEAR(survey.blockAmplitudes()[pilotBlock], 60.0, 3.0);

    // Silences of 100, 150 and 200 ms: one cut each; 50 ms: none; 1 s: a burst that is not decoded, 70 ms
    // inside each end.
    const std::vector<BurstSurvey::Burst>& bursts = survey.bursts();
    ASSERT_EQ(bursts.size(), 6u);
    std::vector<bool> decoded;
    for (size_t p = 0; p < bursts.size(); ++p) {
        decoded.push_back(bursts[p].decode);
        // Bursts follow each other and every cut lies in silence.
        if (p > 0) {
            EXPECT_EQ(bursts[p].begin, bursts[p - 1].end);
            EXPECT_EQ(clean[bursts[p].begin], 0) << p;
        }
    }
    EXPECT_EQ(decoded, (std::vector<bool>{true, true, true, false, true, true}));
    EXPECT_EQ(bursts.back().end, noisy.size());
    const uint64_t skipped = bursts[3].end - bursts[3].begin;
    EXPECT_NEAR(static_cast<double>(skipped), 0.86 * kRate, 0.02 * kRate);
}

TEST(PilotFamilies, TellsTheFamiliesApartByTheirPilots) {
    struct Case {
        const char* what;
        std::vector<uint32_t> pulses;
        FamilySet families;
    };
    double clock = 0.0;
    const Case cases[] = {
        {"KCS 1200", kcsBlock(3000, {}), familyBit(SignalFamily::Kcs1200)},
        {"KCS 2400", evenPulses(kRate / 9600.0, 6000, clock), familyBit(SignalFamily::Kcs2400)},
        {"standard speed", standardSpeedPilot(2000), familyBit(SignalFamily::StandardSpeed)},
        {"standard speed 10 % slow", evenPulses(1.1 * 2168.0 * kRate / 3500000.0, 2000, clock),
         familyBit(SignalFamily::StandardSpeed)},
        {"a tone of none of them", evenPulses(15.0, 5000, clock), 0},
        // Its ZERO pulses come near a 1200 baud pilot pulse, but do not repeat as a tone does.
        {"standard speed data", standardSpeedData(3000), 0},
        {"no pulses at all", {}, 0},
    };
    for (const Case& c : cases) {
        for (double sigma : {0.0, 50.0}) {
            SignalBuilder b(kRate);
            b.amplitude(60).silence(kRate / 10).pulses(c.pulses).silence(kRate / 10);
            const std::vector<uint8_t> samples = offsetBinary(b.signedSamples(), sigma, 2);
            const OffsetBinarySamples stream(samples, kRate);
            const BurstSurvey survey(stream);
            const BurstSurvey::Burst whole{0, samples.size(), true};
            PilotFamilies pilots(survey, whole);
            BurstCentring centring(survey, whole);
            for (std::span<const float> x = centring.next(); !x.empty(); x = centring.next())
                pilots.add(x);
            EXPECT_EQ(pilots.found(), c.families) << c.what << ", noise " << sigma;
        }
    }
}
