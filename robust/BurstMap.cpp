#include "robust/BurstMap.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// The swing floor of a block is the largest half swing within this many blocks on either side (50 ms):
// long enough to bridge the release of the followers after a burst ends, short enough to follow a
// swing of the gain.
constexpr uint64_t kFloorBlocks = 5;
// Pulses rounded by a narrow band are not near their levels, but they reach from the centre as far as
// the largest half swing around them (within 3 s) and much farther than the noise of the quietest
// blocks around (within 10 s) ever does: about 3.5 times their mean distance from the centre.
constexpr uint64_t kSurroundBlocks = 300;
constexpr float kSurroundShare = 0.6f;
constexpr uint64_t kQuietBlocks = 1000;
constexpr float kQuietFactor = 7.0f;
// A signal crosses its centre at least this often in a block (10 ms): the ZX pilot tone some 16 times,
// a KCS tone of 300 Hz (the ZERO of MSX framing at 300 baud) 6 times; mains hum and a zero line that
// wanders (without the part of them below the hum filter's corner) seldom do.
constexpr uint16_t kLeastCrossings = 4;
// Without the hum, the noise left can be smooth (the residue of a wandering zero line) and then look
// near its levels: a signal near its levels must also reach this many times farther from the centre
// than the quietest noise around, square pulses at 11 dB of signal to noise some nine times.
constexpr float kNearReach = 6.0f;
// A dip is a run of at most kLongestDip blocks (80 ms) of a burst, between blocks at its usual level,
// whose mean distance from the centre is below kDipShare of the largest one within kFloorBlocks (of the
// blocks at the burst's level: a comb or a phase shift lifts the peaks above the levels, but not the
// mean of one block far above that of the next), and which stands at least
// kDipAboveNoise times as far from the centre as the quietest noise around.
constexpr uint64_t kLongestDip = 8;
constexpr float kDipShare = 0.5f;
constexpr float kDipAboveNoise = 6.0f;
// The noise counts as at least this share of the swing floor.
constexpr float kLeastNoiseShare = 0.01f;
// A block whose largest half swing stays below this share of the largest within kSurroundBlocks (22 dB
// down) holds no burst: print-through at -30 dB in the silence between blocks, while a block 20 dB
// quieter than the one before is read.
constexpr float kFaintestShare = 0.075f;
// A run of blocks that look like a signal only by the swing they keep is a burst from this many on.
constexpr uint64_t kLongestDoubtfulRun = 5;
// Without its hum, a signal keeps at least this share of its half swing; hum with noise keeps only the
// noise.
constexpr float kKeptSwingShare = 0.7f;
// Blocks whose mean distance is below this share of a step of the samples are digital silence, which
// tells nothing about the noise.
constexpr float kDigitalSilence = 0.25f;

// The largest (or, with std::less, the smallest) value within `reach` entries on either side of every
// entry. The entries are cut into spans of 2 * reach + 1, the width of a whole window, which therefore
// meets at most two spans: the extreme from its first entry to the end of its span and the one from the
// start of the next span to its last entry make its extreme.
template <typename Beats>
std::vector<float> slidingExtreme(const std::vector<float>& values, uint64_t reach, Beats beats) {
    const uint64_t n = values.size(), span = 2 * reach + 1;
    const auto extremeOf = [&](float a, float b) { return beats(b, a) ? b : a; };
    std::vector<float> fromStart(n), toEnd(n);
    for (uint64_t i = 0; i < n; ++i)
        fromStart[i] = i % span == 0 ? values[i] : extremeOf(fromStart[i - 1], values[i]);
    for (uint64_t i = n; i-- > 0;)
        toEnd[i] = i + 1 == n || (i + 1) % span == 0 ? values[i] : extremeOf(values[i], toEnd[i + 1]);
    std::vector<float> extreme(n);
    for (uint64_t b = 0; b < n; ++b) {
        const uint64_t first = b - std::min(b, reach), last = std::min(n - 1, b + reach);
        if (first / span != last / span)
            extreme[b] = extremeOf(toEnd[first], fromStart[last]);
        else
            // Within one span the window starts it (clipped at the start of the recording) or ends
            // with the recording.
            extreme[b] = first % span == 0 ? fromStart[last] : toEnd[first];
    }
    return extreme;
}

} // namespace

