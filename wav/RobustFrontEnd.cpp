#include "wav/RobustFrontEnd.h"

#include <algorithm>
#include <cmath>

#include "wav/LevelDecision.h"

namespace {

// Shares of the hysteresis: of the local half swing (with and without the low-pass) and of the swing
// floor, and the least hysteresis at all, in steps of the 8-bit samples.
constexpr double kSwingShareFiltered = 0.10;
constexpr double kSwingShareUnfiltered = 0.35;
constexpr double kFloorShare = 0.10;
constexpr double kLeastHysteresis = 2.5;
// Around a burst, a sample this far from the centre (a share of the swing floor) belongs to the burst;
// levels last for this long after the last one, longer than any pulse of the tape schemes.
constexpr double kStrongShare = 0.50;
constexpr double kHoldSeconds = 0.002;
// Chunks of about 24 s at 44.1 kHz unless the plan asks for others: the settling is done in order, so
// it pays to keep a thread that lags behind from holding up the others for long.
constexpr uint64_t kChunkSamples = 1 << 20;

ChunkPlan withRobustChunks(ChunkPlan plan) {
    if (plan.chunkSamples == 0)
        plan.chunkSamples = kChunkSamples;
    return plan;
}

} // namespace

RobustFrontEnd::RobustFrontEnd(uint32_t sampleRate, uint32_t lowPassHz, ChunkPlan plan, uint32_t warmUpBlocks)
    : lowPass(sampleRate, lowPassHz), followers(sampleRate),
      swingShare(lowPass.isOn() ? kSwingShareFiltered : kSwingShareUnfiltered), plan(withRobustChunks(plan)),
      warmUpBlocks(warmUpBlocks), blockSamples(std::max<uint64_t>(sampleRate / 100, 1)),
      holdSamples(static_cast<uint64_t>(kHoldSeconds * sampleRate)) {}

RobustFrontEnd::Track RobustFrontEnd::steadyOn(uint8_t sample) {
    const double v = static_cast<double>(static_cast<int>(sample) - 128);
    return {LowPassFilter::steady(v), {v, v}};
}

uint64_t RobustFrontEnd::blockEnd(uint64_t block) const {
    return std::min(sampleCount, (block + 1) * blockSamples);
}

uint64_t RobustFrontEnd::chunkEndBlock(uint64_t chunk) const {
    return std::min(blockCount, (chunk + 1) * chunkBlocks);
}

BurstMap::Findings RobustFrontEnd::runBlock(Track& t, const uint8_t* samples, uint64_t block) const {
    // Local copies: the compiler may keep them in registers, since the sample bytes, which may alias
    // anything, are only read.
    Track local = t;
    const LowPassFilter filter = lowPass;
    const SwingFollowers swing = followers;
    double largestSwing = 0, largestDistance = 0, swingSum = 0, distanceSum = 0;
    const uint64_t begin = blockBegin(block), end = blockEnd(block);
    for (uint64_t i = begin; i < end; ++i) {
        const double x = step(filter, swing, local, samples[i]);
        const double d = SwingFollowers::halfSwing(local.swing);
        const double distance = std::abs(x - SwingFollowers::centre(local.swing));
        largestSwing = std::max(largestSwing, d);
        largestDistance = std::max(largestDistance, distance);
        swingSum += d;
        distanceSum += distance;
    }
    t = local;
    const double count = static_cast<double>(end - begin);
    return {static_cast<float>(largestSwing), static_cast<float>(largestDistance),
            static_cast<float>(distanceSum / count), distanceSum >= 0.5 * swingSum};
}

