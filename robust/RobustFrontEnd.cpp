#include "robust/RobustFrontEnd.h"

#include <algorithm>
#include <cmath>

#include "wav/LevelDecision.h"

namespace {

// The corner of the hum filter: above the mains (50 or 60 Hz) and its strongest harmonics, well below
// the slowest pulses of the tape schemes (the ZX pilot tone's, about 800 Hz).
constexpr uint32_t kHumCornerHz = 250;

// Shares of the hysteresis: of the local half swing (with and without the low-pass) and of the swing
// floor, and the least hysteresis at all, in steps of the samples (of an 8-bit sample in an 8-bit file,
// of a 16-bit one in a 16-bit file), so that a quiet recording is read as far as its samples hold it.
constexpr double kSwingShareFiltered = 0.10;
constexpr double kSwingShareUnfiltered = 0.35;
constexpr double kFloorShare = 0.10;
constexpr double kLeastHysteresis = 2.5;
constexpr double kFloatResolution = 1.0 / 32768;
// Shares of a dip's level in its hysteresis and in how far a sample reaches far; neither below these
// multiples of the noise around (its mean distance from the centre), so that the noise where the signal
// is gone altogether (a dropout) stays without levels: Gaussian noise reaches 5 times its mean
// distance (4 sigma) about once in 16,000 samples.
constexpr double kDipHysteresisShare = 0.25;
constexpr double kDipStrongShare = 0.50;
constexpr double kDipNoiseHysteresis = 5.0;
constexpr double kDipNoiseStrong = 6.0;
// Around a burst, a sample this far from the centre (a share of the swing floor) belongs to the burst;
// levels last for this long after the last one, longer than any pulse of the tape schemes.
constexpr double kStrongShare = 0.50;
constexpr double kHoldSeconds = 0.002;
// Chunks of about 24 s at 44.1 kHz unless the plan asks for others: the settling is done in order, so
// it pays to keep a thread that lags behind from holding up the others for long.
constexpr uint64_t kChunkSamples = 1 << 20;
// Blocks of more samples (10 ms at rates above 409.6 kHz) are decided a lane at a time.
constexpr uint64_t kLargestLanedBlock = 4096;
// Blocks read at a time by a lane, and by the settling, which mostly meets its guess within a block
// or two.
constexpr uint64_t kWindowBlocks = 32;
constexpr uint64_t kSettleWindowBlocks = 4;

ChunkPlan withRobustChunks(ChunkPlan plan) {
    if (plan.chunkSamples == 0)
        plan.chunkSamples = kChunkSamples;
    return plan;
}

} // namespace

RobustFrontEnd::RobustFrontEnd(uint32_t sampleRate, uint32_t lowPassHz, ChunkPlan plan, uint32_t warmUpBlocks)
    : filters{HumFilter(sampleRate, kHumCornerHz), LowPassFilter(sampleRate, lowPassHz)},
      followers(sampleRate), swingShare(filters.lowPass.isOn() ? kSwingShareFiltered : kSwingShareUnfiltered),
      plan(withRobustChunks(plan)), warmUpBlocks(warmUpBlocks),
      blockSamples(std::max<uint64_t>(sampleRate / 100, 1)),
      holdSamples(static_cast<uint64_t>(kHoldSeconds * sampleRate)) {}

SampleWindow RobustFrontEnd::windowOn(const SampleStream& samples, uint64_t blocks) const {
    return SampleWindow(samples, blocks * blockSamples);
}

RobustFrontEnd::Track RobustFrontEnd::steadyOn(float sample) const {
    const double v = static_cast<double>(sample) * RobustLanes::kStepsPerFullScale;
    // A filter that is off keeps its memory as it is; the same one everywhere lets a guess meet the
    // true run as soon as the followers do.
    return {filters.lowPass.isOn() ? LowPassFilter::steady(v) : LowPassFilter::Memory{},
            {v, v},
            filters.hum.isOn() ? HumFilter::steady(v) : HumFilter::Memory{}};
}

uint64_t RobustFrontEnd::blockEnd(uint64_t block) const {
    return std::min(sampleCount, (block + 1) * blockSamples);
}

uint64_t RobustFrontEnd::chunkEndBlock(uint64_t chunk) const {
    return std::min(blockCount, (chunk + 1) * chunkBlocks);
}

