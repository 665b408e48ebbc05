// The two passes of the robust front end on one thread, over a minute of noisy tape (44100 Hz, 8 bits),
// with and without its low-pass: the time per sample of each pass.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "robust/RobustFrontEnd.h"
#include "wav/MemorySamples.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kSamples = 60ull * kRate;

// KCS-like pulses at 1200 baud (random bits as two pulses of 18 samples or four of 9) at 0.7 of full
// scale, with gaussian noise of sigma 0.1 and a second of noise alone every twenty.
std::vector<uint8_t> noisyTape() {
    std::vector<uint8_t> samples;
    samples.reserve(kSamples);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 12.8);
    bool high = true;
    while (samples.size() < kSamples) {
        const bool silent = samples.size() / kRate % 20 == 19;
        const bool one = random() & 1;
        for (int pulse = 0; pulse < (one ? 4 : 2); ++pulse, high = !high)
            for (int i = 0; i < (one ? 9 : 18) && samples.size() < kSamples; ++i) {
                const double level = silent ? 0 : high ? 90 : -90;
                samples.push_back(
                    static_cast<uint8_t>(std::clamp(std::lround(level + noise(random)), -128L, 127L) + 128));
            }
    }
    return samples;
}

const std::vector<uint8_t>& tape() {
    static const std::vector<uint8_t> samples = noisyTape();
    return samples;
}

void reportSamples(benchmark::State& state) {
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSamples),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RobustAnalyse(benchmark::State& state) {
    const OffsetBinarySamples samples(tape(), kRate);
    RobustFrontEnd robust(kRate, static_cast<uint32_t>(state.range(0)), ChunkPlan{1});
    for (auto _ : state) {
        robust.analyse(samples);
        benchmark::DoNotOptimize(robust.blockFindings().data());
    }
    reportSamples(state);
    state.counters["settled_blocks"] = static_cast<double>(robust.settledBlocks());
}
BENCHMARK(BM_RobustAnalyse)->Arg(6000)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RobustDecide(benchmark::State& state) {
    const OffsetBinarySamples samples(tape(), kRate);
    RobustFrontEnd robust(kRate, static_cast<uint32_t>(state.range(0)), ChunkPlan{1});
    robust.analyse(samples);
    std::vector<uint8_t> decision(tape().size());
    for (auto _ : state) {
        robust.decide(samples, decision);
        benchmark::DoNotOptimize(decision.data());
    }
    reportSamples(state);
}
BENCHMARK(BM_RobustDecide)->Arg(6000)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
