#include "wav/EnvelopePass.h"

#include <algorithm>
#include <cstring>

namespace {

// States recorded at the start of each run of the envelope pass: where the state carried from the run
// before meets one of them, the rest of the run is already right.
constexpr uint64_t kRecordedStates = 256;

// Lanes side by side in a chunk (runEightLanes).
constexpr unsigned kLanes = 8;

} // namespace

EnvelopePass::EnvelopePass(int8_t* samples, uint64_t count, const ChunkPlan& plan)
    : s(samples), n(count), plan(plan), stream(count), length(plan.chunkLength(1)),
      chunkCount(plan.chunkCount(count, 1)) {
    keepBorders();
}

void EnvelopePass::keepBorders() {
    borders.resize(chunkCount);
    for (uint64_t c = 0; c < chunkCount; ++c) {
        const uint64_t begin = c * length;
        const uint64_t end = std::min(n, begin + length);
        borders[c].before = begin > 0 ? s[begin - 1] : 0;
        for (uint64_t k = 0; k < 3; ++k)
            borders[c].after[k] = end + k < n ? s[end + k] : 0;
    }
}

void EnvelopePass::run() {
    const int8_t* before = s;
    const auto original = [before](uint64_t i) -> int { return before[i]; };
    // Read before any chunk writes.
    const Envelope::State start = stream.initialState(original);
    ParallelChunks::settleInOrder<EnvelopeChunk>(
        plan, chunkCount, start, [this](uint64_t c, EnvelopeChunk& chunk) { runFromGuess(c, chunk); },
        [this](uint64_t, const EnvelopeChunk& chunk, const Envelope::State& entry) {
            return settle(chunk, entry);
        });
}

void EnvelopePass::runFrom(EnvelopeRun& run, Envelope::State state, const int8_t* kept) const {
    const auto original = [kept](uint64_t i) -> int { return kept[i]; };
    run.states.resize(std::min(kRecordedStates, run.end - run.begin));
    for (uint64_t j = run.begin; j < run.end; ++j) {
        if (j - run.begin < kRecordedStates)
            run.states[j - run.begin] = state;
        s[j] = stream.step(state, j, original);
    }
    run.exit = state;
}

// A chunk is cut into runs, eight side by side and what is left, or one run at the two ends of the
// recording. A run starts from a guessed state (the very first from the true one) and writes its
// outputs, and the chunk keeps its samples as they were.
void EnvelopePass::runFromGuess(uint64_t c, EnvelopeChunk& chunk) const {
    const uint64_t begin = c * length;
    const uint64_t end = std::min(n, begin + length);
    chunk.begin = begin;
    chunk.originals.resize(end - begin + 4);
    chunk.originals[0] = borders[c].before;
    std::memcpy(chunk.originals.data() + 1, s + begin, end - begin);
    std::memcpy(chunk.originals.data() + 1 + (end - begin), borders[c].after, 3);
    const int8_t* kept = chunk.kept();
    const auto original = [kept](uint64_t i) -> int { return kept[i]; };

    // Eight runs of a multiple of 8 outputs each, away from the first output and the last three.
    const uint64_t laneSteps = (end - begin) / kLanes / 8 * 8;
    if (begin == 0 || end + 3 > n || laneSteps == 0) {
        chunk.runs.resize(1);
        chunk.runs[0].begin = begin;
        chunk.runs[0].end = end;
        runFrom(chunk.runs[0],
                begin == 0 ? stream.initialState(original) : stream.guessedState(original, begin), kept);
        return;
    }
    chunk.runs.resize(kLanes + 1);
    Envelope::State state[kLanes];
    const int8_t* in[kLanes];
    int8_t* out[kLanes];
    for (unsigned l = 0; l < kLanes; ++l) {
        EnvelopeRun& run = chunk.runs[l];
        run.begin = begin + l * laneSteps;
        run.end = run.begin + laneSteps;
        state[l] = stream.guessedState(original, run.begin);
        in[l] = kept + run.begin + 3;
        out[l] = s + run.begin;
    }
    const uint64_t recordSteps = std::min(kRecordedStates, laneSteps);
    chunk.recorded.resize(kLanes * recordSteps);
    Envelope::runEightLanes(state, in, out, laneSteps, chunk.recorded.data(), recordSteps);
    for (unsigned l = 0; l < kLanes; ++l) {
        EnvelopeRun& run = chunk.runs[l];
        run.states.resize(recordSteps);
        for (uint64_t t = 0; t < recordSteps; ++t)
            run.states[t] = chunk.recorded[kLanes * t + l];
        run.exit = state[l];
    }
    EnvelopeRun& rest = chunk.runs[kLanes];
    rest.begin = begin + kLanes * laneSteps;
    rest.end = end;
    if (rest.begin < rest.end)
        runFrom(rest, stream.guessedState(original, rest.begin), kept);
}

// Each run in turn takes the true state carried from the run before and redoes its outputs until that
// state meets the state the run had at the same sample; from there on the run computed what one pass
// would. If they never meet, the whole run is redone.
Envelope::State EnvelopePass::settle(const EnvelopeChunk& chunk, Envelope::State entry) const {
    const int8_t* kept = chunk.kept();
    const auto original = [kept](uint64_t i) -> int { return kept[i]; };
    Envelope::State carried = entry;
    for (const EnvelopeRun& run : chunk.runs) {
        if (run.begin == run.end)
            continue;
        if (carried == run.states[0]) {
            carried = run.exit;
            continue;
        }
        Envelope::State state = carried;
        uint64_t j = run.begin;
        for (; j < run.end; ++j) {
            if (j - run.begin < run.states.size() && state == run.states[j - run.begin])
                break;
            const Envelope::State before = state;
            s[j] = stream.step(state, j, original);
            // A step that left the state as it was repeats for as long as the sample it reads does: a
            // long flat span, such as a silence off the zero line, where the state carried in and
            // the one the run had may never meet, is filled at once.
            if (state == before && j + 1 - run.begin >= run.states.size()) {
                uint64_t same = j + 1;
                while (same < run.end && same + 3 < n && original(same + 3) == original(j + 3))
                    ++same;
                std::memset(s + j + 1, static_cast<uint8_t>(s[j]), same - (j + 1));
                j = same - 1;
            }
        }
        carried = j < run.end ? run.exit : state;
    }
    return carried;
}
