#include "wav/PulseList.h"

namespace {

// The first index from `from` on whose sample reaches the level opposite to `current` (either level
// while `current` is none), or `count` when there is none.
uint64_t findLevelChange(const int8_t* samples, uint64_t from, uint64_t count, uint8_t current) {
    constexpr int8_t t = PulseLevel::threshold;
    uint64_t i = from;
    if (current == PulseLevel::high) {
        while (i < count && samples[i] > -t)
            ++i;
    } else if (current == PulseLevel::low) {
        while (i < count && samples[i] < t)
            ++i;
    } else {
        while (i < count && samples[i] > -t && samples[i] < t)
            ++i;
    }
    return i;
}

} // namespace

PulseList PulseList::detect(const int8_t* samples, uint64_t sampleCount) {
    PulseList list;
    if (sampleCount == 0)
        return list;
    uint8_t current = PulseLevel::of(samples[0]);
    uint64_t edge = 0;
    // The sample right after an edge cannot end the pulse, so each search starts two samples on.
    for (uint64_t i = findLevelChange(samples, 2, sampleCount, current); i < sampleCount;
         i = findLevelChange(samples, edge + 2, sampleCount, current)) {
        list.starts.push_back(static_cast<uint32_t>(edge));
        list.lengths.push_back(static_cast<uint32_t>(i - edge));
        edge = i;
        current = PulseLevel::of(samples[i]);
    }
    return list;
}
