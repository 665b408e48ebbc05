// What every front end promises whatever the recording, as tables over the front ends: its result does
// not depend on how its work is split (threads, and the chunks and warm-up of -robust), and a header's
// sample rate costs no more memory than the samples hold. A new front end is one more row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decode/DecodingFrontEnd.h"
#include "robust/RobustFrontEnd.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/NoisyTape.h"
#include "tests/support/SignalBuilder.h"
#include "wav/LevelDecision.h"
#include "wav/MemorySamples.h"

namespace {

constexpr uint32_t kRate = 44100;

// What a run of a front end shows: its level decision per sample, and the bytes of what else it shows of
// its work (-robust's findings per block, -decode's centred signal), which can differ where the decision
// does not.
struct Outcome {
    std::vector<uint8_t> decision;
    std::vector<uint8_t> shown;
};

template <class T> void appendBytes(std::vector<uint8_t>& bytes, const T& value) {
    const auto* first = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

using Run = std::function<Outcome(std::vector<uint8_t> samples, uint32_t sampleRate)>;

struct Split {
    std::string what;
    Run run;
};

struct FrontEnd {
    std::string name;
    // On one thread, in one piece.
    Run plain;
    std::vector<Split> splits;
};

Run robust(uint32_t lowPassHz, unsigned threads, uint32_t chunkBlocks, uint32_t warmUpBlocks) {
    return [=](std::vector<uint8_t> samples, uint32_t sampleRate) {
        RobustFrontEnd frontEnd(sampleRate, lowPassHz,
                                ChunkPlan{threads, uint64_t{chunkBlocks} * sampleRate / 100}, warmUpBlocks);
        const OffsetBinarySamples stream(samples, sampleRate);
        frontEnd.analyse(stream);
        frontEnd.decide(stream, samples);
        Outcome outcome{samples, {}};
        for (const BurstMap::Findings& f : frontEnd.blockFindings()) {
            for (const BurstMap::Measures& m : {f.signal, f.withoutHum}) {
                appendBytes(outcome.shown, m.largestSwing);
                appendBytes(outcome.shown, m.largestDistance);
                appendBytes(outcome.shown, m.meanDistance);
                appendBytes(outcome.shown, m.nearLevels);
            }
            appendBytes(outcome.shown, f.crossings);
        }
        return outcome;
    };
}

FrontEnd robustRow(const std::string& name, uint32_t lowPassHz) {
    // Guesses started right at a chunk border are wrong in every respect; settling must mend them.
    struct Chunks {
        unsigned threads;
        uint32_t blocks;
        uint32_t warmUpBlocks;
    };
    const Chunks chunks[] = {{1, 1, 0}, {4, 1, 0}, {4, 3, 0}, {8, 7, 0}, {3, 64, 0}, {4, 5, 4}};
    FrontEnd row{name, robust(lowPassHz, 1, 1u << 20, 0), {}};
    for (const Chunks& c : chunks)
        row.splits.push_back({std::to_string(c.threads) + " threads, chunks of " + std::to_string(c.blocks) +
                                  " blocks, warm-up " + std::to_string(c.warmUpBlocks),
                              robust(lowPassHz, c.threads, c.blocks, c.warmUpBlocks)});
    return row;
}

Run decoding(unsigned threads) {
    return [=](std::vector<uint8_t> samples, uint32_t sampleRate) {
        DecodingFrontEnd::Options options;
        options.threads = threads;
        options.keepCentred = true;
        const DecodingFrontEnd::Result result =
            DecodingFrontEnd(options).decode(OffsetBinarySamples(samples, sampleRate));
        Outcome outcome;
        for (int8_t level : result.levels)
            outcome.decision.push_back(static_cast<uint8_t>(level));
        for (int8_t value : result.centred)
            outcome.shown.push_back(static_cast<uint8_t>(value));
        return outcome;
    };
}

std::vector<FrontEnd> frontEnds() {
    return {
        robustRow("robust", 6000),
        robustRow("robust_without_low_pass", 0),
        {"decode", decoding(1), {{"2 threads", decoding(2)}, {"4 threads", decoding(4)}}},
    };
}

// The parameter's name in test listings.
void PrintTo(const FrontEnd& frontEnd, std::ostream* out) {
    *out << frontEnd.name;
}

class FrontEndTest : public ::testing::TestWithParam<FrontEnd> {};

TEST_P(FrontEndTest, SameResultHoweverTheWorkIsSplit) {
    const std::vector<uint8_t> samples = test_support::variedTape();
    const Outcome whole = GetParam().plain(samples, kRate);
    for (const Split& split : GetParam().splits) {
        const Outcome outcome = split.run(samples, kRate);
        EXPECT_TRUE(outcome.decision == whole.decision) << split.what;
        EXPECT_TRUE(outcome.shown == whole.shown) << split.what;
    }
}

#ifndef CASRIP_ADDRESS_SANITIZER
// Runs on one thread within 512 MiB of address space, and ends the process: exit code 0 when every sample
// got a byte of the level decision.
[[noreturn]] void runInHalfAGigabyte(const Run& run, const std::vector<uint8_t>& samples,
                                     uint32_t sampleRate) {
    limitAddressSpace(512u << 20);
    const Outcome outcome = run(samples, sampleRate);
    bool decided = outcome.decision.size() == samples.size();
    for (uint8_t byte : outcome.decision) {
        const auto level = static_cast<int8_t>(byte);
        decided = decided && (level == LevelDecision::highByte || level == LevelDecision::lowByte ||
                              level == LevelDecision::noneByte);
    }
    std::exit(decided ? 0 : 1);
}
#endif

TEST_P(FrontEndTest, AHugeSampleRateCostsNoMoreThanTheSamples) {
#ifdef CASRIP_ADDRESS_SANITIZER
    GTEST_SKIP() << "needs a limit on the address space, which the sanitizer's shadow memory rules out";
#else
    // A 134-byte WAV file whose header claims 2885681220 Hz (found by the fuzzer): a 10 ms block then holds
    // more samples than the whole recording, and the decoder's longest segment spans hundreds of millions of
    // samples. Each took gigabytes for 90 samples.
    std::vector<uint8_t> samples;
    for (int8_t v : test_support::SignalBuilder(kRate).repeat(9, 10).signedSamples())
        samples.push_back(static_cast<uint8_t>(v + 128));
    EXPECT_EXIT(runInHalfAGigabyte(GetParam().plain, samples, 2885681220u), ::testing::ExitedWithCode(0), "");
#endif
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, FrontEndTest, ::testing::ValuesIn(frontEnds()),
                         [](const auto& info) { return info.param.name; });

} // namespace