uint64_t RobustFrontEnd::laneFirstBlock(uint64_t chunk, unsigned lane) const {
    const uint64_t first = chunkFirstBlock(chunk), end = chunkEndBlock(chunk);
    const uint64_t laneBlocks = (end - first + kLanes - 1) / kLanes;
    return std::min(end, first + lane * laneBlocks);
}

BurstMap::Findings RobustFrontEnd::findingsOf(const RobustLanes::BlockSums& sums, uint64_t block) const {
    const double count = static_cast<double>(blockEnd(block) - blockBegin(block));
    const BurstMap::Measures signal{
        static_cast<float>(sums.largestSwing), static_cast<float>(sums.largestDistance),
        static_cast<float>(sums.distanceSum / count), sums.distanceSum >= 0.5 * sums.swingSum};
    // Without the hum the signal is centred on 0: its largest magnitude is its half swing, and it is near
    // its levels when it is near those of the signal with its hum.
    const auto largest = static_cast<float>(sums.largestHumless);
    const BurstMap::Measures withoutHum{largest, largest, static_cast<float>(sums.humlessSum / count),
                                        sums.humlessSum >= 0.5 * sums.swingSum};
    return {signal, withoutHum, static_cast<uint16_t>(std::min(sums.crossings, 65535.0))};
}

BurstMap::Findings RobustFrontEnd::runBlock(Track& t, SampleWindow& samples, uint64_t block) const {
    const uint64_t count = blockEnd(block) - blockBegin(block);
    std::array<Track, 1> track{t};
    std::array<RobustLanes::BlockSums, 1> sums;
    RobustLanes::sum(filters, followers, track, {samples.at(blockBegin(block), count)}, count, sums);
    t = track[0];
    return findingsOf(sums[0], block);
}

template <class Side, class Single>
void RobustFrontEnd::stepLanes(LaneBlocks& lanes, Side side, Single single) const {
    for (;;) {
        bool any = false, allWhole = true;
        for (unsigned l = 0; l < kLanes; ++l) {
            const bool active = lanes.next[l] < lanes.end[l];
            any = any || active;
            allWhole =
                allWhole && active && blockEnd(lanes.next[l]) - blockBegin(lanes.next[l]) == blockSamples;
        }
        if (!any)
            return;
        if (allWhole)
            side();
        for (unsigned l = 0; l < kLanes && !allWhole; ++l)
            if (lanes.next[l] < lanes.end[l])
                single(l);
        for (unsigned l = 0; l < kLanes; ++l)
            lanes.next[l] += lanes.next[l] < lanes.end[l];
    }
}

void RobustFrontEnd::analyse(const SampleStream& samples) {
    sampleCount = samples.sampleCount();
    // Float samples have no step of their own: they count as 16-bit ones.
    const double resolution = samples.resolution() > 0 ? samples.resolution() : kFloatResolution;
    quantum = resolution * RobustLanes::kStepsPerFullScale;
    blockCount = (sampleCount + blockSamples - 1) / blockSamples;
    chunkBlocks = plan.chunkLength(blockSamples) / blockSamples;
    chunkCount = (blockCount + chunkBlocks - 1) / chunkBlocks;
    findings.assign(blockCount, BurstMap::Findings{});
    laneStart.assign(chunkCount * kLanes, Track{});
    rerunBlocks = 0;
    if (sampleCount == 0) {
        bursts = BurstMap(findings, static_cast<float>(quantum));
        return;
    }
    // Guesses run ahead on all threads; each chunk is settled as soon as the one before it is, and its
    // states at the block borders are kept only until then.
    SampleWindow first = windowOn(samples, kWindowBlocks);
    ParallelChunks::settleInOrder<std::vector<Track>>(
        plan, chunkCount, steadyOn(*first.at(0, 1)),
        [&](uint64_t chunk, std::vector<Track>& borders) { guessChunk(chunk, samples, borders); },
        [&](uint64_t chunk, const std::vector<Track>& borders, const Track& entry) {
            return settleChunk(chunk, samples, borders, entry);
        });
    bursts = BurstMap(findings, static_cast<float>(quantum));
}

