// The decoding front end (-decode) on one core, in samples per second: a minute of MSX tape (1200 and
// 2400 baud) and of ZX data at 44100 Hz, clean and with noise of 0.28 of full scale against a signal of
// 0.7 (8 dB). The time per sample is the inverse of the rate it reports.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "decode/DecodingFrontEnd.h"
#include "tzx/KcsFraming.h"
#include "tzx/RomTiming.h"
#include "tzx/TapeClock.h"
#include "wav/MemorySamples.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kSeconds = 60.0;

enum class Scheme { Kcs1200, Kcs2400, StandardSpeed };

// Pulse lengths in samples: a pilot tone, then random bits of the scheme, then half a second of silence
// (length 0), over and over.
std::vector<double> pulses(Scheme scheme) {
    std::mt19937 random(7);
    std::vector<double> lengths;
    double total = 0.0;
    const auto add = [&](double length) {
        lengths.push_back(length);
        total += length;
    };
    while (total < kSeconds * kRate) {
        if (scheme == Scheme::StandardSpeed) {
            const double tState = kRate / static_cast<double>(TapeClock::tStatesPerSecond);
            for (int k = 0; k < RomTiming::dataPilotPulses; ++k)
                add(RomTiming::pilotTStates * tState);
            add(RomTiming::sync1TStates * tState);
            add(RomTiming::sync2TStates * tState);
            for (int bit = 0; bit < 8 * 4000; ++bit) {
                const double length =
                    (random() & 1 ? RomTiming::oneTStates : RomTiming::zeroTStates) * tState;
                add(length);
                add(length);
            }
        } else {
            const double one = onePulseSamples(kRate, kMsxBaudRates[scheme == Scheme::Kcs1200 ? 0 : 1]);
            for (int k = 0; k < 6000; ++k)
                add(one);
            for (int bit = 0; bit < 11 * 4000; ++bit) {
                if (random() & 1) {
                    for (int k = 0; k < 4; ++k)
                        add(one);
                } else {
                    add(2 * one);
                    add(2 * one);
                }
            }
        }
        lengths.push_back(0.0);
        total += 0.5 * kRate;
    }
    return lengths;
}

std::vector<uint8_t> recording(Scheme scheme, double sigma) {
    std::vector<uint8_t> samples;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    double clock = 0.0;
    double level = 0.7;
    for (double length : pulses(scheme)) {
        const double span = length > 0.0 ? length : 0.5 * kRate;
        const double value = length > 0.0 ? level : 0.0;
        clock += span;
        while (static_cast<double>(samples.size()) < clock) {
            const double v = value + sigma * noise(random);
            samples.push_back(static_cast<uint8_t>(std::clamp<long>(128 + std::lround(127 * v), 0, 255)));
        }
        if (length > 0.0)
            level = -level;
    }
    return samples;
}

void decode(benchmark::State& state, Scheme scheme, double sigma) {
    const std::vector<uint8_t> samples = recording(scheme, sigma);
    DecodingFrontEnd::Options options;
    options.threads = 1;
    const DecodingFrontEnd decoder(options);
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.decode(OffsetBinarySamples(samples, kRate)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(samples.size()));
}

} // namespace

BENCHMARK_CAPTURE(decode, Kcs1200Clean, Scheme::Kcs1200, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, Kcs1200Noise8dB, Scheme::Kcs1200, 0.28)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, Kcs2400Noise8dB, Scheme::Kcs2400, 0.28)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, StandardSpeedClean, Scheme::StandardSpeed, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, StandardSpeedNoise8dB, Scheme::StandardSpeed, 0.28)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
