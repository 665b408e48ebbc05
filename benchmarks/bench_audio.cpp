// Audio input on an hour-long recording (60 minutes at 44100 Hz, 8 bits): loading the WAV file,
// the three conditioning steps and the pulse detection, in samples per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wav/WAV_Class.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kSamples = 60ull * 60 * kRate;

// A tape-like signal: runs of 1200 and 2400 Hz cycles with uneven volume, a slow drift, noise, and a
// stretch of silence every few seconds.
std::vector<uint8_t> tapeSignal() {
    std::vector<uint8_t> samples(kSamples);
    uint32_t noise = 12345;
    uint64_t i = 0;
    while (i < kSamples) {
        const uint64_t second = i / kRate;
        const bool silent = second % 20 == 19;
        const uint32_t half = (noise >> 16) % 2 ? 18 : 9;
        const double volume = 60 + 40 * std::sin(static_cast<double>(i) / 3e6);
        for (int edge = 0; edge < 2; ++edge) {
            for (uint32_t k = 0; k < half && i < kSamples; ++k, ++i) {
                noise = noise * 1103515245 + 12345;
                const int jitter = static_cast<int>((noise >> 24) % 9) - 4;
                const int level = silent ? 0 : static_cast<int>(edge == 0 ? volume : -volume);
                samples[i] = static_cast<uint8_t>(128 + level + jitter);
            }
        }
    }
    return samples;
}

// The recording on disk, written once per run of the program and removed at its end.
class RecordingFile {
public:
    RecordingFile() : path((std::filesystem::temp_directory_path() / "bench_audio_hour.wav").string()) {
        const std::vector<uint8_t> samples = tapeSignal();
        uint8_t header[WavHeader::kSize];
        WavHeader::pcmMono(kRate, 8, static_cast<uint32_t>(samples.size())).toBytes(header);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size()));
    }
    ~RecordingFile() { std::filesystem::remove(path); }

    const std::string path;
};

const std::string& recordingFile() {
    static const RecordingFile file;
    return file.path;
}

void reportSamples(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

// Everything the ripping driver does to the recording before the first ripper looks at the pulses.
void BM_LoadConditionDetect(benchmark::State& state) {
    const std::string& path = recordingFile();
    for (auto _ : state) {
        WAV_Class wav(path);
        wav.normalize();
        wav.toSigned();
        wav.envelopeFilter();
        benchmark::DoNotOptimize(wav.getPulses()->lengths.data());
    }
    reportSamples(state);
}

void BM_Load(benchmark::State& state) {
    const std::string& path = recordingFile();
    for (auto _ : state) {
        WAV_Class wav(path);
        benchmark::DoNotOptimize(wav.getSamples());
    }
    reportSamples(state);
}

// One conditioning step on a fresh copy of the loaded recording; the copy is not timed.
template <int Step> void BM_Step(benchmark::State& state) {
    const WAV_Class loaded(recordingFile());
    WAV_Class prepared = loaded;
    if (Step >= 1)
        prepared.normalize();
    if (Step >= 2)
        prepared.toSigned();
    if (Step >= 3)
        prepared.envelopeFilter();
    for (auto _ : state) {
        state.PauseTiming();
        WAV_Class wav = prepared;
        state.ResumeTiming();
        if (Step == 0)
            wav.normalize();
        else if (Step == 1)
            wav.toSigned();
        else if (Step == 2)
            wav.envelopeFilter();
        else
            benchmark::DoNotOptimize(wav.getPulses()->lengths.data());
    }
    reportSamples(state);
}

} // namespace

BENCHMARK(BM_LoadConditionDetect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Step<0>)->Name("BM_Normalize")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Step<1>)->Name("BM_ToSigned")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Step<2>)->Name("BM_EnvelopeFilter")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Step<3>)->Name("BM_DetectPulses")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
