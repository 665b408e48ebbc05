// The conditioning and the pulse detection give the same bytes and the same pulses however the recording
// is cut into chunks and however many threads share them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/msxgen/KcsEncoder.h"
#include "tools/msxgen/MsxFiles.h"
#include "tools/msxgen/SignalRenderer.h"
#include "wav/ParallelChunks.h"
#include "wav/WAV_Class.h"

namespace {

struct Signal {
    std::string name;
    std::vector<uint8_t> offsetBinary;
};

// Clamping comes before the shift because the cast alone would wrap: 200 gives 127 + 128 = 255,
// where 200 + 128 = 328 would become 72. Zero maps to 128.
uint8_t offsetByte(int v) {
    return static_cast<uint8_t>(std::clamp(v, -128, 127) + 128);
}

// A tape of the generator, a BASIC and a binary file, as the loader reads it from a WAV file of 16-bit
// samples: pilot tones, bytes and silences with noise, a drifting zero line and sloped edges.
Signal generatedTape() {
    msxgen::TapeLayout layout;
    layout.sampleRate = 22050;
    for (auto kind : {msxgen::MsxFileKind::Basic, msxgen::MsxFileKind::Binary}) {
        msxgen::MsxFile file;
        file.kind = kind;
        file.name = "FILE";
        file.content = kind == msxgen::MsxFileKind::Basic ? msxgen::builtInBasicProgram()
                                                          : msxgen::builtInBinaryRoutine();
        for (const msxgen::TapeBlock& block : msxgen::msxFileBlocks(file, 200, 100, 50))
            layout.blocks.push_back(block);
    }
    msxgen::RenderOptions render;
    render.sampleRate = 22050;
    render.bitsPerSample = 16;
    render.noise = 0.08;
    render.drift = 0.1;
    render.edgeSamples = 2.5;
    const std::vector<uint8_t> file = msxgen::renderWav(msxgen::encodeTape(layout), render);
    std::istringstream in(std::string(file.begin(), file.end()));
    WAV_Class wav;
    EXPECT_TRUE(wav.load(in));
    return {"a generated MSX tape",
            std::vector<uint8_t>(wav.getSamples(), wav.getSamples() + wav.getSampleCount())};
}

// Signals whose state runs far: flattening along ramps and plateaus, smoothing, the trigger across long
// quiet stretches and one-sample level changes at every place a chunk border can fall.
std::vector<Signal> signals() {
    std::mt19937 random(7);
    const auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::vector<Signal> all;

    Signal noise{"noise over the whole range", {}};
    for (int i = 0; i < 6000; ++i)
        noise.offsetBinary.push_back(offsetByte(uniform(-128, 127)));
    all.push_back(noise);

    Signal plateaus{"ripples on plateaus", {}};
    for (int i = 0; i < 6000; ++i)
        plateaus.offsetBinary.push_back(offsetByte(uniform(-22, 22) + (i / 50 % 2 ? 60 : -60)));
    all.push_back(plateaus);

    Signal ramps{"slow ramps and steps", {}};
    for (int i = 0; i < 6000; ++i)
        ramps.offsetBinary.push_back(offsetByte((i % 1500) / 6 - 128 + (i / 700 % 2) * uniform(0, 3)));
    all.push_back(ramps);

    Signal tape{"square pulses, silences and single-sample spikes", {}};
    for (int block = 0; block < 12; ++block) {
        for (int p = 0; p < 30; ++p) {
            const int length = uniform(2, 25);
            for (int k = 0; k < length; ++k)
                tape.offsetBinary.push_back(offsetByte((p % 2 ? 1 : -1) * uniform(25, 100)));
        }
        const int quiet = uniform(1, 900);
        for (int k = 0; k < quiet; ++k)
            tape.offsetBinary.push_back(offsetByte(k % 97 == 0 ? uniform(-40, 40) : uniform(-4, 4)));
    }
    all.push_back(tape);

    Signal alternating{"levels changing every sample", {}};
    for (int i = 0; i < 3000; ++i)
        alternating.offsetBinary.push_back(offsetByte((i % 2 ? 50 : -50) * (i % 7 == 0 ? 0 : 1)));
    all.push_back(alternating);

    // After a low pulse the smoothing creeps up to a flat silence off the zero line and stays one below
    // it, while a state guessed from the silence itself sits on it: the two never meet.
    Signal offset{"silences off the zero line after pulses", {}};
    for (int block = 0; block < 4; ++block) {
        for (int p = 0; p < 40; ++p)
            offset.offsetBinary.insert(offset.offsetBinary.end(), 9, offsetByte(p % 2 ? -100 : 100));
        offset.offsetBinary.insert(offset.offsetBinary.end(), 1500 + 300 * block,
                                   offsetByte(block % 2 ? 3 : -2));
    }
    all.push_back(offset);

    Signal silence{"silence with one pulse at its end", std::vector<uint8_t>(5000, 128)};
    for (int v : {72, 72, 72, -88, -88, -88, 72, 72})
        silence.offsetBinary.push_back(offsetByte(v));
    all.push_back(silence);

    all.push_back(generatedTape());
    return all;
}

struct Conditioned {
    std::vector<uint8_t> normalized;
    std::vector<uint8_t> enveloped;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> lengths;

