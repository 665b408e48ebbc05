#include "wav/RobustFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "wav/LevelDecision.h"
#include "wav/WorkerThreads.h"

namespace {

// The swing floor of a block is the largest half swing within this many blocks on either side (50 ms):
// long enough to bridge the release of the followers after a burst ends, short enough to follow a
// swing of the gain.
constexpr uint64_t kFloorBlocks = 5;
// Whether a block holds a signal or only noise. The mean distance from the centre is about 0.55 to 1
// times the mean half swing for square pulses, with or without noise, but 0.3 to 0.45 for noise alone,
// whose followers ride on its rare peaks; pulses rounded by a narrow band fall to 0.35 too, but their
// swing is as large as the largest one around them (within 3 s), which noise next to a burst never is.
constexpr double kPresenceShare = 0.50;
// A sample this far from the centre (a share of the swing floor) belongs to a burst; levels last for
// this long after the last one, longer than any pulse of the tape schemes.
constexpr double kStrongLevel = 0.50;
constexpr double kHoldSeconds = 0.002;
constexpr double kStrongShare = 0.60;
constexpr uint64_t kSurroundBlocks = 300;
// Shares of the hysteresis: of the local half swing (with and without the low-pass), of the swing
// floor, and the least hysteresis at all, in steps of the 8-bit samples.
constexpr double kSwingShareFiltered = 0.10;
constexpr double kSwingShareUnfiltered = 0.35;
constexpr double kFloorShare = 0.10;
constexpr double kLeastHysteresis = 2.5;

} // namespace

RobustFrontEnd::RobustFrontEnd(uint32_t sampleRate, uint32_t lowPassHz, unsigned threads,
                               uint32_t chunkBlocks, uint32_t warmUpBlocks)
    : lowPass(sampleRate, lowPassHz), followers(sampleRate),
      swingShare(lowPass.isOn() ? kSwingShareFiltered : kSwingShareUnfiltered),
      threads(threads == 0 ? WorkerThreads::count() : threads),
      chunkBlocks(std::max<uint32_t>(chunkBlocks, 1)), warmUpBlocks(warmUpBlocks),
      blockSamples(std::max<uint64_t>(sampleRate / 100, 1)),
      holdSamples(static_cast<uint64_t>(kHoldSeconds * sampleRate)) {}

RobustFrontEnd::Track RobustFrontEnd::steadyOn(uint8_t sample) {
    const double v = static_cast<double>(static_cast<int>(sample) - 128);
    return {LowPassFilter::steady(v), {v, v}};
}

RobustFrontEnd::BlockStats RobustFrontEnd::runSamples(Track& t, const uint8_t* samples, uint64_t begin,
                                                      uint64_t end) const {
    // Local copies: the compiler may keep them in registers, since the sample bytes, which may alias
    // anything, are only read.
    Track local = t;
    const LowPassFilter filter = lowPass;
    const SwingFollowers swing = followers;
    BlockStats stats;
    for (uint64_t i = begin; i < end; ++i) {
        const double x = step(filter, swing, local, samples[i]);
        const Track& t = local;
        const double d = SwingFollowers::halfSwing(t.swing);
        stats.largestSwing = std::max(stats.largestSwing, d);
        stats.swingSum += d;
        const double distance = std::abs(x - SwingFollowers::centre(t.swing));
        stats.spreadSum += distance;
        stats.largestDistance = std::max(stats.largestDistance, distance);
    }
    t = local;
    return stats;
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
    blockStats.assign(blockCount, BlockStats{});
    chunkStart.assign(chunkCount, Track{});
    rerunBlocks = 0;
    if (sampleCount == 0)
        return;
    WorkerThreads::run(chunkCount, threads, [&](size_t c) { guessChunk(c, samples.data()); });
    for (uint64_t c = 1; c < chunkCount; ++c)
        settleChunk(c, samples.data());
    swingFloor = largestSwingsWithin(kFloorBlocks);
    computeGates();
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
        blockStats[b] = runSamples(t, samples, blockBegin(b), blockEnd(b));
        afterBlock[b] = t;
    }
}

