// The dynamic programme runs over segment ends t. F_j(t) is the best score of the samples [0, t) whose
// last segment, of state j, ends at t; M_j(u) = max over the predecessors i of F_i(u) - cost(i, j) is
// the best score with which a segment of state j can start at u (0 at u = 0, any state may start).
//
// For a state with a length range [lo, hi] and level s, with prefix sums E of the evidence and C of the
// level cost,
//     F_j(t) = s·E(t) - |s|·C(t) - penalty + max over u in [t-hi, t-lo] of (M_j(u) - s·E(u) + |s|·C(u)),
// a maximum over a window that slides by one sample per step: a monotone queue gives it, and the start
// of the best segment, in constant time per state and sample whatever the width of the range. A state
// without an upper length either extends the segment that ended at t-1 or starts one of its shortest
// length.
//
// Each step stores one code per state: how the segment ending there was formed (its length, or
// "extended") and which predecessor a segment starting there comes from. Reading the codes back from
// any state at any step gives the best path that ends there.
//
// Every path that can still win at step t leaves from one of a few nodes: a segment end at t, or the
// start node of a segment that is still open (it began less than the longest segment length ago). When
// the paths back from all of these meet in one node, the best path up to that node is settled: its
// levels are written and the codes before it are dropped.
#include "decode/SegmentViterbi.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <set>
#include <utility>

namespace {

constexpr double kUnreachable = -std::numeric_limits<double>::infinity();

// Codes are held in chunks of this many steps, so that the settled ones can be dropped.
constexpr uint32_t kChunkShift = 14;
constexpr uint64_t kChunkSteps = uint64_t{1} << kChunkShift;
// How far back the paths are followed at most.
constexpr uint64_t kSettleDepth = uint64_t{1} << 22;

// The candidate starts u for the window maximum of one bounded state, best first; a later candidate
// that is better removes the ones before it, so on equal scores the longer segment wins.
class MonotoneQueue {
public:
    explicit MonotoneQueue(uint32_t capacity)
        : mask(std::bit_ceil<uint64_t>(capacity + 1) - 1), starts(new uint64_t[mask + 1]),
          scores(new double[mask + 1]) {}

    void push(uint64_t start, double score) {
        while (head != tail && scores[(tail - 1) & mask] < score)
            --tail;
        starts[tail & mask] = start;
        scores[tail & mask] = score;
        ++tail;
    }
    void dropBefore(uint64_t oldest) {
        while (head != tail && starts[head & mask] < oldest)
            ++head;
    }
    bool empty() const { return head == tail; }
    uint64_t bestStart() const { return starts[head & mask]; }
    double bestScore() const { return scores[head & mask]; }

private:
    uint64_t mask;
    std::unique_ptr<uint64_t[]> starts;
    std::unique_ptr<double[]> scores;
    uint64_t head = 0;
    uint64_t tail = 0;
};

// The grammar flattened for the inner loop.
struct StateTable {
    struct Entry {
        double level;
        double absLevel;
        double penalty;
        uint32_t minSamples;
        uint32_t maxSamples;
        bool bounded;
        uint32_t firstPredecessor;
        uint32_t predecessorCount;
        uint32_t radix; // the predecessor part of a code
    };
    std::vector<Entry> entries;
    std::vector<uint16_t> predecessorState;
    std::vector<double> predecessorCost;
    // The longest a segment can be open, in samples: the longest bounded length or shortest unbounded one.
    uint32_t span = 1;
    uint64_t largestCode = 0;