    bool operator==(const Conditioned&) const = default;
};

// Either route must leave the same signed samples for the envelope filter. The result holds
// copies, so it outlives the local recording.
Conditioned condition(const Signal& signal, uint32_t rate, const ChunkPlan& plan, bool fused) {
    WAV_Class wav = WAV_Class::fromOffsetBinary(
        WavHeader::pcmMono(rate, 8, static_cast<uint32_t>(signal.offsetBinary.size())), signal.offsetBinary);
    wav.setChunkPlan(plan);
    Conditioned result;
    if (fused) {
        wav.normalizeToSigned();
    } else {
        wav.normalize();
        wav.toSigned();
    }
    // These samples are copied before the envelope filter runs, because afterwards getSamples()
    // gives the filtered ones.
    for (uint64_t i = 0; i < wav.getSampleCount(); ++i)
        result.normalized.push_back(wav.getSamples()[i]);
    wav.envelopeFilter();
    result.enveloped.assign(wav.getSamples(), wav.getSamples() + wav.getSampleCount());
    const auto pulses = wav.getPulses();
    for (uint64_t k = 0; k < pulses->size(); ++k)
        result.starts.push_back(pulses->starts()[k]);
    result.lengths.assign(pulses->lengths.begin(), pulses->lengths.end());
    return result;
}

} // namespace

TEST(ChunkPlan, ChunksAreWholeWindowsAndCoverTheRecording) {
    const ChunkPlan plan{1, 100};
    // 100 samples are rounded up to ten windows of 11, hence 110. 1100 samples then fill exactly
    // 10 chunks, and one more sample opens an eleventh.
    EXPECT_EQ(plan.chunkLength(11), 110u);
    EXPECT_EQ(plan.chunkLength(1), 100u);
    EXPECT_EQ(plan.chunkCount(1000, 11), 10u);
    EXPECT_EQ(plan.chunkCount(1100, 11), 10u);
    EXPECT_EQ(plan.chunkCount(1101, 11), 11u);
    // hardware_concurrency() may return 0 when the count is unknown, so the expected value is at
    // least one thread.
    EXPECT_EQ(ChunkPlan{}.threadCount(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(ChunkPlan, InOrderCommitsEveryChunkOnceInOrderAfterItsWork) {
    const ChunkPlan plan{6, 1};
    const uint64_t chunks = 500;
    std::vector<std::atomic<int>> worked(chunks);
    std::vector<uint64_t> commits;
    std::vector<std::atomic<int>> slotUsers(ParallelChunks::slotCount(plan));
    bool overlapped = false;
    ParallelChunks::inOrder(
        plan, chunks,
        [&](uint64_t c, unsigned slot) {
            // A slot is taken when work starts and given back only in the commit, so a count above
            // zero here means that two chunks hold the same slot.
            if (slotUsers[slot]++ != 0)
                overlapped = true;
            worked[c] = 1;
        },
        [&](uint64_t c, unsigned slot) {
            EXPECT_EQ(worked[c], 1);
            --slotUsers[slot];
            // The push has no lock: it relies on commits running one at a time.
            commits.push_back(c);
        });
    EXPECT_FALSE(overlapped);
    // A wrong count stops the test here, before the loop indexes commits.
    ASSERT_EQ(commits.size(), chunks);
    for (uint64_t c = 0; c < chunks; ++c)
        EXPECT_EQ(commits[c], c);
}

TEST(ChunkPlan, ConditioningAndPulsesDoNotDependOnTheChunksOrTheThreads) {
    // Lengths shorter than a window are rounded up to one by the plan, and 4099 exceeds the 3000
    // alternating samples, which then form a single chunk.
    const uint64_t chunkLengths[] = {1, 2, 3, 5, 11, 64, 999, 4099};
    const unsigned threadCounts[] = {1, 3, 8};
    for (const Signal& signal : signals()) {
        for (uint32_t rate : {44100u, 8000u}) {
            SCOPED_TRACE(signal.name + " at " + std::to_string(rate) + " Hz");
            // One chunk on one thread: the plain pass from the first sample to the last.
            const Conditioned whole =
                condition(signal, rate, ChunkPlan{1, signal.offsetBinary.size()}, false);
            for (uint64_t length : chunkLengths) {
                for (unsigned threads : threadCounts) {
                    SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " + std::to_string(length));
                    EXPECT_TRUE(condition(signal, rate, ChunkPlan{threads, length}, false) == whole);
                    // The reference was made by the two separate steps, so this also checks that
                    // the fused pass equals them.
                    EXPECT_TRUE(condition(signal, rate, ChunkPlan{threads, length}, true) == whole);
                }
            }
        }
    }
}
