#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "robust/RobustFrontEnd.h"
#include "tests/support/NoisyTape.h"
#include "wav/LevelDecision.h"
#include "wav/MemorySamples.h"
#include "wav/PulseList.h"
#include "wav/WAV_Class.h"

namespace {

using test_support::NoisyTape;
using test_support::variedTape;

constexpr uint32_t kRate = 44100;

struct Outcome {
    std::vector<BurstMap::Findings> findings;
    std::vector<uint8_t> decision;
    bool operator==(const Outcome&) const = default;
};

// Chunks of `chunkBlocks` 10 ms blocks.
Outcome run(std::vector<uint8_t> samples, uint32_t lowPassHz, unsigned threads = 1,
            uint32_t chunkBlocks = 1u << 20, uint32_t warmUpBlocks = 0) {
    RobustFrontEnd robust(kRate, lowPassHz, ChunkPlan{threads, uint64_t{chunkBlocks} * kRate / 100},
                          warmUpBlocks);
    const OffsetBinarySamples stream(samples, kRate);
    robust.analyse(stream);
    robust.decide(stream, samples);
    return {robust.blockFindings(), samples};
}

std::vector<uint8_t> decided(const std::vector<uint8_t>& samples, uint32_t lowPassHz) {
    return run(samples, lowPassHz).decision;
}

std::vector<uint32_t> pulseLengths(const std::vector<uint8_t>& decision) {
    return PulseList::detect(reinterpret_cast<const int8_t*>(decision.data()), decision.size()).lengths;
}

} // namespace

TEST(RobustFrontEnd, SettlingRunsOnWhereTheGuessIsStillWrong) {
    // After a loud block the true peak decays through a digital silence, while a guess started inside
    // the silence has no peak at all: the two meet only when the next block starts.
    const std::vector<uint8_t> samples = NoisyTape()
                                             .pulses(std::vector<uint32_t>(400, 18), 100)
                                             .silence(kRate)
                                             .pulses(std::vector<uint32_t>(400, 18), 100)
                                             .samples();
    RobustFrontEnd robust(kRate, 6000, ChunkPlan{2, 10 * kRate / 100});
    robust.analyse(OffsetBinarySamples(samples, kRate));
    const uint64_t chunks = (samples.size() / 441 + 9) / 10;
    EXPECT_GT(robust.settledBlocks(), 2 * (chunks - 1));
}

TEST(RobustFrontEnd, CleanSquareWaveWithoutLowPassKeepsEveryPulse) {
    // A pilot, then bits, pulses as short as the edge rule allows, and a closing pulse whose end the
    // recording does not hold.
    std::vector<uint32_t> train(200, 18);
    train.insert(train.end(), {18, 18, 9, 9, 9, 9, 18, 18, 2, 3, 27, 5, 18, 9});
    const std::vector<uint32_t> found =
        pulseLengths(decided(NoisyTape().silence(500).pulses(train, 90).samples(), 0));
    std::vector<uint32_t> expected = {500};
    expected.insert(expected.end(), train.begin(), train.end() - 1);
    EXPECT_EQ(found, expected);
}

TEST(RobustFrontEnd, NoiseAroundABurstGetsNoLevelAndTheLastPulseEndsWithTheRecording) {
    // A second of noise, a pilot, a dropout of 7 ms, bits, and a second of noise again, all in the same
    // noise. Every edge of the burst is found and nothing else: the first pulse runs up to the burst,
    // the pulse before the dropout through it, and the last pulse into the noise up to the end of the
    // recording, where it ends.
    const std::vector<uint32_t> pilot(400, 18);
    std::vector<uint32_t> bits;
    for (uint32_t b = 0; b < 300; ++b)
        bits.insert(bits.end(), b % 3 ? 4 : 2, b % 3 ? 9u : 18u);
    const uint32_t dropout = 300;
    const std::vector<uint8_t> samples = NoisyTape()
                                             .silence(kRate, 12)
                                             .pulses(pilot, 90, 12)
                                             .silence(dropout, 12)
                                             .pulses(bits, 90, 12)
                                             .silence(kRate, 12)
                                             .samples();
    for (uint32_t lowPassHz : {6000u, 0u}) {
        const std::vector<uint32_t> found = pulseLengths(decided(samples, lowPassHz));
        ASSERT_EQ(found.size(), pilot.size() + bits.size() + 1) << "low-pass " << lowPassHz;
        EXPECT_NEAR(found.front(), kRate, 3);
        EXPECT_NEAR(found[pilot.size()], pilot.back() + dropout, 3);
        EXPECT_NEAR(found.back(), bits.back() + kRate, 3);
    }
}