void RobustFrontEnd::analyse(std::span<const uint8_t> samples) {
    sampleCount = samples.size();
    blockCount = (sampleCount + blockSamples - 1) / blockSamples;
    chunkBlocks = plan.chunkLength(blockSamples) / blockSamples;
    chunkCount = (blockCount + chunkBlocks - 1) / chunkBlocks;
    findings.assign(blockCount, BurstMap::Findings{});
    chunkStart.assign(chunkCount, Track{});
    rerunBlocks = 0;
    if (sampleCount == 0) {
        bursts = BurstMap(findings);
        return;
    }
    // Guesses run ahead on all threads; each chunk is settled as soon as the one before it is, and its
    // states at the block borders are kept only until then.
    std::vector<std::vector<Track>> borders(ParallelChunks::slotCount(plan));
    ParallelChunks::inOrder(
        plan, chunkCount,
        [&](uint64_t chunk, unsigned slot) { guessChunk(chunk, samples.data(), borders[slot]); },
        [&](uint64_t chunk, unsigned slot) { settleChunk(chunk, samples.data(), borders[slot]); });
    bursts = BurstMap(findings);
}

void RobustFrontEnd::guessChunk(uint64_t chunk, const uint8_t* samples, std::vector<Track>& borders) {
    const uint64_t first = chunkFirstBlock(chunk);
    Track t;
    if (chunk == 0) {
        // The true start: as if the recording had been at its first sample for ever.
        t = steadyOn(samples[0]);
    } else {
        const uint64_t from = first - std::min(first, warmUpBlocks);
        t = steadyOn(samples[blockBegin(from)]);
        for (uint64_t b = from; b < first; ++b)
            runBlock(t, samples, b);
    }
    borders.clear();
    for (uint64_t b = first; b < chunkEndBlock(chunk); ++b) {
        findings[b] = runBlock(t, samples, b);
        borders.push_back(t);
    }
}

void RobustFrontEnd::settleChunk(uint64_t chunk, const uint8_t* samples, const std::vector<Track>& borders) {
    if (chunk == 0) {
        chunkStart[0] = steadyOn(samples[0]);
        settledEnd = borders.back();
        return;
    }
    Track t = settledEnd;
    chunkStart[chunk] = t;
    const uint64_t first = chunkFirstBlock(chunk);
    for (uint64_t b = first; b < chunkEndBlock(chunk); ++b) {
        findings[b] = runBlock(t, samples, b);
        ++rerunBlocks;
        if (t == borders[b - first]) {
            settledEnd = borders.back();
            return;
        }
    }
    settledEnd = t;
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
    ParallelChunks::forEachChunk(plan, chunkCount, [&](uint64_t c) { decideChunk(c, samples.data()); });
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
    using Role = BurstMap::Role;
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
        const Role role = bursts.role(b);
        uint64_t i = blockBegin(b);
        const uint64_t end = blockEnd(b);
        if (role == Role::Noise) {
            // No level, but the computation goes on for the blocks after it.
            for (; i < end; ++i) {
                step(filter, swing, t, samples[i]);
                samples[i] = none;
            }
            continue;
        }
        // Only the samples near one that reaches far from the centre get a level: in a head block from
        // the level run that leads to the first such sample on, and up to a little after the last one
        // (levels that came after it are taken back when the hold runs out). The tail block asks more.
        const double floor = bursts.swingFloor(b);
        const double strong = kStrongShare * floor;
        const double leastH =
            std::max({kFloorShare * floor, kLeastHysteresis, role == Role::Tail ? strong : 0.0});
        const auto levelOf = [&](double x, double centre) {
            const double h = std::max(swingShare * SwingFollowers::halfSwing(t.swing), leastH);
            const uint8_t level = x > centre + h ? high : none;
            return x < centre - h ? low : level;
        };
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
        // From the first sample after the strong one (in the head) or from the start of the block.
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
        // Where the burst ends within this block, a level change after its last strong sample is noise,
        // whether the hold has run out or not.
        const bool burstGoesOn =
            b + 1 < blockCount && (bursts.role(b + 1) == Role::Head || bursts.role(b + 1) == Role::Burst);
        if (!burstGoesOn) {
            uint64_t k = lastStrong + 1;
            while (k < end && (samples[k] == samples[lastStrong] || samples[k] == none))
                ++k;
            std::fill(samples + k, samples + end, none);
        }
    }
}
