#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// How a pass over a long recording is shared among threads: the samples are cut into consecutive
// chunks, which the threads take in turn. The results never depend on the plan; only the time does.
struct ChunkPlan {
    // Threads of a pass: 0 takes one per hardware thread, 1 does the whole pass on the calling thread.
    unsigned threads = 0;
    // Samples per chunk before alignment: 0 takes the default. Small values place chunk borders densely,
    // for tests.
    uint64_t chunkSamples = 0;

    unsigned threadCount() const;
    // The chunk length of a pass whose chunks must hold whole multiples of `alignment` samples.
    uint64_t chunkLength(uint64_t alignment) const;
    // Number of chunks of that length in `count` samples (the last one may be shorter).
    uint64_t chunkCount(uint64_t count, uint64_t alignment) const;
};

namespace ParallelChunks {

// Calls work(chunk) once for every chunk from 0 to chunkCount - 1, on up to threadCount() threads, the
// calling one included; all calls have returned when this returns. An exception thrown by a call, on
// any thread, stops the handing out of chunks and is thrown again here once every thread has stopped.
void forEachChunk(const ChunkPlan& plan, uint64_t chunkCount,
                  const std::function<void(uint64_t chunk)>& work);

// Calls work(chunk, begin, end) once for every chunk of the samples [0, count), chunk k covering
// [k * length, min((k + 1) * length, count)) with the plan's chunk length for `alignment`. Runs as
// forEachChunk.
void forEach(const ChunkPlan& plan, uint64_t count, uint64_t alignment,
             const std::function<void(uint64_t chunk, uint64_t begin, uint64_t end)>& work);

// For passes whose state runs from chunk to chunk. Calls work(chunk, slot) for chunks 0 to chunkCount - 1
// on several threads and commit(chunk, slot) for each chunk in increasing order, one commit at a time,
// each after that chunk's work and after the commit of the chunk before it. A chunk's work starts only
// when it is fewer than slotCount(plan) chunks ahead of the last commit; its slot (chunk modulo
// slotCount) is then held by no other chunk until its commit returns, so per-slot scratch memory stays
// bounded whatever the length of the recording. An exception thrown by a work or a commit ends the
// claiming and the committing, and is thrown again here once every thread has stopped.
void inOrder(const ChunkPlan& plan, uint64_t chunkCount,
             const std::function<void(uint64_t chunk, unsigned slot)>& work,
             const std::function<void(uint64_t chunk, unsigned slot)>& commit);
unsigned slotCount(const ChunkPlan& plan);

// A pass whose state runs from chunk to chunk, sped up by guessing. guess(chunk, scratch) runs a chunk
// from a state guessed from the samples around its start, on several threads, and keeps in `scratch`
// what the chunk needs until it is settled. settle(chunk, scratch, entry) is then called for one chunk
// after the other in increasing order, with the true state before the chunk (`start` for the first,
// else what settle returned for the chunk before): it runs the chunk again from that state until it
// meets the guessed run (from there on both are the same computation on the same samples, so what the
// guess found stands) and returns the true state after the chunk. The scratches, one per slot of
// inOrder, are default-constructed once and reused. Returns the state after the last chunk.
template <class Scratch, class State, class Guess, class Settle>
State settleInOrder(const ChunkPlan& plan, uint64_t chunkCount, State start, const Guess& guess,
                    const Settle& settle) {
    std::vector<Scratch> scratch(slotCount(plan));
    State carried = std::move(start);
    inOrder(
        plan, chunkCount, [&](uint64_t chunk, unsigned slot) { guess(chunk, scratch[slot]); },
        [&](uint64_t chunk, unsigned slot) {
            carried = settle(chunk, std::as_const(scratch[slot]), std::as_const(carried));
        });
    return carried;
}

} // namespace ParallelChunks
