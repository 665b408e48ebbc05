// Fuzz target: a tape file (or a CSW file, which tsx2wav plays as a tape) through tsx2wav's renderer:
// the player counts the samples of the tape, then draws them into a WAV stream that goes nowhere. The bounds
// of the player keep one input's work small (a few legal blocks can ask for hours of signal); 8 or 16 bits
// follow the parity of the input's length, so both sample writers are fuzzed.
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "player/CswFileTape.h"
#include "player/TapePlayer.h"
#include "player/WavRendering.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tzx/CswHeader.h"
#include "tzx/TZX_Class.h"

namespace {

constexpr uint32_t kSampleRate = 44100;
constexpr uint64_t kMaxSamples = uint64_t{1} << 22; // 95 s at 44100 Hz
constexpr uint64_t kMaxPulses = uint64_t{1} << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::temporaryPath("play.tsx");
    static fuzz::NullBuffer nowhere;
    fuzz::quietConsole();
    fuzz::writeFile(path, data, size);
    TZX_Class tape;
    const std::span<const uint8_t> bytes(data, size);
    if (CswHeader::hasSignature(bytes)) {
        CswHeader header;
        std::string problem;
        if (!player::loadCswAsTape(bytes, tape, header, problem))
            return 0;
    } else if (!tape.loadFromFile(path)) {
        return 0;
    }

    player::PlayOptions options;
    options.sampleRate = kSampleRate;
    options.maxSamples = kMaxSamples;
    options.maxPulses = kMaxPulses;
    player::SampleCounter counter;
    player::playTape(tape, options, counter);
    const uint64_t samples = counter.sampleCount();
    if (samples == 0)
        return 0;
    const player::WavFormat format{kSampleRate, static_cast<uint16_t>(size % 2 ? 16 : 8)};
    std::ostream out(&nowhere);
    player::writeWav(out, format, player::WaveShape{0.75}, samples,
                     [&](player::SignalSink& sink) { player::playTape(tape, options, sink); });
    return 0;
}
