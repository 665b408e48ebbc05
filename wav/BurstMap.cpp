#include "wav/BurstMap.h"

#include <algorithm>
#include <deque>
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

// The largest (or, with std::greater, the smallest) value within `reach` entries on either side of
// every entry: a window sliding one entry at a time over a queue of the entries that can still be the
// extreme one, in order of their values.
template <typename Beats>
std::vector<float> slidingExtreme(const std::vector<float>& values, uint64_t reach, Beats beats) {
    const uint64_t n = values.size();
    std::vector<float> extreme(n);
    std::deque<uint64_t> candidates;
    uint64_t added = 0;
    for (uint64_t b = 0; b < n; ++b) {
        for (; added < n && added <= b + reach; ++added) {
            while (!candidates.empty() && !beats(values[candidates.back()], values[added]))
                candidates.pop_back();
            candidates.push_back(added);
        }
        while (candidates.front() + reach < b)
            candidates.pop_front();
        extreme[b] = values[candidates.front()];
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
