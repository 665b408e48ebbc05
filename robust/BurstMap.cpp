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
// Blocks whose mean distance is below this (in steps of the 8-bit samples) are digital silence, which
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

BurstMap::BurstMap(const std::vector<Findings>& blocks) {
    const uint64_t n = blocks.size();
    std::vector<float> swings(n), quiet(n);
    for (uint64_t b = 0; b < n; ++b) {
        swings[b] = blocks[b].largestSwing;
        quiet[b] = blocks[b].meanDistance < kDigitalSilence ? std::numeric_limits<float>::max()
                                                            : blocks[b].meanDistance;
    }
    floors = slidingExtreme(swings, kFloorBlocks, std::greater<float>());
    const std::vector<float> surround = slidingExtreme(swings, kSurroundBlocks, std::greater<float>());
    const std::vector<float> noise = slidingExtreme(quiet, kQuietBlocks, std::less<float>());

    std::vector<uint8_t> looks(n);
    for (uint64_t b = 0; b < n; ++b) {
        const float noiseReach =
            noise[b] == std::numeric_limits<float>::max() ? 0.0f : kQuietFactor * noise[b];
        looks[b] = blocks[b].nearLevels ||
                   blocks[b].largestDistance >= std::max(kSurroundShare * surround[b], noiseReach);
    }
    // Noise may look like a signal in one block now and then, a burst does in the blocks next to it too.
    const auto holdsSignal = [&](uint64_t b) {
        return looks[b] && ((b > 0 && looks[b - 1]) || (b + 1 < n && looks[b + 1]));
    };
    // The block after a burst is its tail: the last pulses may share their block with a silence that
    // outweighs them. (The first pulses of a burst are its pilot, which has pulses to spare.)
    roles.assign(n, Role::Noise);
    for (uint64_t b = 0; b < n; ++b) {
        if (holdsSignal(b))
            roles[b] = b > 0 && roles[b - 1] != Role::Noise ? Role::Burst : Role::Head;
        else if (b > 0 && holdsSignal(b - 1))
            roles[b] = Role::Tail;
    }
}