TEST(RobustFrontEnd, NoiseAloneGetsNoLevel) {
    // Far from any signal the noise is the largest swing around; it still never reaches far enough.
    const std::vector<uint8_t> samples = NoisyTape().silence(10 * kRate, 6).samples();
    for (uint32_t lowPassHz : {6000u, 0u})
        EXPECT_EQ(decided(samples, lowPassHz), std::vector<uint8_t>(samples.size(), 0)) << lowPassHz;
}

TEST(RobustFrontEnd, FaintBurstRightAfterALoudOneKeepsItsPulses) {
    // 20 dB down, 100 ms after a loud burst: the hysteresis follows the local swing. The recording ends
    // in a silence, whose last sample ends the last pulse.
    const std::vector<uint32_t> faint = {18, 18, 9, 9, 9, 9, 18, 18, 9, 9, 9, 9, 18, 18};
    std::vector<uint32_t> train(600, 9);
    train.insert(train.end(), faint.begin(), faint.end());
    const std::vector<uint8_t> samples = NoisyTape()
                                             .pulses(std::vector<uint32_t>(2000, 9), 100)
                                             .silence(kRate / 10)
                                             .pulses(train, 10)
                                             .silence(kRate / 20)
                                             .samples();
    const std::vector<uint32_t> found = pulseLengths(decided(samples, 0));
    std::vector<uint32_t> expected = faint;
    expected.back() += kRate / 20 - 1;
    ASSERT_GE(found.size(), faint.size());
    EXPECT_EQ(std::vector<uint32_t>(found.end() - faint.size(), found.end()), expected);
}

TEST(RobustFrontEnd, EmptyAndTinyRecordings) {
    EXPECT_TRUE(decided({}, 6000).empty());
    EXPECT_EQ(decided({200}, 6000), std::vector<uint8_t>{0});
    EXPECT_EQ(run({128, 255, 0}, 0, 4, 1).decision.size(), 3u);
}

TEST(RobustFrontEnd, LowPassOffAtOrAboveFortyFivePercentOfTheRate) {
    EXPECT_TRUE(RobustFrontEnd(44100, 6000).lowPassOn());
    EXPECT_TRUE(RobustFrontEnd(44100, 19844).lowPassOn());
    EXPECT_FALSE(RobustFrontEnd(44100, 19845).lowPassOn());
    EXPECT_FALSE(RobustFrontEnd(11025, 6000).lowPassOn());
    EXPECT_FALSE(RobustFrontEnd(44100, 0).lowPassOn());
}

TEST(RobustFrontEnd, FilteredSignalWithoutLowPassIsTheRecording) {
    const std::vector<uint8_t> samples = variedTape();
    RobustFrontEnd robust(kRate, 0);
    const OffsetBinarySamples stream(samples, kRate);
    robust.analyse(stream);
    std::vector<uint8_t> filtered(samples.size());
    auto produce = robust.filteredSignal(stream);
    produce(0, std::span<uint8_t>(filtered.data(), 1000));
    produce(1000, std::span<uint8_t>(filtered.data() + 1000, filtered.size() - 1000));
    EXPECT_EQ(filtered, samples);
}

TEST(LevelRewrite, DecisionReplacesTheSamplesAndTheirPulses) {
    const std::vector<uint8_t> loaded = {128, 200, 200, 200, 50, 50, 50, 200, 200, 128};
    WAV_Class wav = WAV_Class::fromOffsetBinary(WavHeader::pcmMono(kRate, 8, 10), loaded);
    // Read as signed bytes, 128 and 200 are low and 50 is high.
    EXPECT_EQ(wav.getPulses()->lengths, (std::vector<uint32_t>{4, 3}));
    wav.rewriteAsLevels([](std::span<uint8_t> s) {
        for (uint8_t& sample : s)
            sample = static_cast<uint8_t>(sample > 160  ? LevelDecision::highByte
                                          : sample < 96 ? LevelDecision::lowByte
                                                        : LevelDecision::noneByte);
    });
    EXPECT_TRUE(wav.hasSignedSamples());
    // The high change one sample after the start is too early for the edge rule.
    EXPECT_EQ(wav.getPulses()->lengths, (std::vector<uint32_t>{2, 2, 3}));

    const std::string path = ::testing::TempDir() + "levels_" + std::to_string(::getpid()) + ".wav";
    ASSERT_TRUE(wav.save(path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 44, file.end()),
              (std::vector<uint8_t>{128, 168, 168, 168, 88, 88, 88, 168, 168, 128}));
}