namespace {

// Which blocks look like a signal by one set of measures: square pulses near their levels (and, with
// `nearReach`, reaching that many times farther from the centre than the quietest noise around), or
// pulses that reach farther than the largest swing around them and the quietest noise around ever do.
// The mean distance of the quietest noise within kQuietBlocks of each block, leaving out digital silence;
// none (the largest float) where there is only digital silence.
std::vector<float> quietestNoise(const std::vector<BurstMap::Findings>& blocks,
                                 BurstMap::Measures BurstMap::Findings::*measures, float quantum) {
    std::vector<float> quiet(blocks.size());
    for (uint64_t b = 0; b < blocks.size(); ++b) {
        const float mean = (blocks[b].*measures).meanDistance;
        quiet[b] = mean < kDigitalSilence * quantum ? std::numeric_limits<float>::max() : mean;
    }
    return slidingExtreme(quiet, kQuietBlocks, std::less<float>());
}

std::vector<uint8_t> signalLooks(const std::vector<BurstMap::Findings>& blocks,
                                 BurstMap::Measures BurstMap::Findings::*measures,
                                 const std::vector<float>& noise, float nearReach) {
    const uint64_t n = blocks.size();
    std::vector<float> swings(n);
    for (uint64_t b = 0; b < n; ++b)
        swings[b] = (blocks[b].*measures).largestSwing;
    const std::vector<float> surround = slidingExtreme(swings, kSurroundBlocks, std::greater<float>());
    std::vector<uint8_t> looks(n);
    for (uint64_t b = 0; b < n; ++b) {
        const BurstMap::Measures& m = blocks[b].*measures;
        const float noiseReach =
            noise[b] == std::numeric_limits<float>::max() ? 0.0f : kQuietFactor * noise[b];
        const bool quiet = noise[b] == std::numeric_limits<float>::max();
        const bool near = m.nearLevels && (quiet || m.largestDistance >= nearReach * noise[b]);
        looks[b] = near || m.largestDistance >= std::max(kSurroundShare * surround[b], noiseReach);
    }
    return looks;
}

} // namespace

BurstMap::BurstMap(const std::vector<Findings>& blocks, float quantum) {
    const uint64_t n = blocks.size();
    std::vector<float> swings(n);
    for (uint64_t b = 0; b < n; ++b)
        swings[b] = blocks[b].signal.largestSwing;
    floors = slidingExtreme(swings, kFloorBlocks, std::greater<float>());
    // A signal looks like one with its hum, and without it it either still looks like one or keeps most
    // of its swing: hum alone can look like slow pulses, but without it only the noise is left (slow
    // pulses through the hum filter droop and look like none, but keep their swing). A signal of the tape
    // crosses its centre often, or its block lies next to one that does (where a burst starts or ends
    // within a block); digital silence looks like a signal, as before (its blocks get no level all the
    // same).
    const std::vector<float> noise = quietestNoise(blocks, &Findings::signal, quantum);
    std::vector<uint8_t> looks = signalLooks(blocks, &Findings::signal, noise, 0.0f);
    const std::vector<uint8_t> withoutHum = signalLooks(
        blocks, &Findings::withoutHum, quietestNoise(blocks, &Findings::withoutHum, quantum), kNearReach);
    const std::vector<float> surround = slidingExtreme(swings, kSurroundBlocks, std::greater<float>());
    const auto crossesOften = [&](uint64_t b) { return b < n && blocks[b].crossings >= kLeastCrossings; };
    for (uint64_t b = 0; b < n; ++b) {
        const Findings& f = blocks[b];
        const bool silent = f.withoutHum.meanDistance < kDigitalSilence * quantum;
        const bool crosses = crossesOften(b) || (b > 0 && crossesOften(b - 1)) || crossesOften(b + 1);
        const bool keepsSwing = f.withoutHum.largestSwing >= kKeptSwingShare * f.signal.largestSwing;
        // A block far fainter than the loudest swing around holds the print-through of a neighbouring
        // layer of the tape, not a recording of its own.
        const bool faint = f.signal.largestSwing < kFaintestShare * surround[b];
        looks[b] = looks[b] && (withoutHum[b] || keepsSwing) && (silent || (crosses && !faint));
    }
    // Noise may look like a signal in one block now and then, a burst does in the blocks next to it too.
    // A run of such blocks of which none looks like a signal without its hum (only keeps its swing) is
    // a burst only when it is long: smooth noise gives short runs of them.
    std::vector<uint8_t> burst(n);
    for (uint64_t b = 0; b < n;) {
        uint64_t end = b;
        bool sure = false;
        while (end < n && looks[end]) {
            sure = sure || withoutHum[end] || blocks[end].withoutHum.meanDistance < kDigitalSilence * quantum;
            ++end;
        }
        const bool holds = end - b >= 2 && (sure || end - b >= kLongestDoubtfulRun);
        std::fill(burst.begin() + static_cast<std::ptrdiff_t>(b),
                  burst.begin() + static_cast<std::ptrdiff_t>(end), holds);
        b = end == b ? b + 1 : end;
    }
    const auto holdsSignal = [&](uint64_t b) { return burst[b] != 0; };
    // The block after a burst is its tail: the last pulses may share their block with a silence that
    // outweighs them. (The first pulses of a burst are its pilot, which has pulses to spare.)
    roles.assign(n, Role::Noise);
    for (uint64_t b = 0; b < n; ++b) {
        if (holdsSignal(b))
            roles[b] = b > 0 && roles[b - 1] != Role::Noise ? Role::Burst : Role::Head;
        else if (b > 0 && holdsSignal(b - 1))
            roles[b] = Role::Tail;
    }
    // The noise a dip must stand clear of is that of the blocks of noise alone: a signal's own blocks
    // (where it starts or ends, or sinks) are no measure of it.
    std::vector<float> quiet(n, std::numeric_limits<float>::max());
    for (uint64_t b = 0; b < n; ++b)
        if (roles[b] == Role::Noise && blocks[b].signal.meanDistance >= kDigitalSilence * quantum)
            quiet[b] = blocks[b].signal.meanDistance;
    const std::vector<float> noiseAlone = slidingExtreme(quiet, kQuietBlocks, std::less<float>());
    findDips(blocks, noiseAlone);
    noiseLevels.resize(n);
    for (uint64_t b = 0; b < n; ++b)
        noiseLevels[b] = noiseAlone[b] == std::numeric_limits<float>::max() ? 0.0f : noiseAlone[b];
}

