#include "wav/PulseList.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wav/LargeArray.h"

namespace {

#if defined(__SSE2__)
// The first of the 16 samples from p at the level sought, or 16: a sample reaches the low level at
// -threshold or below, the high one at +threshold or above.
inline unsigned firstAtLevel(const int8_t* p, uint8_t current) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(1 - PulseLevel::threshold)));
    const __m128i high = _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(PulseLevel::threshold - 1)));
    const __m128i wanted = current == PulseLevel::high  ? low
                           : current == PulseLevel::low ? high
                                                        : _mm_or_si128(low, high);
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(wanted));
    return bits == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(bits));
}
#endif

// The first index from `from` on whose sample reaches the level opposite to `current` (either level
// while `current` is none), or `count` when there is none.
uint64_t findLevelChange(const int8_t* samples, uint64_t from, uint64_t count, uint8_t current) {
    constexpr int8_t t = PulseLevel::threshold;
    uint64_t i = from;
#if defined(__SSE2__)
    // Sixteen samples at a time while they are all inside the recording.
    for (; i + 16 <= count; i += 16) {
        const unsigned found = firstAtLevel(samples + i, current);
        if (found < 16)
            return i + found;
    }
#endif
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
    return std::min(i, count);
}

// The trigger between two samples: the current level and the last edge. A chunk that does not know the
// state it starts in begins with the level unknown: its first sample at a level sets the level without
// an edge, and the edge before it is taken as too far back to matter.
struct Trigger {
    static constexpr uint8_t unknown = 255;
    static constexpr int64_t noRecentEdge = -2;

    uint8_t level;
    int64_t lastEdge;

    // The next edge before `end`, moving the trigger past it; `end` when there is none, the trigger
    // then standing at `end`.
    uint64_t nextEdge(const int8_t* samples, uint64_t from, uint64_t end) {
        // The sample right after an edge cannot end the pulse, so each search starts two samples on.
        uint64_t i = std::max<int64_t>(static_cast<int64_t>(from), lastEdge + 2);
        if (level == unknown) {
            i = findLevelChange(samples, i, end, PulseLevel::none);
            if (i >= end)
                return end;
            level = PulseLevel::of(samples[i]);
            ++i;
        }
        i = findLevelChange(samples, i, end, level);
        if (i < end) {
            lastEdge = static_cast<int64_t>(i);
            level = PulseLevel::of(samples[i]);
        }
        return i;
    }
};

// What the trigger finds in a chunk: the number of edges and its state at the chunk's end.
struct ChunkEdges {
    uint64_t count = 0;
    Trigger exit{};
};

// Runs the trigger over [begin, end) from `trigger`, calling use(edge) for every edge in order.
template <class Use>
Trigger forEachEdge(const int8_t* samples, uint64_t begin, uint64_t end, Trigger trigger, const Use& use) {
    for (uint64_t edge = trigger.nextEdge(samples, begin, end); edge < end;
         edge = trigger.nextEdge(samples, edge, end))
        use(edge);
    return trigger;
}

constexpr Trigger unknownStart{Trigger::unknown, Trigger::noRecentEdge};

// The edges of chunk [begin, end) when `carried` is the true state at its start, given what the chunk's
// own run from the unknown state found. The trigger runs from `carried`, beside the chunk's own run
// again, until both record the same edge: from there on the two runs are the same, so the rest of the
// count and the state at the end are the own run's.
ChunkEdges settleChunk(const ChunkEdges& own, const int8_t* samples, uint64_t begin, uint64_t end,
                       Trigger carried) {
    if (own.count == 0 && own.exit.level == Trigger::unknown) {
        // No sample of the chunk reaches a level: nothing happens in it whatever the state.
        return {0, carried};
    }
    Trigger ownRun = unknownStart;
    uint64_t ownEdge = ownRun.nextEdge(samples, begin, end);
    uint64_t ownIndex = 0;
    uint64_t count = 0;
    for (uint64_t edge = carried.nextEdge(samples, begin, end); edge < end;
         edge = carried.nextEdge(samples, edge, end)) {
        while (ownEdge < edge) {
            ownEdge = ownRun.nextEdge(samples, ownEdge, end);
            ++ownIndex;
        }
        if (ownEdge == edge)
            return {count + own.count - ownIndex, own.exit};
        ++count;
    }
    return {count, carried};
}

// Sizes an array of the list, which is then written in full: its memory on huge pages where the system
// has them, since clearing it takes far longer in small ones.
void sizeForFilling(std::vector<uint32_t>& array, uint64_t count) {
    array.reserve(count);
    LargeMemory::preferHugePages(array.data(), count * sizeof(uint32_t));
    array.resize(count);
}

} // namespace

PulseList PulseList::detect(const int8_t* samples, uint64_t sampleCount, const ChunkPlan& plan) {
    PulseList list;
    if (sampleCount == 0)
        return list;
    const uint64_t length = plan.chunkLength(1);
    const uint64_t chunkCount = plan.chunkCount(sampleCount, 1);
    const auto chunkEnd = [&](uint64_t c) { return std::min(sampleCount, (c + 1) * length); };

    // Every chunk counted from the unknown state, in parallel, then settled in order from the true
    // state, carried from chunk to chunk: that gives where each chunk's pulses go in the list. Nothing
    // is kept of the edges but their number, so the detection needs no memory in proportion to the
    // pulses beside the list itself.
    std::vector<Trigger> entry(chunkCount);
    std::vector<uint64_t> firstIndex(chunkCount);
    uint64_t total = 0;
    ParallelChunks::settleInOrder<ChunkEdges>(
        plan, chunkCount, Trigger{PulseLevel::of(samples[0]), 0},
        [&](uint64_t c, ChunkEdges& own) {
            own.count = 0;
            own.exit =
                forEachEdge(samples, c * length, chunkEnd(c), unknownStart, [&](uint64_t) { ++own.count; });
        },
        [&](uint64_t c, const ChunkEdges& own, const Trigger& carried) {
            entry[c] = carried;
            firstIndex[c] = total;
            const ChunkEdges settled = settleChunk(own, samples, c * length, chunkEnd(c), carried);
            total += settled.count;
            return settled.exit;
        });

    // Every chunk again, in parallel, now from its true state: edge k ends pulse k, which starts at the
    // edge before it (the first at sample 0).
    sizeForFilling(list.lengths, total);
    list.keptStarts.resize((total + PulseStarts::kPulsesPerStart - 1) / PulseStarts::kPulsesPerStart);
    ParallelChunks::forEach(plan, sampleCount, 1, [&](uint64_t c, uint64_t begin, uint64_t end) {
        uint64_t k = firstIndex[c];
        uint64_t pulseStart = static_cast<uint64_t>(entry[c].lastEdge);
        forEachEdge(samples, begin, end, entry[c], [&](uint64_t edge) {
            if (k % PulseStarts::kPulsesPerStart == 0)
                list.keptStarts[k / PulseStarts::kPulsesPerStart] = static_cast<uint32_t>(pulseStart);
            list.lengths[k++] = static_cast<uint32_t>(edge - pulseStart);
            pulseStart = edge;
        });
    });
    return list;
}
