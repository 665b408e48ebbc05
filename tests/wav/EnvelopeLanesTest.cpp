// The envelope stream run in eight lanes at a time gives, lane by lane, what the scalar stream
// gives: every output and every state.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "wav/EnvelopeStream.h"

namespace {

using Envelope::State;

struct Outcome {
    std::vector<int8_t> outputs;
    std::vector<State> states;
};

// The scalar steps of one lane: the flattening, then the smoothing of the stream's interior.
Outcome scalar(State s, const std::vector<int8_t>& in) {
    Outcome o;
    for (int8_t z : in) {
        o.states.push_back(s);
        const int next = Envelope::flatten(s, z);
        const int8_t out = Envelope::smoothing.of(s.previous, s.flattened, next);
        s.previous = out;
        s.flattened = next;
        o.outputs.push_back(out);
    }
    o.states.push_back(s);
    return o;
}

// Runs the lanes eight at a time against the scalar steps: outputs, final states and the states
// recorded before the first steps (up to 16).
void expectSameAsScalar(const std::vector<State>& starts, const std::vector<std::vector<int8_t>>& inputs) {
    const uint64_t steps = inputs[0].size();
    const uint64_t recordSteps = std::min<uint64_t>(16, steps);
    for (size_t first = 0; first < starts.size(); first += 8) {
        State state[8];
        const int8_t* in[8];
        std::vector<int8_t> outputs[8];
        int8_t* out[8];
        Outcome expected[8];
        for (size_t l = 0; l < 8; ++l) {
            const size_t k = std::min(first + l, starts.size() - 1);
            state[l] = starts[k];
            in[l] = inputs[k].data();
            outputs[l].assign(steps, 0);
            out[l] = outputs[l].data();
            expected[l] = scalar(starts[k], inputs[k]);
        }
        std::vector<State> recorded(8 * recordSteps);
        Envelope::runEightLanes(state, in, out, steps, recorded.data(), recordSteps);
        for (size_t l = 0; l < 8; ++l) {
            SCOPED_TRACE(first + l);
            ASSERT_EQ(outputs[l], expected[l].outputs);
            ASSERT_EQ(state[l], expected[l].states[steps]);
            for (uint64_t t = 0; t < recordSteps; ++t)
                ASSERT_EQ(recorded[8 * t + l], expected[l].states[t]) << "step " << t;
        }
    }
}

int8_t byte(int v) {
    return static_cast<int8_t>(std::clamp(v, -128, 127));
}

} // namespace

TEST(EnvelopeLanes, EightAtOnceMatchTheScalarStreamStepByStep) {
    // Random states and samples over the whole range, and small samples around random levels, which
    // flatten most of the time.
    std::mt19937 random(5);
    const auto value = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::vector<State> starts;
    std::vector<std::vector<int8_t>> inputs;
    for (int trial = 0; trial < 24000; ++trial) {
        const int level = value(-100, 100);
        const bool ripples = trial % 2 == 1;
        const auto sample = [&] { return ripples ? byte(level + value(-25, 25)) : byte(value(-128, 127)); };
        starts.push_back({sample(), sample(), value(-128, 127), sample()});
        std::vector<int8_t> in;
        for (int t = 0; t < 64; ++t)
            in.push_back(sample());
        inputs.push_back(in);
    }
    expectSameAsScalar(starts, inputs);
}

TEST(EnvelopeLanes, EverySumOfThreeAndEveryTwiceSumOfTheSmoothing) {
    // The divisions by 3 and by 7 at every value they can meet: a first step whose three samples add up
    // to each sum from -384 to 381, and one whose smoothing adds up to each twice-sum from -896 to
    // 889 (the next sample far from the two before it, so that it is not flattened away).
    std::vector<State> starts;
    std::vector<std::vector<int8_t>> inputs;
    for (int sum = -384; sum <= 381; ++sum) {
        const int x = std::clamp(sum / 3, -128, 127);
        const int y = std::clamp((sum - x) / 2, -128, 127);
        starts.push_back({x, y, 0, 0});
        inputs.push_back({byte(sum - x - y), 0, 0, 0, 0, 0, 0, 0});
    }
    const auto inRange = [](int v) { return v >= -128 && v <= 127; };
    for (int twiceSum = -896; twiceSum <= 889; ++twiceSum) {
        // previous + 2 * flattened + 4 * next, all three signed bytes, each near a seventh of the sum.
        bool found = false;
        for (int next = twiceSum / 7 - 2; next <= twiceSum / 7 + 2 && !found; ++next) {
            for (int flattened = next - 3; flattened <= next + 3 && !found; ++flattened) {
                const int previous = twiceSum - 4 * next - 2 * flattened;
                if (!inRange(next) || !inRange(flattened) || !inRange(previous))
                    continue;
                const int far = next > 0 ? next - 100 : next + 100;
                starts.push_back({next, far, previous, flattened});
                inputs.push_back({byte(far), 0, 0, 0, 0, 0, 0, 0});
                found = true;
            }
        }
        ASSERT_TRUE(found) << twiceSum;
    }
    expectSameAsScalar(starts, inputs);
}

TEST(EnvelopeLanes, TheSmoothingTableIsTheTruncatedSeventhOfTheTwiceSum) {
    // What lets the smoothing be computed as a division by 7 instead of the single-precision formula.
    for (int twiceSum = Envelope::SmoothingTable::kLowest; twiceSum <= Envelope::SmoothingTable::kHighest;
         ++twiceSum)
        EXPECT_EQ(Envelope::smoothing.ofTwiceSum(twiceSum), twiceSum / 7) << twiceSum;
}