void RobustFrontEnd::guessChunk(uint64_t chunk, const SampleStream& samples, std::vector<Track>& borders) {
    const uint64_t first = chunkFirstBlock(chunk);
    borders.resize(chunkEndBlock(chunk) - first);
    // Each lane starts from a guess a few blocks before its first block. At the start of the recording
    // that is the true start: as if the recording had been at its first sample for ever.
    LaneBlocks lanes;
    std::array<uint64_t, kLanes> laneFirst;
    std::array<Track, kLanes> tracks;
    // Each lane reads the stream through a window of its own.
    std::array<SampleWindow, kLanes> windows = {
        windowOn(samples, kWindowBlocks), windowOn(samples, kWindowBlocks), windowOn(samples, kWindowBlocks),
        windowOn(samples, kWindowBlocks)};
    for (unsigned l = 0; l < kLanes; ++l) {
        laneFirst[l] = laneFirstBlock(chunk, l);
        lanes.end[l] = laneEndBlock(chunk, l);
        lanes.next[l] =
            laneFirst[l] == lanes.end[l] ? lanes.end[l] : laneFirst[l] - std::min(laneFirst[l], warmUpBlocks);
        if (lanes.next[l] < lanes.end[l])
            tracks[l] = steadyOn(*windows[l].at(blockBegin(lanes.next[l]), 1));
    }
    // What a lane found in its block, and its state after it, once the lane is past its warm-up.
    const auto keep = [&](unsigned l, const BurstMap::Findings& found) {
        const uint64_t b = lanes.next[l];
        if (b < laneFirst[l])
            return;
        findings[b] = found;
        borders[b - first] = tracks[l];
    };
    stepLanes(
        lanes,
        [&] {
            std::array<const float*, kLanes> in;
            for (unsigned l = 0; l < kLanes; ++l)
                in[l] = windows[l].at(blockBegin(lanes.next[l]), blockSamples);
            std::array<RobustLanes::BlockSums, kLanes> sums;
            RobustLanes::sum(filters, followers, tracks, in, blockSamples, sums);
            for (unsigned l = 0; l < kLanes; ++l)
                keep(l, findingsOf(sums[l], lanes.next[l]));
        },
        [&](unsigned l) { keep(l, runBlock(tracks[l], windows[l], lanes.next[l])); });
}

RobustFrontEnd::Track RobustFrontEnd::settleChunk(uint64_t chunk, const SampleStream& samples,
                                                  const std::vector<Track>& borders, const Track& entry) {
    const uint64_t first = chunkFirstBlock(chunk);
    Track t = entry;
    // A guess is mostly right after a block or two: a short window.
    SampleWindow window = windowOn(samples, kSettleWindowBlocks);
    for (unsigned l = 0; l < kLanes; ++l) {
        laneStart[chunk * kLanes + l] = t;
        const uint64_t laneFirst = laneFirstBlock(chunk, l), laneEnd = laneEndBlock(chunk, l);
        if (laneFirst == laneEnd)
            continue;
        if (laneFirst == 0) {
            // Its guess started from the true start.
            t = borders[laneEnd - 1 - first];
            continue;
        }
        for (uint64_t b = laneFirst; b < laneEnd; ++b) {
            findings[b] = runBlock(t, window, b);
            ++rerunBlocks;
            if (t == borders[b - first]) {
                t = borders[laneEnd - 1 - first];
                break;
            }
        }
    }
    return t;
}

std::function<void(uint64_t, std::span<uint8_t>)>
RobustFrontEnd::filteredSignal(const SampleStream& samples) const {
    SampleWindow window = windowOn(samples, kWindowBlocks);
    Track t = sampleCount > 0 ? steadyOn(*window.at(0, 1)) : Track{};
    return [this, t, window](uint64_t first, std::span<uint8_t> out) mutable {
        const float* values = window.at(first, out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            const double x = step(filters, followers, t, values[i]);
            out[i] = static_cast<uint8_t>(std::clamp(std::lround(x), -128L, 127L) + 128);
        }
    };
}

void RobustFrontEnd::decide(const SampleStream& samples, std::span<uint8_t> levels) const {
    ParallelChunks::forEachChunk(plan, chunkCount,
                                 [&](uint64_t c) { decideChunk(c, samples, levels.data()); });
    endLastPulse(levels.first(static_cast<size_t>(sampleCount)));
}

