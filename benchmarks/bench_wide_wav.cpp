// The wide WAV reader of -ch on two minutes of a tape at 44100 Hz in several layouts, against the
// canonical reader on the same signal as 16-bit mono: frames per second, from a file on disk.

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wav/WAV_Class.h"
#include "wav/WideWavReader.h"

namespace {

constexpr uint32_t kRate = 44100;
// 5,292,000 frames; each layout holds the same number, so their rates compare directly.
constexpr uint64_t kFrames = 2ull * 60 * kRate;

// One sample format to write. Tag 3 needs 32 bits, because its samples are written as four-byte
// floats; other tags get integers of the given width.
struct Layout {
    const char* name;
    uint16_t tag; // 1 PCM, 3 float, 0xFFFE extensible PCM
    uint16_t bits;
    uint16_t channels;
};

// Appends the low bytes of the value, lowest first, and drops the rest. Negative samples come out
// in two's complement: -2 in two bytes is FE FF.
void putLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Square-wave cycles of 1200 and 2400 Hz with some noise, as full-scale values.
double signalAt(uint64_t i) {
    // The tone changes every second: 18 samples a cycle is 2450 Hz, 37 is about 1192 Hz.
    const uint64_t period = (i / 44100) % 2 ? 37 : 18;
    // Computed from the index alone, so every layout carries the same signal. It adds from 0 to
    // just under 0.05, which keeps the sum between -0.6 and 0.65, clear of clipping.
    const double noise = static_cast<double>((i * 2654435761u) % 1000) / 20000.0;
    return (i % period < period / 2 ? 0.6 : -0.6) + noise;
}

// Builds the whole file in memory: RIFF header, format chunk, then the interleaved samples.
std::vector<uint8_t> fileBytes(const Layout& layout) {
    const uint16_t align = static_cast<uint16_t>(layout.channels * layout.bits / 8);
    const uint64_t dataBytes = kFrames * align;
    const bool extensible = layout.tag == 0xFFFE;
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own eight bytes. For mono16 it is 4 + 8 + 16 + 8 + 10,584,000 =
    // 10,584,036.
    putLe(out, 4 + 8 + (extensible ? 40 : 16) + 8 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(out, extensible ? 40 : 16, 4);
    putLe(out, layout.tag, 2);
    putLe(out, layout.channels, 2);
    putLe(out, kRate, 4);
    putLe(out, kRate * align, 4);
    putLe(out, align, 2);
    putLe(out, layout.bits, 2);
    // These fields take 2 + 2 + 4 + 16 = 24 bytes, which with the basic 16 make the 40 announced
    // above.
    if (extensible) {
        putLe(out, 22, 2);
        putLe(out, layout.bits, 2);
        putLe(out, 0, 4);
        out.insert(out.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00,
                               0x38, 0x9B, 0x71});
    }
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe(out, dataBytes, 4);
    out.reserve(out.size() + dataBytes);
    for (uint64_t i = 0; i < kFrames; ++i) {
        // Taken once per frame, so all channels of a frame are equal.
        const double value = signalAt(i);
        for (uint16_t c = 0; c < layout.channels; ++c) {
            // Integers are scaled by half their range: 0.6 in 16 bits is 19660.8, cut to 19660.
            // The step through int64_t matters, as converting a negative double straight to an
            // unsigned type is undefined.
            if (layout.tag == 3)
                putLe(out, std::bit_cast<uint32_t>(static_cast<float>(value)), 4);
            else
                putLe(out,
                      static_cast<uint64_t>(static_cast<int64_t>(value * std::ldexp(1.0, layout.bits - 1))),
                      layout.bits / 8);
        }
    }
    return out;
}

// The file of a layout on disk, written on first use and removed at the end of the program.
class LayoutFile {
public:
    explicit LayoutFile(const Layout& layout)
        : path((std::filesystem::temp_directory_path() / (std::string("bench_wide_") + layout.name + ".wav"))
                   .string()) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a benchmark opens it.
        const std::vector<uint8_t> bytes = fileBytes(layout);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~LayoutFile() { std::filesystem::remove(path); }
    const std::string path;
};

// The benchmarks refer to these by index; mono16 must stay first, as the canonical reader uses
// entry 0.
const Layout kLayouts[] = {
    {"mono16", 1, 16, 1},         {"stereo16", 1, 16, 2}, {"stereo24_extensible", 0xFFFE, 24, 2},
    {"stereo_float32", 3, 32, 2}, {"eight16", 1, 16, 8},
};

// The static vector owns the files until the program ends, so repeated runs of a benchmark reuse
// them.
const std::string& fileOf(int layout) {
    static std::vector<std::unique_ptr<LayoutFile>> files(std::size(kLayouts));
    if (!files[layout])
        files[layout] = std::make_unique<LayoutFile>(kLayouts[layout]);
    return files[layout]->path;
}

void BM_CanonicalReaderMono16(benchmark::State& state) {
    // Fetched before the loop, so that writing the file is not timed.
    const std::string& path = fileOf(0);
    for (auto _ : state) {
        WAV_Class wav(path);
        benchmark::DoNotOptimize(wav.getSamples());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
}

// The first argument is an index into kLayouts, the second the WavChannel value. Opening the file
// is part of each timed iteration.
void BM_WideReader(benchmark::State& state) {
    const std::string& path = fileOf(static_cast<int>(state.range(0)));
    const auto channel = static_cast<WavChannel>(state.range(1));
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        WideWavReader reader(in);
        std::vector<uint8_t> samples = reader.readSamples(channel);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetLabel(std::string(kLayouts[state.range(0)].name) + (state.range(1) == 2 ? " mix" : " left"));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
}

BENCHMARK(BM_CanonicalReaderMono16)->Unit(benchmark::kMillisecond);
// Pairs of layout and channel. {0, 0} reads the canonical benchmark's file; {1, 0} and {1, 2} set
// one channel against the mix on the same stereo file.
BENCHMARK(BM_WideReader)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 2})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 2})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
