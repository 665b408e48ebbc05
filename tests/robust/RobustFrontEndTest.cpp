#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "tests/support/AddressSpaceLimit.h"
#include "wav/LevelDecision.h"
#include "wav/PulseList.h"
#include "robust/RobustFrontEnd.h"
#include "wav/WAV_Class.h"

namespace {

constexpr uint32_t kRate = 44100;

// Offset-binary samples of a tape, built piece by piece: square-wave pulses and silences, with or
// without gaussian noise.
class Tape {
public:
    explicit Tape(uint32_t seed = 7) : random(seed) {}

    Tape& pulses(const std::vector<uint32_t>& lengths, int amplitude, double noise = 0) {
        for (uint32_t length : lengths) {
            for (uint32_t i = 0; i < length; ++i)
                put(high ? amplitude : -amplitude, noise);
            high = !high;
        }
        return *this;
    }
    // A KCS-like stretch: random bits as two pulses of 2 units or four of 1 unit.
    Tape& bits(uint32_t count, uint32_t unit, int amplitude, double noise) {
        std::vector<uint32_t> lengths;
        for (uint32_t b = 0; b < count; ++b) {
            const bool one = random() & 1;
            lengths.insert(lengths.end(), one ? 4 : 2, one ? unit : 2 * unit);
        }
        return pulses(lengths, amplitude, noise);
    }
    Tape& silence(uint32_t length, double noise = 0) {
        for (uint32_t i = 0; i < length; ++i)
            put(0, noise);
        return *this;
    }
    std::vector<uint8_t> samples() const { return bytes; }

private:
    void put(int level, double noise) {
        const double v = level + (noise > 0 ? noise * gauss(random) : 0.0);
        bytes.push_back(static_cast<uint8_t>(std::clamp(std::lround(v), -128L, 127L) + 128));
    }

    std::mt19937 random;
    std::normal_distribution<double> gauss;
    bool high = true;
    std::vector<uint8_t> bytes;
};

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
    robust.analyse(samples);
    robust.decide(samples);
    return {robust.blockFindings(), samples};
}

std::vector<uint8_t> decided(const std::vector<uint8_t>& samples, uint32_t lowPassHz) {
    return run(samples, lowPassHz).decision;
}

std::vector<uint32_t> pulseLengths(const std::vector<uint8_t>& decision) {
    return PulseList::detect(reinterpret_cast<const int8_t*>(decision.data()), decision.size()).lengths;
}

// A tape whose chunk borders (at every few 10 ms blocks) fall inside pilots, bytes, noisy silences and
// long digital silences after loud blocks, where a guess from a few blocks back stays wrong for long,
// and inside a faint signal right after a loud one, where the followers still remember the loud one.
std::vector<uint8_t> variedTape() {
    Tape tape;
    tape.silence(3000)
        .pulses(std::vector<uint32_t>(600, 18), 90, 12)
        .bits(200, 9, 90, 12)
        .silence(30000)
        .pulses(std::vector<uint32_t>(300, 9), 60, 4)
        .bits(100, 5, 100, 20)
        .silence(20000, 6)
        .bits(150, 9, 25, 3)
        .silence(9000)
        .pulses(std::vector<uint32_t>(600, 18), 100)
        .silence(300)
        .bits(300, 9, 40, 0)
        .silence(500);
    return tape.samples();
}

} // namespace

TEST(RobustFrontEnd, SameResultWhateverTheThreadsAndChunks) {
    const std::vector<uint8_t> samples = variedTape();
    // Guesses started right at the chunk border are wrong in every respect; settling must mend them.
    struct Split {
        unsigned threads;
        uint32_t chunkBlocks;
        uint32_t warmUpBlocks;
    };
    const Split splits[] = {{1, 1, 0}, {4, 1, 0}, {4, 3, 0}, {8, 7, 0}, {3, 64, 0}, {4, 5, 4}};
    for (uint32_t lowPassHz : {6000u, 0u}) {
        // The block statistics show a state that differs even where the decision does not.
        const Outcome whole = run(samples, lowPassHz);
        for (const Split& s : splits)
            EXPECT_TRUE(run(samples, lowPassHz, s.threads, s.chunkBlocks, s.warmUpBlocks) == whole)
                << "low-pass " << lowPassHz << ", " << s.threads << " threads, chunks of " << s.chunkBlocks
                << ", warm-up " << s.warmUpBlocks;
    }
}

TEST(RobustFrontEnd, SettlingRunsOnWhereTheGuessIsStillWrong) {
    // After a loud block the true peak decays through a digital silence, while a guess started inside
    // the silence has no peak at all: the two meet only when the next block starts.
    const std::vector<uint8_t> samples = Tape()
                                             .pulses(std::vector<uint32_t>(400, 18), 100)
                                             .silence(kRate)
                                             .pulses(std::vector<uint32_t>(400, 18), 100)
                                             .samples();
    RobustFrontEnd robust(kRate, 6000, ChunkPlan{2, 10 * kRate / 100});
    robust.analyse(samples);
    const uint64_t chunks = (samples.size() / 441 + 9) / 10;
    EXPECT_GT(robust.settledBlocks(), 2 * (chunks - 1));
}

TEST(RobustFrontEnd, CleanSquareWaveWithoutLowPassKeepsEveryPulse) {
    // A pilot, then bits, pulses as short as the edge rule allows, and a closing pulse whose end the
    // recording does not hold.
    std::vector<uint32_t> train(200, 18);
    train.insert(train.end(), {18, 18, 9, 9, 9, 9, 18, 18, 2, 3, 27, 5, 18, 9});
    const std::vector<uint32_t> found =
        pulseLengths(decided(Tape().silence(500).pulses(train, 90).samples(), 0));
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
    const std::vector<uint8_t> samples = Tape()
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
    const std::vector<uint8_t> samples = Tape().silence(10 * kRate, 6).samples();
    for (uint32_t lowPassHz : {6000u, 0u})
        EXPECT_EQ(decided(samples, lowPassHz), std::vector<uint8_t>(samples.size(), 0)) << lowPassHz;
}

TEST(RobustFrontEnd, FaintBurstRightAfterALoudOneKeepsItsPulses) {
    // 20 dB down, 100 ms after a loud burst: the hysteresis follows the local swing. The recording ends
    // in a silence, whose last sample ends the last pulse.
    const std::vector<uint32_t> faint = {18, 18, 9, 9, 9, 9, 18, 18, 9, 9, 9, 9, 18, 18};
    std::vector<uint32_t> train(600, 9);
    train.insert(train.end(), faint.begin(), faint.end());
    const std::vector<uint8_t> samples = Tape()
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

TEST(RobustFrontEnd, AHugeSampleRateCostsNoMoreThanTheSamples) {
#ifdef CASRIP_ADDRESS_SANITIZER
    GTEST_SKIP() << "needs a limit on the address space, which the sanitizer's shadow memory rules out";
#else
    // A header may claim billions of samples a second: a 10 ms block then holds more samples than the
    // whole recording, and the classes of the samples must be sized by what is there, not by the block.
    std::vector<uint8_t> samples = Tape().pulses(std::vector<uint32_t>(10000, 20), 60).samples();
    const std::vector<uint8_t> loaded = samples;
    EXPECT_EXIT(
        {
            limitAddressSpace(512u << 20);
            RobustFrontEnd robust(2885681220u, 6000, ChunkPlan{1, 0});
            robust.analyse(samples);
            robust.decide(samples);
            std::exit(samples != loaded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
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
    robust.analyse(samples);
    std::vector<uint8_t> filtered(samples.size());
    auto produce = robust.filteredSignal(samples);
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