    explicit StateTable(const DecoderGrammar& grammar) {
        for (const DecoderGrammar::State& s : grammar.states()) {
            Entry e{};
            e.level = s.level;
            e.absLevel = s.level == 0 ? 0.0 : 1.0;
            e.penalty = s.penalty;
            e.minSamples = std::max<uint32_t>(1, s.minSamples);
            e.maxSamples = s.maxSamples;
            e.bounded = s.bounded();
            e.firstPredecessor = static_cast<uint32_t>(predecessorState.size());
            e.predecessorCount = static_cast<uint32_t>(s.predecessors.size());
            e.radix = std::max<uint32_t>(1, e.predecessorCount);
            for (const DecoderGrammar::Predecessor& p : s.predecessors) {
                predecessorState.push_back(p.state);
                predecessorCost.push_back(p.cost);
            }
            entries.push_back(e);
            span = std::max(span, e.bounded ? e.maxSamples : e.minSamples);
            const uint64_t formations = e.bounded ? e.maxSamples - e.minSamples + 1 : 2;
            largestCode = std::max<uint64_t>(largestCode, formations * e.radix - 1);
        }
    }
};

} // namespace

class SegmentViterbi::Engine {
public:
    virtual ~Engine() = default;
    virtual void add(std::span<const float> evidence) = 0;
    virtual void finish() = 0;
    virtual uint64_t peakBytes() const = 0;
};

