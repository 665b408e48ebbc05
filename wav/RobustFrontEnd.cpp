#include "wav/RobustFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "wav/LevelDecision.h"
#include "wav/WorkerThreads.h"

namespace {

// The swing floor of a block is the largest half swing within this many blocks on either side (3 s).
constexpr uint64_t kFloorBlocks = 300;
// Shares of the hysteresis: of the local half swing (with and without the low-pass), of the swing
// floor, and the least hysteresis at all, in steps of the 8-bit samples.
constexpr double kSwingShareFiltered = 0.25;
constexpr double kSwingShareUnfiltered = 0.35;
constexpr double kFloorShare = 0.20;
constexpr double kLeastHysteresis = 2.5;

} // namespace

RobustFrontEnd::RobustFrontEnd(uint32_t sampleRate, uint32_t lowPassHz, unsigned threads,
                               uint32_t chunkBlocks, uint32_t warmUpBlocks)
    : lowPass(sampleRate, lowPassHz), followers(sampleRate),
      swingShare(lowPass.isOn() ? kSwingShareFiltered : kSwingShareUnfiltered),
      threads(threads == 0 ? WorkerThreads::count() : threads),
      chunkBlocks(std::max<uint32_t>(chunkBlocks, 1)), warmUpBlocks(warmUpBlocks),
      blockSamples(std::max<uint64_t>(sampleRate / 100, 1)) {}

RobustFrontEnd::Track RobustFrontEnd::steadyOn(uint8_t sample) {
    const double v = static_cast<double>(static_cast<int>(sample) - 128);
    return {LowPassFilter::steady(v), {v, v}};
}

double RobustFrontEnd::runSamples(Track& t, const uint8_t* samples, uint64_t begin, uint64_t end) const {
    double largest = 0;
    for (uint64_t i = begin; i < end; ++i) {
        step(t, samples[i]);
        largest = std::max(largest, SwingFollowers::halfSwing(t.swing));
    }
    return largest;
}

uint64_t RobustFrontEnd::blockEnd(uint64_t block) const {
    return std::min(sampleCount, (block + 1) * blockSamples);
}

uint64_t RobustFrontEnd::chunkEndBlock(uint64_t chunk) const {
    return std::min(blockCount, (chunk + 1) * chunkBlocks);
}

void RobustFrontEnd::analyse(std::span<const uint8_t> samples) {
    sampleCount = samples.size();
    blockCount = (sampleCount + blockSamples - 1) / blockSamples;
    chunkCount = (blockCount + chunkBlocks - 1) / chunkBlocks;
    afterBlock.assign(blockCount, Track{});
    blockSwing.assign(blockCount, 0.0);
    chunkStart.assign(chunkCount, Track{});
    rerunBlocks = 0;
    if (sampleCount == 0)
        return;
    WorkerThreads::run(chunkCount, threads, [&](size_t c) { guessChunk(c, samples.data()); });
    for (uint64_t c = 1; c < chunkCount; ++c)
        settleChunk(c, samples.data());
    computeSwingFloors();
}

void RobustFrontEnd::guessChunk(uint64_t chunk, const uint8_t* samples) {
    const uint64_t first = chunkFirstBlock(chunk);
    Track t;
    if (chunk == 0) {
        // The true start: as if the recording had been at its first sample for ever.
        t = steadyOn(samples[0]);
        chunkStart[0] = t;
    } else {
        // Started a little before the chunk, the guess is mostly right at its first block border.
        const uint64_t from = blockBegin(first - std::min(first, warmUpBlocks));
        t = steadyOn(samples[from]);
        runSamples(t, samples, from, blockBegin(first));
    }
    for (uint64_t b = first; b < chunkEndBlock(chunk); ++b) {
        blockSwing[b] = runSamples(t, samples, blockBegin(b), blockEnd(b));
        afterBlock[b] = t;
    }
}

void RobustFrontEnd::settleChunk(uint64_t chunk, const uint8_t* samples) {
    const uint64_t first = chunkFirstBlock(chunk);
    Track t = afterBlock[first - 1];
    chunkStart[chunk] = t;
    for (uint64_t b = first; b < chunkEndBlock(chunk); ++b) {
        blockSwing[b] = runSamples(t, samples, blockBegin(b), blockEnd(b));
        ++rerunBlocks;
        if (t == afterBlock[b])
            return;
        afterBlock[b] = t;
    }
}

void RobustFrontEnd::computeSwingFloors() {
    // Largest block swing over a window sliding one block at a time: a queue of the blocks that can
    // still be the largest, in decreasing order of swing.
    swingFloor.assign(blockCount, 0.0);
    std::deque<uint64_t> candidates;
    uint64_t added = 0;
    for (uint64_t b = 0; b < blockCount; ++b) {
        for (; added < blockCount && added <= b + kFloorBlocks; ++added) {
            while (!candidates.empty() && blockSwing[candidates.back()] <= blockSwing[added])
                candidates.pop_back();
            candidates.push_back(added);
        }
        while (candidates.front() + kFloorBlocks < b)
            candidates.pop_front();
        swingFloor[b] = blockSwing[candidates.front()];
    }
}

std::function<void(uint64_t, std::span<uint8_t>)>
RobustFrontEnd::filteredSignal(std::span<const uint8_t> samples) const {
    Track t = sampleCount > 0 ? steadyOn(samples[0]) : Track{};
    return [this, samples, t](uint64_t first, std::span<uint8_t> out) mutable {
        for (size_t i = 0; i < out.size(); ++i) {
            const double x = step(t, samples[first + i]);
            out[i] = static_cast<uint8_t>(std::clamp(std::lround(x), -128L, 127L) + 128);
        }
    };
}

void RobustFrontEnd::decide(std::span<uint8_t> samples) const {
    WorkerThreads::run(chunkCount, threads, [&](size_t c) { decideChunk(c, samples.data()); });
}

void RobustFrontEnd::decideChunk(uint64_t chunk, uint8_t* samples) const {
    Track t = chunkStart[chunk];
    for (uint64_t b = chunkFirstBlock(chunk); b < chunkEndBlock(chunk); ++b) {
        const double floorPart = kFloorShare * swingFloor[b];
        for (uint64_t i = blockBegin(b); i < blockEnd(b); ++i) {
            const double x = step(t, samples[i]);
            const double centre = SwingFollowers::centre(t.swing);
            const double h =
                std::max({swingShare * SwingFollowers::halfSwing(t.swing), floorPart, kLeastHysteresis});
            int8_t level = LevelDecision::none;
            if (x > centre + h)
                level = LevelDecision::high;
            else if (x < centre - h)
                level = LevelDecision::low;
            samples[i] = static_cast<uint8_t>(level);
        }
    }
}