void RobustFrontEnd::endLastPulse(std::span<uint8_t> decision) {
    // A recording that ends in a silence ends its last pulse there: the last sample takes the other
    // level, so the pulse list holds the last pulse of the last block (the stretch after the last
    // level change is not a pulse).
    const auto none = static_cast<uint8_t>(LevelDecision::noneByte);
    size_t last = decision.size();
    while (last > 0 && decision[last - 1] == none)
        --last;
    if (last == 0 || decision.size() - last < 3)
        return;
    const bool wasHigh = decision[last - 1] == static_cast<uint8_t>(LevelDecision::highByte);
    decision.back() = static_cast<uint8_t>(wasHigh ? LevelDecision::lowByte : LevelDecision::highByte);
}

namespace {

namespace Class = RobustLanes::Class;
constexpr auto kNoLevel = static_cast<uint8_t>(LevelDecision::noneByte);

// A sample's level from its class.
inline uint8_t levelOf(uint8_t c) {
    static constexpr uint8_t levels[4] = {kNoLevel, static_cast<uint8_t>(LevelDecision::highByte),
                                          static_cast<uint8_t>(LevelDecision::lowByte),
                                          static_cast<uint8_t>(LevelDecision::lowByte)};
    return levels[c & (Class::high | Class::low)];
}

// One block of the decision: the classes of its samples, at [k * stride] for sample begin + k, and the
// samples [begin, end) that it rewrites into levels. Passed by value: the bytes written through
// `samples` could otherwise be the span's own fields, to be read again after every write.
template <class Classes> struct BlockSpan {
    uint64_t begin;
    uint64_t end;
    const Classes* classes;
    unsigned stride;
    uint8_t* samples;

    uint8_t classOf(uint64_t i) const { return static_cast<uint8_t>(classes[(i - begin) * stride]); }
    void clearLevels(uint64_t from, uint64_t to) const { std::fill(samples + from, samples + to, kNoLevel); }
};

// The head of a burst, up to its first strong sample: until the first pulses have moved the followers
// apart, the centre of the noise before them is the better centre, so that sample is the first that
// counts from before, and the level run that leads to it is the first to keep. Returns where it is,
// or the end of the block, which then keeps no level at all.
template <class Classes> uint64_t decideHead(const BlockSpan<Classes> span) {
    for (uint64_t i = span.begin; i < span.end; ++i) {
        const uint8_t c = span.classOf(i);
        const uint8_t level = levelOf(c);
        span.samples[i] = level;
        if (c & Class::strongFromBefore) {
            uint64_t run = i;
            while (run > span.begin && span.samples[run - 1] == level)
                --run;
            span.clearLevels(span.begin, run);
            return i;
        }
    }
    span.clearLevels(span.begin, span.end);
    return span.end;
}

// The levels from `from` to the end of the block, each for as long as the last strong sample is at
// most `holdSamples` behind; once the hold runs out, the levels that came after that sample are taken
// back. Returns the last strong sample, `lastStrong` if there is none from `from` on.
template <class Classes>
uint64_t holdLevels(const BlockSpan<Classes> span, uint64_t from, uint64_t lastStrong, uint64_t holdSamples) {
    bool held = false;
    for (uint64_t i = from; i < span.end; ++i) {
        const uint8_t c = span.classOf(i);
        uint8_t level = levelOf(c);
        const bool isStrong = c & Class::strong;
        lastStrong = isStrong ? i : lastStrong;
        held = held && !isStrong;
        if (i - lastStrong > holdSamples) {
            if (!held)
                span.clearLevels(std::max(lastStrong + 1, span.begin), i);
            held = true;
            level = kNoLevel;
        }
        span.samples[i] = level;
    }
    return lastStrong;
}

// Where the burst ends within the block, a level change after its last strong sample is noise, whether
// the hold has run out or not.
template <class Classes> void endBurst(const BlockSpan<Classes> span, uint64_t lastStrong) {
    const uint8_t* samples = span.samples;
    uint64_t k = lastStrong + 1;
    while (k < span.end && (samples[k] == samples[lastStrong] || samples[k] == kNoLevel))
        ++k;
    span.clearLevels(k, span.end);
}

} // namespace