namespace {

template <typename Code> class EngineOf final : public SegmentViterbi::Engine {
public:
    EngineOf(StateTable table, std::vector<float> blockCost, uint32_t blockSamples, std::span<int8_t> levels,
             uint64_t settleInterval)
        : settleInterval(std::max<uint64_t>(1, settleInterval)), table(std::move(table)),
          stateCount(this->table.entries.size()), blockCost(std::move(blockCost)),
          blockSamples(std::max<uint32_t>(1, blockSamples)), levels(levels),
          ringMask(std::bit_ceil<uint64_t>(std::min<uint64_t>(this->table.span, levels.size()) + 1) - 1),
          startScore((ringMask + 1) * stateCount, kUnreachable), evidenceSum(ringMask + 1, 0.0),
          costSum(ringMask + 1, 0.0), endScore(stateCount, kUnreachable),
          previousEndScore(stateCount, kUnreachable), formation(stateCount, 0) {
        // No segment is longer than the burst, so neither the ring of starts nor a window of candidate
        // starts needs to reach further back than its first sample, however long the grammar's longest
        // segment (at a sample rate of gigahertz, a header that lies, it would fill gigabytes).
        queues.reserve(stateCount);
        for (const StateTable::Entry& e : this->table.entries)
            queues.emplace_back(e.bounded ? static_cast<uint32_t>(std::min<uint64_t>(
                                                e.maxSamples - e.minSamples + 1, levels.size() + 1))
                                          : 1);
        // Any state may start the first segment.
        for (size_t j = 0; j < stateCount; ++j)
            startScore[j] = 0.0;
        if (this->blockCost.empty())
            this->blockCost.push_back(0.0f);
    }

    void add(std::span<const float> evidence) override {
        for (float x : evidence) {
            step(x);
            if (--untilSettle == 0) {
                untilSettle = settleInterval;
                if (t - settledTime >= 2 * settleInterval && t >= table.span)
                    settle();
            }
        }
    }

    void finish() override {
        if (t == 0 || stateCount == 0)
            return;
        // previousEndScore holds F(t) after the last step.
        size_t best = 0;
        for (size_t j = 1; j < stateCount; ++j)
            if (previousEndScore[j] > previousEndScore[best])
                best = j;
        if (previousEndScore[best] == kUnreachable)
            return;
        traceBack({t, static_cast<uint16_t>(best)});
    }

    uint64_t peakBytes() const override { return peakChunks * kChunkSteps * stateCount * sizeof(Code); }

private:
    using Node = std::pair<uint64_t, uint16_t>; // a segment of a state ending at a step

    void step(double x) {
        ++t;
        const double cost = blockCost[block];
        if (++inBlock == blockSamples) {
            inBlock = 0;
            if (block + 1 < blockCost.size())
                ++block;
        }
        e += x;
        c += cost;
        evidenceSum[t & ringMask] = e;
        costSum[t & ringMask] = c;

        // Plain pointers in the loops: this runs for every state of every sample.
        const StateTable::Entry* entries = table.entries.data();
        MonotoneQueue* queue = queues.data();
        const double* sums = evidenceSum.data();
        const double* costs = costSum.data();
        double* ends = endScore.data();
        const double* previousEnds = previousEndScore.data();
        uint32_t* formed = formation.data();
        const double* starts = startScore.data();
        for (size_t j = 0; j < stateCount; ++j) {
            const StateTable::Entry& s = entries[j];
            if (s.bounded) {
                if (t >= s.minSamples) {
                    const uint64_t u = t - s.minSamples;
                    const double m = starts[(u & ringMask) * stateCount + j];
                    if (m != kUnreachable)
                        queue[j].push(u, m - s.level * sums[u & ringMask] + s.absLevel * costs[u & ringMask]);
                }
                if (t > s.maxSamples)
                    queue[j].dropBefore(t - s.maxSamples);
                if (queue[j].empty()) {
                    ends[j] = kUnreachable;
                    formed[j] = 0;
                } else {
                    ends[j] = s.level * e - s.absLevel * c - s.penalty + queue[j].bestScore();
                    formed[j] = static_cast<uint32_t>(t - queue[j].bestStart() - s.minSamples);
                }
            } else {
                const double extended = previousEnds[j] + s.level * x - s.absLevel * cost;
                double started = kUnreachable;
                if (t >= s.minSamples) {
                    const uint64_t u = t - s.minSamples;
                    started = starts[(u & ringMask) * stateCount + j] + s.level * (e - sums[u & ringMask]) -
                              s.absLevel * (c - costs[u & ringMask]) - s.penalty;
                }
                // On equal scores the segment goes on.
                if (started > extended) {
                    ends[j] = started;
                    formed[j] = 1;
                } else {
                    ends[j] = extended;
                    formed[j] = 0;
                }
            }
        }

        Code* row = codeRow(t);
        double* start = &startScore[(t & ringMask) * stateCount];
        const uint16_t* fromState = table.predecessorState.data();
        const double* fromCost = table.predecessorCost.data();
        for (size_t j = 0; j < stateCount; ++j) {
            const StateTable::Entry& s = entries[j];
            double best = kUnreachable;
            uint32_t from = 0;
            for (uint32_t p = 0; p < s.predecessorCount; ++p) {
                const double score =
                    ends[fromState[s.firstPredecessor + p]] - fromCost[s.firstPredecessor + p];
                if (score > best) {
                    best = score;
                    from = p;
                }
            }
            start[j] = best;
            row[j] = static_cast<Code>(formed[j] * s.radix + from);
        }
        std::swap(endScore, previousEndScore);
    }

    Code* codeRow(uint64_t step) {
        const uint64_t chunk = (step >> kChunkShift) - firstChunk;
        while (chunks.size() <= chunk)
            chunks.push_back(std::make_unique<Code[]>(kChunkSteps * stateCount));
        peakChunks = std::max<uint64_t>(peakChunks, chunks.size());
        return chunks[chunk].get() + (step & (kChunkSteps - 1)) * stateCount;
    }
    Code code(uint64_t step, size_t state) const {
        return chunks[(step >> kChunkShift) - firstChunk][(step & (kChunkSteps - 1)) * stateCount + state];
    }

    // The node before `node` on its path; a node at or before the settled step stands for the settled node.
    Node previous(const Node& node) const {
        const StateTable::Entry& s = table.entries[node.second];
        const uint32_t how = code(node.first, node.second) / s.radix;
        if (!s.bounded && how == 0)
            return {node.first - 1, node.second};
        const uint64_t u = node.first - (s.bounded ? s.minSamples + how : s.minSamples);
        if (u <= settledTime)
            return {settledTime, settledState};
        return {u, startPredecessor(u, node.second)};
    }
    uint16_t startPredecessor(uint64_t u, size_t state) const {
        const StateTable::Entry& s = table.entries[state];
        return table.predecessorState[s.firstPredecessor + code(u, state) % s.radix];
    }

    // Writes the levels of the path that ends in `node`, back to the settled step.
    void traceBack(Node node) {
        while (node.first > settledTime) {
            const StateTable::Entry& s = table.entries[node.second];
            const Node before = previous(node);
            std::fill(levels.begin() + static_cast<std::ptrdiff_t>(before.first),
                      levels.begin() + static_cast<std::ptrdiff_t>(node.first), static_cast<int8_t>(s.level));
            node = before;
        }
    }

    // Follows back every path that can still win; where they all meet, settles the path up to there.
    void settle() {
        std::set<Node, std::greater<Node>> nodes;
        for (size_t j = 0; j < stateCount; ++j)
            if (previousEndScore[j] != kUnreachable)
                nodes.insert({t, static_cast<uint16_t>(j)});
        for (uint64_t u = t + 1 - table.span; u <= t; ++u)
            for (size_t j = 0; j < stateCount; ++j)
                if (startScore[(u & ringMask) * stateCount + j] != kUnreachable)
                    nodes.insert({u, startPredecessor(u, j)});
        while (nodes.size() > 1) {
            const Node latest = *nodes.begin();
            if (latest.first <= settledTime || latest.first + kSettleDepth < t)
                return;
            nodes.erase(nodes.begin());
            nodes.insert(previous(latest));
        }
        if (nodes.empty() || nodes.begin()->first <= settledTime)
            return;
        const Node meeting = *nodes.begin();
        traceBack(meeting);
        settledTime = meeting.first;
        settledState = meeting.second;
        // Codes up to the settled step are never read again.
        while (!chunks.empty() && ((firstChunk + 1) << kChunkShift) <= settledTime + 1) {
            chunks.erase(chunks.begin());
            ++firstChunk;
        }
    }

    uint64_t settleInterval;
    StateTable table;
    size_t stateCount;
    std::vector<float> blockCost;
    uint32_t blockSamples;
    std::span<int8_t> levels;
    uint64_t ringMask;
    std::vector<double> startScore;
    std::vector<double> evidenceSum;
    std::vector<double> costSum;
    std::vector<MonotoneQueue> queues;
    std::vector<double> endScore;
    std::vector<double> previousEndScore;
    std::vector<uint32_t> formation;
    std::vector<std::unique_ptr<Code[]>> chunks;
    uint64_t firstChunk = 0;
    uint64_t peakChunks = 0;
    uint64_t t = 0;
    uint64_t untilSettle = settleInterval;
    // The block of the next sample, and how far into it that sample lies.
    size_t block = 0;
    uint32_t inBlock = 0;
    double e = 0.0;
    double c = 0.0;
    uint64_t settledTime = 0;
    uint16_t settledState = 0;
};

} // namespace

SegmentViterbi::SegmentViterbi(const DecoderGrammar& grammar, std::vector<float> blockCost,
                               uint32_t blockSamples, std::span<int8_t> levels, uint64_t settleInterval) {
    std::fill(levels.begin(), levels.end(), int8_t{0});
    StateTable table(grammar);
    const uint64_t largest = table.largestCode;
    const auto make = [&]<typename Code>(Code) {
        engine = std::make_unique<EngineOf<Code>>(std::move(table), std::move(blockCost), blockSamples,
                                                  levels, settleInterval);
    };
    // The narrowest code that holds every length and predecessor of the grammar.
    if (largest <= std::numeric_limits<uint8_t>::max())
        make(uint8_t{});
    else if (largest <= std::numeric_limits<uint16_t>::max())
        make(uint16_t{});
    else
        make(uint32_t{});
}

SegmentViterbi::~SegmentViterbi() = default;

void SegmentViterbi::add(std::span<const float> evidence) {
    engine->add(evidence);
}

void SegmentViterbi::finish() {
    engine->finish();
}

uint64_t SegmentViterbi::peakBytes() const {
    return engine->peakBytes();
}
