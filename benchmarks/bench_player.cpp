// The player on an hour-long tape: 90 standard speed blocks of 6912 bytes (a ZX Spectrum screen each,
// some 40 s), played into a WAV file at 44100 Hz, 8 and 16 bits, written to a stream that drops the
// bytes. Reports samples per second; every iteration plays the whole tape twice (to count, then to
// draw), as tsx2wav does.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <vector>

#include "player/TapePlayer.h"
#include "player/WavRendering.h"
#include "tzx/DataBlocks.h"
#include "tzx/TZX_Class.h"

namespace {

class DroppingBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int overflow(int c) override { return c; }
};

void hourOfScreens(TZX_Class& tape) {
    uint32_t seed = 7;
    for (int block = 0; block < 90; ++block) {
        std::vector<uint8_t> data(6912);
        data[0] = 0xFF;
        for (size_t i = 1; i < data.size(); ++i) {
            seed = seed * 1103515245 + 12345;
            data[i] = static_cast<uint8_t>(seed >> 16);
        }
        tape.addBlock(new TZX_Blocks::Block10(1000, data));
    }
}

void playHour(benchmark::State& state) {
    TZX_Class tape;
    hourOfScreens(tape);
    const player::WavFormat format{44100, static_cast<uint16_t>(state.range(0))};
    player::PlayOptions options;
    uint64_t samples = 0;
    for (auto _ : state) {
        DroppingBuffer dropped;
        std::ostream out(&dropped);
        const bool written =
            player::writeWav(out, format, player::WaveShape{}, [&](player::SignalSink& sink) {
                samples = player::playTape(tape, options, sink).samples;
            });
        benchmark::DoNotOptimize(written);
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samples) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["tape_minutes"] = static_cast<double>(samples) / 44100 / 60;
}

BENCHMARK(playHour)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
