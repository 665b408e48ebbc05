#include "wav/PulseList.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// The edges a chunk found, as lengths from one edge to the next in 16 bits (a longer one as an escape
// and two halves), so that a chunk holds about two bytes per pulse until the list is built.
class EdgeRun {
public:
    void add(uint64_t edge) {
        if (count++ == 0) {
            first = edge;
        } else {
            const uint64_t gap = edge - last;
            if (gap < kEscape) {
                gaps.push_back(static_cast<uint16_t>(gap));
            } else {
                gaps.push_back(kEscape);
                gaps.push_back(static_cast<uint16_t>(gap >> 16));
                gaps.push_back(static_cast<uint16_t>(gap & 0xFFFF));
            }
        }
        last = edge;
    }
    void close() { gaps.shrink_to_fit(); }
    void release() {
        gaps.clear();
        gaps.shrink_to_fit();
    }
    uint64_t size() const { return count; }

    // Reads the edges back in order.
    class Reader {
    public:
        explicit Reader(const EdgeRun& run) : run(run) {}
        bool more() const { return read < run.count; }
        uint64_t next() {
            if (read++ == 0)
                return edge = run.first;
            uint64_t gap = run.gaps[at++];
            if (gap == kEscape) {
                gap = uint64_t{run.gaps[at]} << 16 | run.gaps[at + 1];
                at += 2;
            }
            return edge += gap;
        }

    private:
        const EdgeRun& run;
        uint64_t read = 0;
        size_t at = 0;
        uint64_t edge = 0;
    };

private:
    static constexpr uint16_t kEscape = 0xFFFF;
    std::vector<uint16_t> gaps;
    uint64_t count = 0;
    uint64_t first = 0;
    uint64_t last = 0;
};

// A chunk of the detection: the edges found from its own start state, the state at its end, and, once
// the true start state is known, the true edges up to the first edge both runs share.
struct DetectionChunk {
    EdgeRun found;
    Trigger exit{};
    std::vector<uint32_t> corrected;
    uint64_t skipped = 0;

    uint64_t edgeCount() const { return corrected.size() + found.size() - skipped; }

    // Every edge of the chunk in order.
    template <class Use> void forEachEdge(const Use& use) const {
        for (uint32_t edge : corrected)
            use(edge);
        EdgeRun::Reader reader(found);
        for (uint64_t k = 0; reader.more(); ++k) {
            const uint64_t edge = reader.next();
            if (k >= skipped)
                use(edge);
        }
    }
};

// Carries the true state `carried` into chunk [begin, end): runs the trigger from it until it records an
// edge that the chunk's own run recorded too (from there on both runs are the same), and keeps the true
// edges before it. Returns the true state at the end of the chunk.
Trigger settleChunk(DetectionChunk& chunk, const int8_t* samples, uint64_t begin, uint64_t end,
                    Trigger carried) {
    if (chunk.found.size() == 0 && chunk.exit.level == Trigger::unknown) {
        // No sample of the chunk reaches a level: nothing happens in it whatever the state.
        return carried;
    }
    EdgeRun::Reader reader(chunk.found);
    uint64_t own = reader.more() ? reader.next() : end;
    uint64_t ownIndex = 0;
    for (uint64_t edge = carried.nextEdge(samples, begin, end); edge < end;
         edge = carried.nextEdge(samples, edge, end)) {
        while (own < edge && reader.more()) {
            own = reader.next();
            ++ownIndex;
        }
        if (own == edge) {
            chunk.skipped = ownIndex;
            return chunk.exit;
        }
        chunk.corrected.push_back(static_cast<uint32_t>(edge));
    }
    chunk.skipped = chunk.found.size();
    return carried;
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
    std::vector<DetectionChunk> chunks(chunkCount);
    const Trigger start{PulseLevel::of(samples[0]), 0};

    // Every chunk from its own start state, in parallel: the first from the true one.
    ParallelChunks::forEach(plan, sampleCount, 1, [&](uint64_t c, uint64_t begin, uint64_t end) {
        DetectionChunk& chunk = chunks[c];
        Trigger trigger = c == 0 ? start : Trigger{Trigger::unknown, Trigger::noRecentEdge};
        for (uint64_t edge = trigger.nextEdge(samples, begin, end); edge < end;
             edge = trigger.nextEdge(samples, edge, end))
            chunk.found.add(edge);
        chunk.found.close();
        chunk.exit = trigger;
    });

    // The true state carried from chunk to chunk, and where each chunk's edges go in the list. Edge k
    // ends pulse k, which starts at the edge before it (the first at sample 0).
    std::vector<uint64_t> firstIndex(chunkCount);
    std::vector<uint64_t> edgeBefore(chunkCount);
    Trigger carried = chunks[0].exit;
    uint64_t total = 0;
    uint64_t lastEdge = 0;
    for (uint64_t c = 0; c < chunkCount; ++c) {
        if (c > 0)
            carried =
                settleChunk(chunks[c], samples, c * length, std::min(sampleCount, (c + 1) * length), carried);
        firstIndex[c] = total;
        edgeBefore[c] = lastEdge;
        total += chunks[c].edgeCount();
        if (chunks[c].edgeCount() > 0)
            lastEdge = static_cast<uint64_t>(carried.lastEdge);
    }

    // The lengths first, releasing each chunk's edges as they are used, then the starts from the lengths:
    // the list is never held twice.
    sizeForFilling(list.lengths, total);
    ParallelChunks::forEachChunk(plan, chunkCount, [&](uint64_t c) {
        uint64_t k = firstIndex[c];
        uint64_t before = edgeBefore[c];
        chunks[c].forEachEdge([&](uint64_t edge) {
            list.lengths[k++] = static_cast<uint32_t>(edge - before);
            before = edge;
        });
        chunks[c].found.release();
    });
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    sizeForFilling(list.starts, total);
    ParallelChunks::forEachChunk(plan, chunkCount, [&](uint64_t c) {
        uint64_t start = edgeBefore[c];
        const uint64_t end = firstIndex[c] + chunks[c].edgeCount();
        for (uint64_t k = firstIndex[c]; k < end; ++k) {
            list.starts[k] = static_cast<uint32_t>(start);
            start += list.lengths[k];
        }
    });
    return list;
}
