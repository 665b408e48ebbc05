#pragma once

#include <algorithm>
#include <cstdint>

// The envelope filter as one stream over the samples: the ripple flattening and the smoothing fused,
// sample j of the output written once it is final. Flattening step t looks at the current s[t-1], s[t]
// (x and y, which earlier steps may have replaced) and the untouched s[t+1]; after it s[t-1] can no
// longer change. Smoothing sample j needs the flattened j and j+1 and its own previous result. So the
// whole state before output j is four values: x and y before flattening step j+2, the smoothed j-1 and
// the flattened j.
namespace Envelope {

// A run of three samples all this close to their mean is a ripple and is flattened to the mean.
constexpr int kRippleTolerance = 19;

// The smoothed value (0.5 * previous + sample + 2 * next) / 3.5, truncated toward zero, computed in single
// precision in this order: sample plus 0.5 * previous, then 2 * next plus that sum, then the division.
inline int8_t smoothedSample(int previous, int sample, int next) {
    float sum = static_cast<float>(sample) + 0.5f * static_cast<float>(previous);
    sum = 2.0f * static_cast<float>(next) + sum;
    return static_cast<int8_t>(sum / 3.5f);
}

// Both sums are exact in single precision (halves of integers below 2^23), so the result depends only on
// twice the sum, previous + 2 * sample + 4 * next, and the division can be looked up: the step on the
// previous result, which every sample waits for, is then an addition and a load.
class SmoothingTable {
public:
    static constexpr int kLowest = -128 + 2 * -128 + 4 * -128;
    static constexpr int kHighest = 127 + 2 * 127 + 4 * 127;

    SmoothingTable() {
        for (int twiceSum = kLowest; twiceSum <= kHighest; ++twiceSum) {
            // Every triple with this twice-sum has the same float sums; this is one of them.
            const int previous = twiceSum % 2;
            table[twiceSum - kLowest] = smoothedSample(previous, (twiceSum - previous) / 2, 0);
        }
    }
    int8_t of(int previous, int sample, int next) const {
        return ofTwiceSum(previous + 2 * sample + 4 * next);
    }
    int8_t ofTwiceSum(int twiceSum) const { return table[twiceSum - kLowest]; }

private:
    int8_t table[kHighest - kLowest + 1];
};

inline const SmoothingTable smoothing{};

struct State {
    int x;
    int y;
    int previous;
    int flattened;

    bool operator==(const State&) const = default;
};

// One flattening step on the triple x, y, z; returns the sample that becomes final, s[t-1].
inline int flatten(State& s, int z) {
    const int mean = (s.x + s.y + z) / 3;
    const int highest = std::max(std::max(s.x, s.y), z);
    const int lowest = std::min(std::min(s.x, s.y), z);
    // The truncated mean lies between the lowest and the highest sample.
    const bool ripple = (highest - mean <= kRippleTolerance) & (mean - lowest <= kRippleTolerance);
    const int done = ripple ? mean : s.x;
    s.x = ripple ? mean : s.y;
    s.y = ripple ? mean : z;
    return done;
}

// The stream over n samples (at least 3); `original(i)` reads sample i as it was before the filter.
class Stream {
public:
    explicit Stream(uint64_t n) : n(n) {}

    // The state before output 0: the first flattening step done.
    template <class Original> State initialState(const Original& original) const {
        State s{original(0), original(1), 0, 0};
        s.flattened = flatten(s, original(2));
        return s;
    }

    // A guess of the state before output j, from the samples as they were: right wherever no ripple
    // was flattened near j and the smoothing has forgotten the difference.
    template <class Original> State guessedState(const Original& original, uint64_t j) const {
        return {original(j + 1), original(j + 2), original(j - 1), original(j)};
    }

    // Output j, moving the state on to output j + 1.
    template <class Original> int8_t step(State& s, uint64_t j, const Original& original) const {
        int next;
        if (j + 3 < n)
            next = flatten(s, original(j + 3));
        else if (j + 3 == n)
            next = s.x;
        else
            next = s.y;
        const int8_t out = (j == 0 || j + 1 == n) ? static_cast<int8_t>(s.flattened)
                                                  : smoothing.of(s.previous, s.flattened, next);
        s.previous = out;
        s.flattened = next;
        return out;
    }

private:
    uint64_t n;
};

// Eight lanes of the stream side by side, none of them at the first output or within three of the
// end: `steps` outputs each, a multiple of 8. Lane l reads the samples as they were from in[l] (the
// sample three after its first output) and writes its outputs from out[l]; its state comes in and goes
// out in state[l]. The states before each of the first `recordSteps` outputs (a multiple of 8, at most
// `steps`) go to recorded[8 * t + l].
void runEightLanes(State (&state)[8], const int8_t* const (&in)[8], int8_t* const (&out)[8], uint64_t steps,
                   State* recorded, uint64_t recordSteps);

// Whether runEightLanes runs side by side in vector registers on this machine (else one lane
// after the other, with the same results).
bool eightLanesInVectors();

} // namespace Envelope
