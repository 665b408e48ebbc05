#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "robust/BurstMap.h"
#include "robust/LowPassFilter.h"
#include "robust/RobustLanes.h"
#include "robust/SwingFollowers.h"
#include "wav/ParallelChunks.h"
#include "wav/SampleStream.h"
#include "wav/SampleWindow.h"

// The level decision of -robust, for noisy and worn recordings: in place of normalisation, envelope
// filter and fixed thresholds, the samples are low-passed, two followers track the swing of the signal,
// and a Schmitt trigger around its centre decides each sample high, low or neither. Its hysteresis is a
// share of the local half swing, never less than a share of the largest half swing close by. Blocks
// of noise alone get no level at all (BurstMap), and around a burst a level lasts only a little
// longer than the samples that reach far from the centre.
//
// The samples come from a SampleStream at the resolution of the recording, read again for each pass;
// the front end works in steps of an 8-bit sample (full scale is 128), in which its thresholds are
// written. Two passes over the samples compute the same filter and followers: the first gathers what
// BurstMap needs, the second decides. The recording is cut into chunks of whole 10 ms blocks that run on
// several threads, and each chunk into lanes of consecutive blocks that run side by side
// (RobustLanes). In the first pass each lane starts from a guess, a little before the lane, and is
// then settled in order: it is run again from the true end of the lane before it until its state at a
// block border equals the guessed one (compared, not assumed); from there on both runs are the same
// computation on the same samples. The second pass starts each lane from its exact state, so it can
// write the decision in place, and the result never depends on the number of threads or chunks.
class RobustFrontEnd {
public:
    static constexpr uint32_t defaultWarmUpBlocks = 4;

    // lowPassHz 0 switches the low-pass off. The plan of the chunks and how far before its chunk a
    // guess starts (in 10 ms blocks) change nothing but the speed.
    RobustFrontEnd(uint32_t sampleRate, uint32_t lowPassHz, ChunkPlan plan = {},
                   uint32_t warmUpBlocks = defaultWarmUpBlocks);

    bool lowPassOn() const { return filters.lowPass.isOn(); }

    // First pass, over the samples of a stream of the front end's rate.
    void analyse(const SampleStream& samples);
    // The low-passed signal as offset-binary bytes, for WAV_Class::save: to be called in order from
    // sample 0 on, with the stream analyse() read; it must outlive the function.
    std::function<void(uint64_t first, std::span<uint8_t> out)>
    filteredSignal(const SampleStream& samples) const;
    // Second pass, over the same stream: writes the LevelDecision byte of every sample into `levels`
    // (as many as the stream has samples). The levels may be the memory an OffsetBinarySamples stream
    // reads: each stretch is read before its levels are written.
    void decide(const SampleStream& samples, std::span<uint8_t> levels) const;

    // What the first pass found, block by block.
    const std::vector<BurstMap::Findings>& blockFindings() const { return findings; }
    // Blocks that settling had to run again (the guesses that were not yet right at a block border).
    uint64_t settledBlocks() const { return rerunBlocks; }

private:
    using Track = RobustLanes::Track;
    static constexpr unsigned kLanes = RobustLanes::kLanes;
    // The next block and the end of each lane of a chunk.
    struct LaneBlocks {
        std::array<uint64_t, kLanes> next{}, end{};
    };
    // A window onto the stream, `blocks` 10 ms blocks at a time.
    SampleWindow windowOn(const SampleStream& samples, uint64_t blocks) const;
    Track steadyOn(float sample) const;
    // One sample (a fraction of full scale) through filter and followers: the filtered value, in steps of
    // an 8-bit sample.
    static double step(const RobustLanes::Filters& filters, const SwingFollowers& swing, Track& t,
                       float sample) {
        const double x =
            filters.lowPass.step(t.filter, static_cast<double>(sample) * RobustLanes::kStepsPerFullScale);
        swing.step(t.swing, x);
        return x;
    }
    // Runs the samples of one block from state t; returns what it found in them.
    BurstMap::Findings runBlock(Track& t, SampleWindow& samples, uint64_t block) const;
    BurstMap::Findings findingsOf(const RobustLanes::BlockSums& sums, uint64_t block) const;

    uint64_t blockBegin(uint64_t block) const { return block * blockSamples; }
    uint64_t blockEnd(uint64_t block) const;
    uint64_t chunkFirstBlock(uint64_t chunk) const { return chunk * chunkBlocks; }
    uint64_t chunkEndBlock(uint64_t chunk) const;
    // A chunk's blocks in kLanes runs of consecutive blocks, the lanes; the last ones may be shorter or
    // empty.
    uint64_t laneFirstBlock(uint64_t chunk, unsigned lane) const;
    uint64_t laneEndBlock(uint64_t chunk, unsigned lane) const { return laneFirstBlock(chunk, lane + 1); }
    // Goes through the lanes a block at a time: side() for a step in which every lane runs a whole
    // block, single(lane) for each lane that runs one in a step where not all of them can.
    template <class Side, class Single> void stepLanes(LaneBlocks& lanes, Side side, Single single) const;

    // First pass of one chunk, each lane from a guess, keeping its state after every block in `borders`.
    void guessChunk(uint64_t chunk, const SampleStream& samples, std::vector<Track>& borders);
    // Runs each lane again from the true end of the one before (from `entry` for the first) until it
    // meets the guess; returns the true state after the chunk.
    Track settleChunk(uint64_t chunk, const SampleStream& samples, const std::vector<Track>& borders,
                      const Track& entry);
    void decideChunk(uint64_t chunk, const SampleStream& samples, uint8_t* levels) const;
    RobustLanes::Thresholds thresholdsOf(uint64_t block, const Track& before) const;
    // Decides a block from the classes of its samples, at [k * stride] for sample k of the block.
    template <class Classes>
    void decideBlock(uint64_t block, const Classes* classes, unsigned stride, uint8_t* levels) const;
    static void endLastPulse(std::span<uint8_t> decision);

    RobustLanes::Filters filters;
    SwingFollowers followers;
    // Share of the local half swing in the hysteresis: with the low-pass a narrower band still keeps
    // clear of the noise.
    double swingShare;
    ChunkPlan plan;
    uint64_t warmUpBlocks;
    uint64_t blockSamples;
    uint64_t holdSamples;
    uint64_t chunkBlocks = 1;
    uint64_t sampleCount = 0;
    // The step of the samples in the front end's units: 1 for an 8-bit file.
    double quantum = 1;
    uint64_t blockCount = 0;
    uint64_t chunkCount = 0;
    std::vector<BurstMap::Findings> findings;
    BurstMap bursts;
    // The exact state before the first sample of each lane (kLanes per chunk).
    std::vector<Track> laneStart;
    uint64_t rerunBlocks = 0;
};