void RobustFrontEnd::settleChunk(uint64_t chunk, const uint8_t* samples) {
    const uint64_t first = chunkFirstBlock(chunk);
    Track t = afterBlock[first - 1];
    chunkStart[chunk] = t;
    for (uint64_t b = first; b < chunkEndBlock(chunk); ++b) {
        blockStats[b] = runSamples(t, samples, blockBegin(b), blockEnd(b));
        ++rerunBlocks;
        if (t == afterBlock[b])
            return;
        afterBlock[b] = t;
    }
}

// The largest block swing within `reach` blocks on either side of every block: a window sliding one
// block at a time over a queue of the blocks that can still be the largest, in decreasing order.
std::vector<double> RobustFrontEnd::largestSwingsWithin(uint64_t reach) const {
    std::vector<double> largest(blockCount, 0.0);
    std::deque<uint64_t> candidates;
    uint64_t added = 0;
    for (uint64_t b = 0; b < blockCount; ++b) {
        for (; added < blockCount && added <= b + reach; ++added) {
            while (!candidates.empty() &&
                   blockStats[candidates.back()].largestSwing <= blockStats[added].largestSwing)
                candidates.pop_back();
            candidates.push_back(added);
        }
        while (candidates.front() + reach < b)
            candidates.pop_front();
        largest[b] = blockStats[candidates.front()].largestSwing;
    }
    return largest;
}

void RobustFrontEnd::computeGates() {
    const std::vector<double> surround = largestSwingsWithin(kSurroundBlocks);
    const auto looksLikeSignal = [&](uint64_t b) {
        const BlockStats& s = blockStats[b];
        return s.spreadSum >= kPresenceShare * s.swingSum || s.largestDistance >= kStrongShare * surround[b];
    };
    // Noise may look like a signal in one block now and then, a burst does in the blocks next to it
    // too.
    std::vector<uint8_t> looks(blockCount);
    for (uint64_t b = 0; b < blockCount; ++b)
        looks[b] = looksLikeSignal(b);
    const auto holdsSignal = [&](uint64_t b) {
        return looks[b] && ((b > 0 && looks[b - 1]) || (b + 1 < blockCount && looks[b + 1]));
    };
    // The block after one that holds a signal is open too: the last pulses of a burst may share their
    // block with a silence that outweighs them. (The first pulses of a burst are its pilot, which has
    // pulses to spare.)
    blockRole.assign(blockCount, Role::Noise);
    for (uint64_t b = 0; b < blockCount; ++b) {
        if (holdsSignal(b))
            blockRole[b] = b > 0 && blockRole[b - 1] != Role::Noise ? Role::Burst : Role::Head;
        else if (b > 0 && holdsSignal(b - 1))
            blockRole[b] = Role::Tail;
    }
}

std::function<void(uint64_t, std::span<uint8_t>)>
RobustFrontEnd::filteredSignal(std::span<const uint8_t> samples) const {
    Track t = sampleCount > 0 ? steadyOn(samples[0]) : Track{};
    return [this, samples, t](uint64_t first, std::span<uint8_t> out) mutable {
        for (size_t i = 0; i < out.size(); ++i) {
            const double x = step(lowPass, followers, t, samples[first + i]);
            out[i] = static_cast<uint8_t>(std::clamp(std::lround(x), -128L, 127L) + 128);
        }
    };
}

void RobustFrontEnd::decide(std::span<uint8_t> samples) const {
    WorkerThreads::run(chunkCount, threads, [&](size_t c) { decideChunk(c, samples.data()); });
    endLastPulse(samples);
}

