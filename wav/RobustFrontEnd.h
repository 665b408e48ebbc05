#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "wav/LowPassFilter.h"
#include "wav/SwingFollowers.h"

// The level decision of -robust, for noisy and worn recordings: in place of normalisation, envelope
// filter and fixed thresholds, the samples are low-passed, two followers track the swing of the signal,
// and a Schmitt trigger around its centre decides each sample high, low or neither. Its hysteresis is a
// share of the local half swing, but never less than a share of the largest half swing within 3 s
// (the swing floor), so the noise of a silence next to a block does not make pulses.
//
// Two passes over the samples compute the same filter and followers: the first finds the half swing of
// every 10 ms block for the swing floor, the second decides. The recording is cut into chunks that run
// on several threads. In the first pass each chunk starts from a guess and is then settled: it is run
// again from the true end of the chunk before it until its state at a block border equals the guessed
// one (compared, not assumed); from there on both runs are the same computation on the same samples.
// The second pass starts each chunk from its exact state, so it can write the decision in place, and
// the result never depends on the number of threads or chunks.
class RobustFrontEnd {
public:
    static constexpr uint32_t defaultChunkBlocks = 2048;
    static constexpr uint32_t defaultWarmUpBlocks = 4;

    // lowPassHz 0 switches the low-pass off; threads 0 takes WorkerThreads::count(). The size of the
    // chunks and how far before its chunk a guess starts (both in 10 ms blocks) change nothing but the
    // speed.
    RobustFrontEnd(uint32_t sampleRate, uint32_t lowPassHz, unsigned threads = 0,
                   uint32_t chunkBlocks = defaultChunkBlocks, uint32_t warmUpBlocks = defaultWarmUpBlocks);

    bool lowPassOn() const { return lowPass.isOn(); }

    // First pass, over the samples as loaded (offset binary); they are not changed.
    void analyse(std::span<const uint8_t> samples);
    // The low-passed signal as offset-binary bytes, for WAV_Class::save: to be called in order from
    // sample 0 on, with the samples analyse() saw, still unchanged.
    std::function<void(uint64_t first, std::span<uint8_t> out)>
    filteredSignal(std::span<const uint8_t> samples) const;
    // Second pass: rewrites the analysed samples in place into LevelDecision bytes.
    void decide(std::span<uint8_t> samples) const;

    // What the first pass found in a 10 ms block: its largest half swing and distance from the centre,
    // and the sums of both over its samples.
    struct BlockStats {
        double largestSwing = 0;
        double largestDistance = 0;
        double swingSum = 0;
        double spreadSum = 0;
        bool operator==(const BlockStats&) const = default;
    };
    const std::vector<BlockStats>& blockStatistics() const { return blockStats; }
    // Blocks that settling had to run again (the guesses that were not yet right at a block border).
    uint64_t settledBlocks() const { return rerunBlocks; }

private:
    // Everything the computation carries from one sample to the next.
    struct Track {
        LowPassFilter::Memory filter;
        SwingFollowers::State swing;
        bool operator==(const Track&) const = default;
    };

    static Track steadyOn(uint8_t sample);
    // One sample through filter and followers: the filtered value.
    static double step(const LowPassFilter& filter, const SwingFollowers& swing, Track& t, uint8_t sample) {
        const double x = filter.step(t.filter, static_cast<double>(static_cast<int>(sample) - 128));
        swing.step(t.swing, x);
        return x;
    }
    // Runs samples [begin, end); returns what it found in them.
    BlockStats runSamples(Track& t, const uint8_t* samples, uint64_t begin, uint64_t end) const;

    uint64_t blockBegin(uint64_t block) const { return block * blockSamples; }
    uint64_t blockEnd(uint64_t block) const;
    uint64_t chunkFirstBlock(uint64_t chunk) const { return chunk * chunkBlocks; }
    uint64_t chunkEndBlock(uint64_t chunk) const;

    void guessChunk(uint64_t chunk, const uint8_t* samples);
    void settleChunk(uint64_t chunk, const uint8_t* samples);
    std::vector<double> largestSwingsWithin(uint64_t reach) const;
    void computeGates();
    void decideChunk(uint64_t chunk, uint8_t* samples) const;
    static void endLastPulse(std::span<uint8_t> decision);

    LowPassFilter lowPass;
    SwingFollowers followers;
    // Share of the local half swing in the hysteresis: the low-pass takes out enough noise for a
    // narrower band.
    double swingShare;
    unsigned threads;
    uint64_t chunkBlocks;
    uint64_t warmUpBlocks;
    uint64_t blockSamples;
    uint64_t holdSamples;
    uint64_t sampleCount = 0;
    uint64_t blockCount = 0;
    uint64_t chunkCount = 0;
    // Per block: the state after its last sample, what the first pass found, and from that the swing
    // floor and the role of the block.
    std::vector<Track> afterBlock;
    std::vector<BlockStats> blockStats;
    std::vector<double> swingFloor;
    // Blocks of noise alone get no level; a burst of signal starts with its head block and its tail
    // block follows it.
    enum class Role : uint8_t { Noise, Head, Burst, Tail };
    std::vector<Role> blockRole;
    // The exact state before the first sample of each chunk.
    std::vector<Track> chunkStart;
    uint64_t rerunBlocks = 0;
};
