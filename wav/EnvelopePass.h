#pragma once

#include <cstdint>
#include <vector>

#include "wav/EnvelopeStream.h"
#include "wav/ParallelChunks.h"

// A run of the envelope stream as first computed, from a guessed state (a lane, what a chunk holds after
// its lanes, or a whole chunk): the states before its first outputs and the state after its last.
struct EnvelopeRun {
    uint64_t begin = 0;
    uint64_t end = 0;
    std::vector<Envelope::State> states;
    Envelope::State exit{};
};

// What a chunk of the envelope pass keeps from its run from a guess until it is settled: its samples
// as they were, from the one before it to the third after it, and its runs in order.
struct EnvelopeChunk {
    uint64_t begin = 0;
    std::vector<int8_t> originals;
    std::vector<EnvelopeRun> runs;
    // The states runEightLanes records, lane by lane.
    std::vector<Envelope::State> recorded;

    // The samples as they were, indexed as in the recording: valid from begin - 1 to the chunk's end + 2.
    const int8_t* kept() const { return originals.data() + 1 - begin; }
};

// The envelope filter in place over a recording cut into the chunks of a plan, with the same bytes as
// one stream from the first sample to the last: every chunk runs from a guessed state on several
// threads, then each is settled in order from the true state the chunk before ends in
// (ParallelChunks::settleInOrder).
class EnvelopePass {
public:
    // At least 3 samples.
    EnvelopePass(int8_t* samples, uint64_t count, const ChunkPlan& plan);

    void run();

private:
    // The samples of the neighbours next to a chunk's borders, as they were: kept before any chunk
    // writes, since the chunks beside it may be written before it reads them.
    struct Borders {
        int8_t before;
        int8_t after[3];
    };
    void keepBorders();
    void runFromGuess(uint64_t c, EnvelopeChunk& chunk) const;
    Envelope::State settle(const EnvelopeChunk& chunk, Envelope::State entry) const;
    // Runs the stream over a run of the chunk from `state`, recording the states before its first
    // outputs and the state after it.
    void runFrom(EnvelopeRun& run, Envelope::State state, const int8_t* kept) const;

    int8_t* s;
    uint64_t n;
    ChunkPlan plan;
    Envelope::Stream stream;
    uint64_t length;
    uint64_t chunkCount;
    std::vector<Borders> borders;
};
