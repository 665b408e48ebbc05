// A whole tape through the conditioning and the pulse detection on one thread in one piece, and on
// many threads in chunks a few hundred samples long, whose borders then fall inside pilot tones,
// bytes, silences and noise: the same samples and the same pulses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/msxgen/KcsEncoder.h"
#include "tools/msxgen/MsxFiles.h"
#include "tools/msxgen/SignalRenderer.h"
#include "wav/WAV_Class.h"

namespace {

// Copies of the conditioned samples and of the pulses found in them. The defaulted comparison
// needs equal sizes and equal elements in all three vectors, so one shifted pulse start is enough
// to make two results differ.
struct Result {
    std::vector<uint8_t> samples;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> lengths;
    bool operator==(const Result&) const = default;
};

// The plan is set before loading, so it is in place for every later step. A failed load is
// recorded but does not stop the function, as the fatal ASSERT macros cannot be used in a function
// that returns a value.
Result conditioned(const std::vector<uint8_t>& file, const ChunkPlan& plan) {
    std::istringstream in(std::string(file.begin(), file.end()));
    WAV_Class wav;
    wav.setChunkPlan(plan);
    EXPECT_TRUE(wav.load(in));
    wav.normalizeToSigned();
    wav.envelopeFilter();
    const auto pulses = wav.getPulses();
    // The vectors own their data because wav is destroyed on return.
    Result result{std::vector<uint8_t>(wav.getSamples(), wav.getSamples() + wav.getSampleCount()),
                  {},
                  std::vector<uint32_t>(pulses->lengths.begin(), pulses->lengths.end())};
    for (uint64_t k = 0; k < pulses->size(); ++k)
        result.starts.push_back(pulses->starts()[k]);
    return result;
}

} // namespace

TEST(Threads, ATapeConditionsTheSameOnOneThreadAndOnManyInSmallChunks) {
    msxgen::TapeLayout layout;
    layout.sampleRate = 44100;
    for (auto kind : {msxgen::MsxFileKind::Basic, msxgen::MsxFileKind::Binary}) {
        msxgen::MsxFile file;
        file.kind = kind;
        file.name = "FILE";
        file.content = kind == msxgen::MsxFileKind::Basic ? msxgen::builtInBasicProgram()
                                                          : msxgen::builtInBinaryRoutine();
        for (const msxgen::TapeBlock& block : msxgen::msxFileBlocks(file, 3000, 1500, 400))
            layout.blocks.push_back(block);
    }
    for (uint16_t bits : {8, 16}) {
        for (double noise : {0.0, 0.08}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, noise " + std::to_string(noise));
            msxgen::RenderOptions render;
            render.bitsPerSample = bits;
            render.noise = noise;
            render.drift = 0.1;
            render.edgeSamples = 2.5;
            const std::vector<uint8_t> file = msxgen::renderWav(msxgen::encodeTape(layout), render);
            // The byte count serves as a chunk size no recording can exceed: at 16 bits, 1000
            // samples already take 2000 bytes plus the header.
            const Result whole = conditioned(file, ChunkPlan{1, file.size()});
            // The sizes are primes, so a chunk is never a whole number of shorter repeating
            // periods.
            for (uint64_t chunk : {97, 641, 4099}) {
                SCOPED_TRACE(chunk);
                // Comparing inside EXPECT_TRUE keeps a failure from dumping whole vectors; the
                // traces name the bits, noise and chunk size instead.
                EXPECT_TRUE(conditioned(file, ChunkPlan{8, chunk}) == whole);
            }
        }
    }
}