RobustLanes::Thresholds RobustFrontEnd::thresholdsOf(uint64_t block, const Track& before) const {
    // In a dip the followers still remember the level before it: the hysteresis, and how far from the
    // centre a sample reaches far, are shares of the dip's own level.
    if (const double dip = bursts.dipLevel(block); dip > 0) {
        const double noise = bursts.noiseLevel(block);
        return {
            0.0,
            std::max({kDipHysteresisShare * dip, kDipNoiseHysteresis * noise, kLeastHysteresis * quantum}),
            std::max(kDipStrongShare * dip, kDipNoiseStrong * noise), SwingFollowers::centre(before.swing)};
    }
    // Only the samples near one that reaches far from the centre get a level; the tail block asks more.
    const double floor = bursts.swingFloor(block);
    const double strong = kStrongShare * floor;
    const bool tail = bursts.role(block) == BurstMap::Role::Tail;
    return {swingShare, std::max({kFloorShare * floor, kLeastHysteresis * quantum, tail ? strong : 0.0}),
            strong, SwingFollowers::centre(before.swing)};
}

void RobustFrontEnd::decideChunk(uint64_t chunk, const SampleStream& samples, uint8_t* levels) const {
    // Each lane reads the stream through a window of its own, each stretch before its levels are written.
    std::array<SampleWindow, kLanes> windows = {
        windowOn(samples, kWindowBlocks), windowOn(samples, kWindowBlocks), windowOn(samples, kWindowBlocks),
        windowOn(samples, kWindowBlocks)};
    LaneBlocks lanes;
    std::array<Track, kLanes> tracks;
    for (unsigned l = 0; l < kLanes; ++l) {
        lanes.next[l] = laneFirstBlock(chunk, l);
        lanes.end[l] = laneEndBlock(chunk, l);
        tracks[l] = laneStart[chunk * kLanes + l];
    }
    // The classes of the samples of a block, sample by sample: of one lane a byte each, of the lanes
    // side by side a word each. Both are sized to what a step uses, and the lanes run side by side only
    // where their words stay small, so that a recording whose header gives a huge sample rate (and so
    // huge blocks) costs no more memory than its samples.
    std::vector<uint8_t> classes;
    std::vector<uint64_t> laneClasses;
    const auto alone = [&](unsigned l) {
        const uint64_t b = lanes.next[l];
        classes.resize(std::max<uint64_t>(classes.size(), blockEnd(b) - blockBegin(b)));
        std::array<Track, 1> track{tracks[l]};
        RobustLanes::classify(filters, followers, track,
                              {windows[l].at(blockBegin(b), blockEnd(b) - blockBegin(b))},
                              blockEnd(b) - blockBegin(b), {thresholdsOf(b, tracks[l])}, classes.data());
        tracks[l] = track[0];
        decideBlock(b, classes.data(), 1, levels);
    };
    stepLanes(
        lanes,
        [&] {
            if (blockSamples > kLargestLanedBlock) {
                for (unsigned l = 0; l < kLanes; ++l)
                    alone(l);
                return;
            }
            laneClasses.resize(kLanes * blockSamples);
            std::array<const float*, kLanes> in;
            std::array<RobustLanes::Thresholds, kLanes> thresholds;
            for (unsigned l = 0; l < kLanes; ++l) {
                in[l] = windows[l].at(blockBegin(lanes.next[l]), blockSamples);
                thresholds[l] = thresholdsOf(lanes.next[l], tracks[l]);
            }
            RobustLanes::classify(filters, followers, tracks, in, blockSamples, thresholds,
                                  laneClasses.data());
            for (unsigned l = 0; l < kLanes; ++l)
                decideBlock(lanes.next[l], laneClasses.data() + l, kLanes, levels);
        },
        alone);
}

template <class Classes>
void RobustFrontEnd::decideBlock(uint64_t b, const Classes* classes, unsigned stride, uint8_t* levels) const {
    using Role = BurstMap::Role;
    const Role role = bursts.role(b);
    const BlockSpan<Classes> span{blockBegin(b), blockEnd(b), classes, stride, levels};
    if (role == Role::Noise) {
        span.clearLevels(span.begin, span.end);
        return;
    }
    // Only the samples near a strong one get a level: in a head block from the level run that leads to
    // the first such sample on, and up to a little after the last one.
    uint64_t lastStrong = span.begin;
    if (role == Role::Head) {
        lastStrong = decideHead(span);
        if (lastStrong == span.end)
            return;
    }
    lastStrong = holdLevels(span, role == Role::Head ? lastStrong + 1 : span.begin, lastStrong, holdSamples);
    const bool burstGoesOn =
        b + 1 < blockCount && (bursts.role(b + 1) == Role::Head || bursts.role(b + 1) == Role::Burst);
    if (!burstGoesOn)
        endBurst(span, lastStrong);
}