void BurstMap::findDips(const std::vector<Findings>& blocks, const std::vector<float>& noise) {
    // A block of a burst at its usual level: the pulses of a burst spend their time near their levels,
    // as far from the centre as those of the blocks around.
    const uint64_t n = blocks.size();
    std::vector<float> means(n);
    for (uint64_t b = 0; b < n; ++b)
        means[b] = blocks[b].signal.meanDistance;
    const std::vector<float> usualMeans = slidingExtreme(means, kFloorBlocks, std::greater<float>());
    const auto inBurst = [&](uint64_t b) { return roles[b] == Role::Head || roles[b] == Role::Burst; };
    const auto usual = [&](uint64_t b) { return inBurst(b) && means[b] >= kDipShare * usualMeans[b]; };
    // Where the signal stands above the noise around, and above a small share of the swing floor (what
    // is left of a signal after it ended, in a silence that is nearly digital).
    const auto aboveNoise = [&](uint64_t b) {
        const bool silence = noise[b] == std::numeric_limits<float>::max();
        const float floorOfNoise = std::max(silence ? 0.0f : noise[b], kLeastNoiseShare * floors[b]);
        return blocks[b].signal.meanDistance >= kDipAboveNoise * floorOfNoise;
    };
    dipLevels.assign(n, 0.0f);
    for (uint64_t b = 1; b < n;) {
        if (usual(b) || !usual(b - 1)) {
            ++b;
            continue;
        }
        // The run of blocks below the usual level: inside the burst, or where the burst looked broken
        // but the signal stands above the noise.
        uint64_t end = b;
        bool allInBurst = true;
        while (end < n && end - b < kLongestDip && !usual(end) && aboveNoise(end)) {
            allInBurst = allInBurst && inBurst(end);
            ++end;
        }
        // A dip ends where the signal is back at its level, or (lasting two blocks at least) where the
        // burst ends: within it, or where the signal is gone after a burst that looked broken.
        const bool back = end < n && usual(end);
        const bool ended = end == n || (!inBurst(end) && !aboveNoise(end));
        const bool toTheEnd = end - b >= 2 && ended && (allInBurst || end < n);
        if (back || toTheEnd) {
            // The dip starts and ends within the blocks on either side: they share its level.
            float level = std::numeric_limits<float>::max();
            for (uint64_t d = b; d < end; ++d)
                level = std::min(level, blocks[d].signal.meanDistance);
            for (uint64_t d = b; d < end; ++d)
                roles[d] = Role::Burst;
            for (uint64_t d = b - 1; d < std::min(n, end + 1); ++d)
                if (d < end || back)
                    dipLevels[d] = level;
        }
        b = std::max(end, b + 1);
    }
}
