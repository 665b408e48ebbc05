// The standard speed ripper on one long block: random bytes, and zero bytes (every zero equals the
// running XOR, so each one makes the ripper probe for a following pilot tone).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "rippers/B10_Standard_Ripper.h"
#include "tzx/Block.h"
#include "tzx/RomTiming.h"

namespace {

// Square wave at 44100 Hz: the ROM's pilot before a data block, the syncs and the bytes, then a closing
// edge.
std::vector<int8_t> standardBlock(const std::vector<uint8_t>& bytes) {
    std::vector<int8_t> samples;
    bool high = true;
    const auto pulse = [&](size_t length) {
        samples.insert(samples.end(), length, high ? 100 : -100);
        high = !high;
    };
    for (int i = 0; i < RomTiming::dataPilotPulses; ++i)
        pulse(27);
    pulse(8);
    pulse(9);
    for (uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const size_t length = (byte >> bit) & 1 ? 22 : 11;
            pulse(length);
            pulse(length);
        }
    }
    pulse(2);
    return samples;
}

void ripOneBlock(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    WAV_Class wav = WAV_Class::fromSigned(WavHeader::pcmMono(44100, 8, 0), standardBlock(bytes));
    std::ostringstream sink;
    std::streambuf* console = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        // A new ripper starts at the first pulse; the recording keeps its pulse list between them.
        Rippers::B10_Standard_Ripper ripper(wav);
        sink.str("");
        if (!ripper.ripBlock())
            state.SkipWithError("no block");
        delete ripper.getBlock();
    }
    std::cout.rdbuf(console);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_RandomBytes(benchmark::State& state) {
    std::mt19937 generator(1);
    std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)));
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    ripOneBlock(state, bytes);
}

void BM_ZeroBytes(benchmark::State& state) {
    ripOneBlock(state, std::vector<uint8_t>(static_cast<size_t>(state.range(0)), 0x00));
}

} // namespace

BENCHMARK(BM_RandomBytes)->Arg(6912)->Arg(49152);
BENCHMARK(BM_ZeroBytes)->Arg(6912)->Arg(49152);
BENCHMARK_MAIN();
