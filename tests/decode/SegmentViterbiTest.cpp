/*
 * Checks the segment decoder against answers obtained in three other ways: levels written by hand,
 * an exhaustive search over short random signals, and a dynamic programme that keeps its full
 * tables for a long one. They share one small grammar and one score: a segment earns level times
 * evidence, less a cost per sample outside silence and its state's penalty, and each change of
 * state costs extra. Evidence is made in double, rounded to float and handed to the decoder, which
 * fills a vector of levels that may be read after finish(). A last test bounds the decoder's
 * memory on a longer signal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "decode/DecoderGrammar.h"
#include "decode/SegmentViterbi.h"

namespace {

using State = DecoderGrammar::State;
// Marks a score that no path reaches. Taking a finite cost from minus infinity leaves it
// unchanged, and it never wins a strict comparison, so unreachable states need no flag of their
// own.
constexpr double kNone = -std::numeric_limits<double>::infinity();

// A small grammar with every kind of state: silence and an any-pulse without upper length, two pulse
// classes with length ranges, successions with and without cost.
DecoderGrammar smallGrammar() {
    // The enumerators are indices into `states` below, so both must keep the same order. Each
    // minus state directly follows its plus state, which the loop over `level` relies on.
    enum { Z, Ap, Am, Bp, Bm, Hp, Hm };
    std::vector<State> states = {
        {"Z", 0, 3, 0, 0.0, {}},   {"A+", 1, 2, 3, 1.0, {}},  {"A-", -1, 2, 3, 1.0, {}},
        {"B+", 1, 4, 6, 0.5, {}},  {"B-", -1, 4, 6, 0.5, {}}, {"H+", 1, 2, 0, 4.0, {}},
        {"H-", -1, 2, 0, 4.0, {}},
    };
    // Successions are stored at the state they lead to, as its predecessors, and not at the state
    // they leave.
    const auto link = [&](int from, int to, double cost) {
        states[to].predecessors.push_back({static_cast<uint16_t>(from), cost});
    };
    // Round 0 takes the plus states as a, b, h and the minus states as the others; round 1 swaps
    // them: a = Ap + 1 = Am, aOther = Am - 1 = Ap. Each link between pulses therefore changes the
    // level. No link leads from h to bOther, so an H pulse is never followed by a B pulse.
    for (int level = 0; level < 2; ++level) {
        const int a = Ap + level, aOther = Am - level, b = Bp + level, bOther = Bm - level;
        const int h = Hp + level, hOther = Hm - level;
        link(a, aOther, 0.0);
        link(a, bOther, 0.3);
        link(b, aOther, 0.0);
        link(b, bOther, 0.2);
        link(a, hOther, 0.0);
        link(b, hOther, 0.0);
        link(h, hOther, 0.0);
        link(h, aOther, 0.0);
        // Breaking off into silence and resuming costs 2.0 + 1.5 = 3.5, far more than the 0.3 at
        // most between two pulses.
        for (int pulse : {a, b, h}) {
            link(pulse, Z, 2.0);
            link(Z, pulse, 1.5);
        }
    }
    return DecoderGrammar(states, Z);
}

// Silence scores 0 whatever the evidence, since its level, cost and penalty are all 0. Four
// samples of 3 as B+ at a cost of 1 per sample score 4 * (3 - 1) - 0.5 = 7.5.
double segmentScore(const State& s, const std::vector<double>& x, const std::vector<double>& cost,
                    size_t from, size_t to) {
    double score = -s.penalty;
    for (size_t i = from; i < to; ++i)
        score += s.level * x[i] - (s.level != 0 ? cost[i] : 0.0);
    return score;
}

// The best score over every segmentation, by trying them all; only paths whose levels equal `levels`
// count when it is given.
double bruteForceBest(const DecoderGrammar& grammar, const std::vector<double>& x,
                      const std::vector<double>& cost, const std::vector<int8_t>* levels) {
    const size_t n = x.size();
    const std::vector<State>& states = grammar.states();
    // What the rest of the signal can score depends on nothing but where it starts and which state
    // came before, so each such pair is worked out once.
    std::map<std::pair<size_t, int>, double> memo;
    // The best score of [from, n) when the segment before `from` was of state `previous` (-1: none).
    std::function<double(size_t, int)> best = [&](size_t from, int previous) -> double {
        if (from == n)
            return 0.0;
        const auto key = std::make_pair(from, previous);
        if (const auto it = memo.find(key); it != memo.end())
            return it->second;
        double result = kNone;
        for (size_t j = 0; j < states.size(); ++j) {
            const State& s = states[j];
            // The first segment may be of any state at no entry cost; a later one needs the
            // previous state among its predecessors.
            double entry = previous < 0 ? 0.0 : kNone;
            for (const DecoderGrammar::Predecessor& p : s.predecessors)
                if (p.state == previous)
                    entry = std::max(entry, -p.cost);
            if (entry == kNone)
                continue;
            const size_t longest = s.bounded() ? s.maxSamples : n;
            for (size_t length = s.minSamples; length <= longest && from + length <= n; ++length) {
                if (levels && (*levels)[from + length - 1] != s.level)
                    break;
                // The rest is kNone when no run of segments fills it exactly up to n, for example
                // when a single sample is left over.
                const double rest = best(from + length, static_cast<int>(j));
                if (rest != kNone)
                    result = std::max(result, entry + segmentScore(s, x, cost, from, from + length) + rest);
            }
        }
        memo[key] = result;
        return result;
    };
    return best(0, -1);
}

std::vector<int8_t> decode(const DecoderGrammar& grammar, const std::vector<double>& x,
                           const std::vector<float>& blockCost, uint32_t blockSamples,
                           uint64_t settleInterval = SegmentViterbi::kSettleInterval) {
    const std::vector<float> evidence(x.begin(), x.end());
    // 99 is no state's level, so a sample the decoder leaves unwritten shows up in the comparison.
    std::vector<int8_t> levels(x.size(), 99);
    SegmentViterbi viterbi(grammar, blockCost, blockSamples, levels, settleInterval);
    viterbi.add(evidence);
    viterbi.finish();
    return levels;
}

std::vector<double> perSampleCost(const std::vector<float>& blockCost, uint32_t blockSamples, size_t n) {
    std::vector<double> cost(n);
    // Samples past the last block take the last block's cost: with 3 blocks of 2 samples, sample 7
    // falls in block 3 and is held to block 2. `blockCost` must not be empty, or size() - 1 wraps
    // around.
    for (size_t i = 0; i < n; ++i)
        cost[i] = blockCost[std::min(i / blockSamples, blockCost.size() - 1)];
    return cost;
}

// Rounds to what the float evidence holds, so that the brute force scores exactly what the decoder sees.
std::vector<double> asFloats(std::vector<double> x) {
    for (double& v : x)
        v = static_cast<float>(v);
    return x;
}

} // namespace

TEST(SegmentViterbi, FollowsAHandMadeSignalAndTheGrammarOverTheData) {
    const DecoderGrammar grammar = smallGrammar();
    struct Case {
        const char* what;
        std::vector<double> evidence;
        std::vector<int8_t> levels;
    };
    // At a cost of 1 per sample, the dip kept inside one B+ pulse scores 12 - 6 - 0.5 = 5.5. Split
    // into A+, A-, A+ of two samples each it scores 3 - 3 + 3 = 3, and no state is short enough to
    // follow the dip alone. In the weak blip each pulse sample would lose 1 - 0.6 = 0.4 before any
    // penalty.
    const Case cases[] = {
        {"silence, three pulses, silence",
         {0, 0, 0, 3, 3, -3, -3, -3, 3, 3, 3, 3, 0, 0, 0},
         {0, 0, 0, 1, 1, -1, -1, -1, 1, 1, 1, 1, 0, 0, 0}},
        // A one-sample dip costs more to follow than to keep in the pulse around it.
        {"one-sample dip", {3, 3, 3, -3, 3, 3}, {1, 1, 1, 1, 1, 1}},
        // Weak evidence does not pay for leaving silence.
        {"weak blip in silence", {0, 0, 0, 0.6, 0.6, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(grammar, c.evidence, {1.0f}, 1), c.levels) << c.what;
}

// With the paths settled every few samples too, so that settling is checked against every path.
TEST(SegmentViterbi, FindsTheBestPathOfEverySmallRandomSignal) {
    const DecoderGrammar grammar = smallGrammar();
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.5);
    std::uniform_real_distribution<double> costs(0.1, 1.2);
    for (int trial = 0; trial < 8000; ++trial) {
        // Lengths run from 1 to 28, short enough for the exhaustive search.
        const size_t n = 1 + trial % 14 + (trial % 5 == 0 ? 14 : 0);
        const uint64_t settleInterval = trial % 4 == 0 ? SegmentViterbi::kSettleInterval : 1 + trial % 3;
        const uint32_t blockSamples = 1 + trial % 4;
        std::vector<double> x(n);
        double level = trial % 3 == 0 ? 0.0 : 1.5;
        for (size_t i = 0; i < n; ++i) {
            if (i % (2 + trial % 4) == 0)
                level = -level;
            x[i] = level + noise(random);
        }
        x = asFloats(x);
        // Rounds up so that a partly filled last block has its own cost: 5 samples in blocks of 4
        // give 2 entries.
        std::vector<float> blockCost((n + blockSamples - 1) / blockSamples);
        for (float& c : blockCost)
            c = static_cast<float>(costs(random));
        const std::vector<double> cost = perSampleCost(blockCost, blockSamples, n);
        const std::vector<int8_t> levels = decode(grammar, x, blockCost, blockSamples, settleInterval);
        const double best = bruteForceBest(grammar, x, cost, nullptr);
        // Reached only when n is 1: the shortest pulses take two samples, and an H pulse can fill
        // any longer signal. The decoder is then expected to answer with silence throughout.
        if (best == kNone) {
            EXPECT_EQ(levels, std::vector<int8_t>(n, 0)) << "trial " << trial;
            continue;
        }
        // Compares scores, not levels, because different segmentations may tie for the best.
        EXPECT_NEAR(bruteForceBest(grammar, x, cost, &levels), best, 1e-6) << "trial " << trial;
    }
}

namespace {

// The textbook programme: every length of every state tried at every step, all back pointers kept.
std::vector<int8_t> referenceDecode(const DecoderGrammar& grammar, const std::vector<double>& x,
                                    double cost) {
    const std::vector<State>& states = grammar.states();
    const size_t n = x.size();
    const size_t count = states.size();
    std::vector<double> sum(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i)
        sum[i + 1] = sum[i] + x[i];
    // Row t, column j: `end` is the best score of a path over the first t samples whose last
    // segment has state j, `length` the length of that segment, `start` the best score with which
    // a segment of j can begin at t, and `from` the state before it.
    std::vector<double> end((n + 1) * count, kNone);
    std::vector<double> start((n + 1) * count, kNone);
    std::vector<uint32_t> length((n + 1) * count, 0);
    std::vector<int> from((n + 1) * count, -1);
    for (size_t j = 0; j < count; ++j)
        start[j] = 0.0;
    for (size_t t = 1; t <= n; ++t) {
        for (size_t j = 0; j < count; ++j) {
            const State& s = states[j];
            const double perSample = s.level != 0 ? cost : 0.0;
            double& best = end[t * count + j];
            uint32_t& bestLength = length[t * count + j];
            if (!s.bounded() && t > 1 && end[(t - 1) * count + j] != kNone) {
                // A segment without upper length grows one sample at a time.
                best = end[(t - 1) * count + j] + s.level * x[t - 1] - perSample;
                bestLength = length[(t - 1) * count + j] + 1;
            }
            // A state without upper length tries only its minimum here, as growing covers the
            // longer ones. Going from long to short with a strict comparison gives ties to the
            // longer segment. The minimum must be at least 1, or the unsigned counter would never
            // end the loop.
            const size_t longest = std::min<size_t>(s.bounded() ? s.maxSamples : s.minSamples, t);
            for (size_t l = longest; l >= s.minSamples; --l) {
                const double m = start[(t - l) * count + j];
                if (m == kNone)
                    continue;
                const double score = m + s.level * (sum[t] - sum[t - l]) - perSample * l - s.penalty;
                if (score > best) {
                    best = score;
                    bestLength = static_cast<uint32_t>(l);
                }
            }
        }
        // Runs after all ends at t are known, since a segment starting at t may follow any of
        // them.
        for (size_t j = 0; j < count; ++j)
            for (const DecoderGrammar::Predecessor& p : states[j].predecessors) {
                const double score = end[t * count + p.state] - p.cost;
                if (score > start[t * count + j]) {
                    start[t * count + j] = score;
                    from[t * count + j] = p.state;
                }
            }
    }
    // The signal must have at least the two samples of the shortest pulse. Otherwise no state ends
    // at n, the stored length is 0 and the walk back below never advances.
    size_t state = 0;
    for (size_t j = 1; j < count; ++j)
        if (end[n * count + j] > end[n * count + state])
            state = j;
    std::vector<int8_t> levels(n, 0);
    for (size_t t = n; t > 0;) {
        const size_t u = t - length[t * count + state];
        for (size_t i = u; i < t; ++i)
            levels[i] = states[state].level;
        // Looked up with the state of the segment just written, before it is replaced. The first
        // segment has no predecessor, hence the guard on u.
        if (u > 0)
            state = static_cast<size_t>(from[u * count + state]);
        t = u;
    }
    return levels;
}

} // namespace

namespace {

// Bursts of pulses of random lengths with silences between them, in noise.
std::vector<double> burstsInNoise(size_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_int_distribution<int> lengths(2, 6);
    std::vector<double> x;
    // Adds whole rounds of 500 pulses and 200 silent samples, so the result may be longer than
    // `samples`.
    while (x.size() < samples) {
        double level = 1.2;
        for (int pulse = 0; pulse < 500; ++pulse, level = -level)
            for (int k = lengths(random); k > 0; --k)
                x.push_back(level + noise(random));
        for (int k = 0; k < 200; ++k)
            x.push_back(noise(random));
    }
    return asFloats(x);
}

} // namespace

// The evidence arrives in windows of 1, 4, 13, 40 and so on up to 70001 samples, yet the levels
// must equal the reference at every sample.
TEST(SegmentViterbi, LongBurstInWindowsMatchesTheTextbookProgramme) {
    const DecoderGrammar grammar = smallGrammar();
    // Long enough for the paths to be settled several times on the way.
    const std::vector<double> x = burstsInNoise(400000, 11);
    const std::vector<int8_t> expected = referenceDecode(grammar, x, 0.6);

    const std::vector<float> evidence(x.begin(), x.end());
    std::vector<int8_t> levels(x.size(), 99);
    // One block of 2^30 samples outlasts the signal, so the single cost applies throughout.
    SegmentViterbi viterbi(grammar, {0.6f}, 1u << 30, levels);
    // Windows of uneven sizes, as the centring hands them over.
    for (size_t at = 0, size = 1; at < evidence.size(); at += size, size = size * 3 % 70001 + 1)
        viterbi.add(std::span<const float>(evidence).subspan(at, std::min(size, evidence.size() - at)));
    viterbi.finish();
    EXPECT_EQ(levels, expected);
}

TEST(SegmentViterbi, MemoryFollowsHowFarBackThePathsDifferNotTheLength) {
    const DecoderGrammar grammar = smallGrammar();
    const std::vector<double> x = burstsInNoise(1500000, 5);
    const std::vector<float> evidence(x.begin(), x.end());
    std::vector<int8_t> levels(x.size(), 99);
    SegmentViterbi viterbi(grammar, {0.6f}, 1u << 30, levels);
    viterbi.add(evidence);
    viterbi.finish();
    // With 7 states the limit is 1.75 bytes per sample, a quarter of what one byte per state and
    // sample would take.
    EXPECT_LT(viterbi.peakBytes(), x.size() * grammar.states().size() / 4);
    EXPECT_EQ(std::count(levels.begin(), levels.end(), int8_t{99}), 0);
}