void RobustFrontEnd::endLastPulse(std::span<uint8_t> decision) {
    // A recording that ends in a silence ends its last pulse there: the last sample takes the other
    // level, so the pulse list holds the last pulse of the last block (the stretch after the last
    // level change is not a pulse).
    const auto none = static_cast<uint8_t>(LevelDecision::none);
    size_t last = decision.size();
    while (last > 0 && decision[last - 1] == none)
        --last;
    if (last == 0 || decision.size() - last < 3)
        return;
    const bool wasHigh = decision[last - 1] == static_cast<uint8_t>(LevelDecision::high);
    decision.back() = static_cast<uint8_t>(wasHigh ? LevelDecision::low : LevelDecision::high);
}

void RobustFrontEnd::decideChunk(uint64_t chunk, uint8_t* samples) const {
    // Local copies, which the stores of the decision bytes cannot touch.
    Track t = chunkStart[chunk];
    const LowPassFilter filter = lowPass;
    const SwingFollowers swing = followers;
    const double swingShare = this->swingShare;
    const uint64_t holdSamples = this->holdSamples;
    const auto none = static_cast<uint8_t>(LevelDecision::none);
    const auto high = static_cast<uint8_t>(LevelDecision::high);
    const auto low = static_cast<uint8_t>(LevelDecision::low);
    for (uint64_t b = chunkFirstBlock(chunk); b < chunkEndBlock(chunk); ++b) {
        const Role role = blockRole[b];
        if (role == Role::Noise) {
            // No level, but the computation goes on for the blocks after it.
            for (uint64_t i = blockBegin(b); i < blockEnd(b); ++i) {
                step(filter, swing, t, samples[i]);
                samples[i] = none;
            }
            continue;
        }
        // Only the samples near one that reaches far from the centre get a level: in a head block from
        // the level run that leads to the first such sample on, and up to a little after the last one
        // (levels that came after it are taken back when the hold runs out). The tail block asks more.
        const double strong = kStrongLevel * swingFloor[b];
        const double leastH =
            std::max({kFloorShare * swingFloor[b], kLeastHysteresis, role == Role::Tail ? strong : 0.0});
        const auto levelOf = [&](double x, double centre) {
            const double h = std::max(swingShare * SwingFollowers::halfSwing(t.swing), leastH);
            uint8_t level = x > centre + h ? high : none;
            return x < centre - h ? low : level;
        };
        uint64_t i = blockBegin(b);
        const uint64_t end = blockEnd(b);
        if (role == Role::Head) {
            // Until the first pulses have moved the followers apart, the centre of the noise before
            // them is the better centre.
            const double quietCentre = SwingFollowers::centre(t.swing);
            for (; i < end; ++i) {
                const double x = step(filter, swing, t, samples[i]);
                const uint8_t level = levelOf(x, SwingFollowers::centre(t.swing));
                samples[i] = level;
                if (std::abs(x - quietCentre) >= strong) {
                    uint64_t run = i;
                    while (run > blockBegin(b) && samples[run - 1] == level)
                        --run;
                    std::fill(samples + blockBegin(b), samples + run, none);
                    break;
                }
            }
            if (i == end) {
                std::fill(samples + blockBegin(b), samples + end, none);
                continue;
            }
        }
        // From the first sample after the strong one (the head) or from the start of the block.
        uint64_t lastStrong = i;
        if (role == Role::Head)
            ++i;
        bool held = false;
        for (; i < end; ++i) {
            const double x = step(filter, swing, t, samples[i]);
            const double centre = SwingFollowers::centre(t.swing);
            uint8_t level = levelOf(x, centre);
            const bool isStrong = std::abs(x - centre) >= strong;
            lastStrong = isStrong ? i : lastStrong;
            held = held && !isStrong;
            if (i - lastStrong > holdSamples) {
                if (!held)
                    std::fill(samples + std::max(lastStrong + 1, blockBegin(b)), samples + i, none);
                held = true;
                level = none;
            }
            samples[i] = level;
        }
    }
}
