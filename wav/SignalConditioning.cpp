// The conditioning of a loaded recording, in place: local gain, signed bytes, envelope filter. Each step
// runs on several threads over chunks of the recording and gives the same bytes as one pass from the
// first sample to the last.

#include <algorithm>
#include <cstring>
#include <vector>

#include "wav/ParallelChunks.h"
#include "wav/WAV_Class.h"

namespace {

// Below the peak margin a window counts as quiet on that side and is not stretched.
constexpr int kPeakMargin = 5;
// A run of three samples all this close to their mean is a ripple and is flattened to the mean.
constexpr int kRippleTolerance = 19;

// The two rescales of the local gain as lookup rows, built with the integer formula itself: a row per
// window maximum maps v to 127 * v / maximum where v > 0 (v itself elsewhere), a row per window minimum
// maps v to -127 * v / minimum where v < 0. Rows are indexed by v + 128.
class GainTables {
public:
    GainTables() {
        for (int peak = -128; peak <= 127; ++peak) {
            for (int v = -128; v <= 127; ++v) {
                byMaximum[peak + 128][v + 128] = static_cast<int8_t>(v > 0 && peak != 0 ? 127 * v / peak : v);
                byMinimum[peak + 128][v + 128] =
                    static_cast<int8_t>(v < 0 && peak != 0 ? -127 * v / peak : v);
            }
        }
    }
    const int8_t* maximumRow(int maximum) const { return byMaximum[maximum + 128]; }
    const int8_t* minimumRow(int minimum) const { return byMinimum[minimum + 128]; }

private:
    // Only the peaks a window can have are used (-128 or above the margin, 127 or below minus it).
    int8_t byMaximum[256][256];
    int8_t byMinimum[256][256];
};

const GainTables gainTables;

// The gain of one window: offset-binary samples in, the rescaled v out, as signed bytes (v) when
// `toSigned`, else offset binary again (v + 128).
void normalizeWindow(uint8_t* window, uint64_t length, bool toSigned) {
    // No v is both above the margin and below minus the margin, so the maximum and the minimum scan
    // independently: the largest v above 5 (else -128) and the smallest below -5 (else 127).
    int maximum = -128;
    int minimum = 127;
    for (uint64_t i = 0; i < length; ++i) {
        const int v = window[i] - 128;
        maximum = std::max(maximum, v > kPeakMargin ? v : -128);
        minimum = std::min(minimum, v < -kPeakMargin ? v : 127);
    }
    // A quiet positive side divides by -128 and the result goes through the negative rescale: the
    // order of the two steps is part of the result.
    const int8_t* positive = gainTables.maximumRow(maximum);
    const int8_t* negative = gainTables.minimumRow(minimum);
    const uint8_t offset = toSigned ? 0 : 128;
    for (uint64_t i = 0; i < length; ++i) {
        const int v = positive[window[i]];
        window[i] = static_cast<uint8_t>(negative[v + 128] + offset);
    }
}

uint64_t normalizeWindowLength(uint32_t sampleRate) {
    // 0.25 ms of samples; rates below 4000 Hz would give 0 and are taken one sample at a time.
    const float windowSeconds = 0.00025f;
    const uint64_t window = static_cast<uint64_t>(static_cast<float>(sampleRate) * windowSeconds);
    return std::max<uint64_t>(window, 1);
}

void flipTopBits(uint8_t* bytes, uint64_t count) {
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word ^= 0x8080808080808080ull;
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < count; ++i)
        bytes[i] ^= 0x80;
}

// The smoothed value (0.5 * previous + sample + 2 * next) / 3.5, truncated toward zero, computed in single
// precision in this order: sample plus 0.5 * previous, then 2 * next plus that sum, then the division.
int8_t smoothedSample(int previous, int sample, int next) {
    float sum = static_cast<float>(sample) + 0.5f * static_cast<float>(previous);
    sum = 2.0f * static_cast<float>(next) + sum;
    return static_cast<int8_t>(sum / 3.5f);
}

// Both sums are exact in single precision (halves of integers below 2^23), so the result depends only on
// twice the sum, previous + 2 * sample + 4 * next, and the division can be looked up: the step on the
// previous result, which every sample waits for, is then an addition and a load.
class SmoothingTable {
public:
    SmoothingTable() {
        for (int twiceSum = kLowest; twiceSum <= kHighest; ++twiceSum) {
            // Every triple with this twice-sum has the same float sums; this is one of them.
            const int previous = twiceSum % 2;
            table[twiceSum - kLowest] = smoothedSample(previous, (twiceSum - previous) / 2, 0);
        }
    }
    int8_t of(int previous, int sample, int next) const {
        return table[previous + 2 * sample + 4 * next - kLowest];
    }

private:
    static constexpr int kLowest = -128 + 2 * -128 + 4 * -128;
    static constexpr int kHighest = 127 + 2 * 127 + 4 * 127;
    int8_t table[kHighest - kLowest + 1];
};

// The envelope filter as one stream: flattening and smoothing fused, sample j of the output written
// once final. Flattening step t looks at the current s[t-1], s[t] (x and y, which earlier steps may
// have replaced) and the untouched s[t+1]; after it s[t-1] can no longer change. Smoothing sample j
// needs the flattened j and j+1 and its own previous result. So the whole state before output j is four
// values: x and y before flattening step j+2, the smoothed j-1 and the flattened j.
struct EnvelopeState {
    int x;
    int y;
    int previous;
    int flattened;

    bool operator==(const EnvelopeState&) const = default;
};

class EnvelopeStream {
public:
    // `original(i)` reads sample i as it was before the filter; n is the number of samples (at least 3).
    explicit EnvelopeStream(uint64_t n) : n(n) {}

    // The state before output 0: the first flattening step done.
    template <class Original> EnvelopeState initialState(const Original& original) const {
        EnvelopeState s{original(0), original(1), 0, 0};
        s.flattened = flatten(s, original(2));
        return s;
    }

    // A guess of the state before output j, from the samples as they were: right wherever no ripple
    // was flattened near j and the smoothing has forgotten the difference.
    template <class Original> EnvelopeState guessedState(const Original& original, uint64_t j) const {
        return {original(j + 1), original(j + 2), original(j - 1), original(j)};
    }

    // Output j, moving the state on to output j + 1.
    template <class Original> int8_t step(EnvelopeState& s, uint64_t j, const Original& original) const {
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
    // One flattening step on the triple x, y, z; returns the sample that becomes final, s[t-1].
    static int flatten(EnvelopeState& s, int z) {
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

    static inline const SmoothingTable smoothing{};
    uint64_t n;
};

// States recorded at the start of each chunk: where the state carried from the chunk before meets one of
// them, the rest of the chunk is already right.
constexpr uint64_t kRecordedStates = 512;

// What a chunk of the envelope pass keeps until its commit.
struct EnvelopeScratch {
    std::vector<int8_t> originals; // samples begin - 1 to end + 2 as they were
    std::vector<EnvelopeState> states;
    EnvelopeState exit{};
};

} // namespace

void WAV_Class::normalize() {
    const uint64_t window = normalizeWindowLength(header.SamplesxSec);
    ParallelChunks::forEach(plan, sampleCount, window, [&](uint64_t, uint64_t begin, uint64_t end) {
        for (uint64_t start = begin; start < end; start += window)
            normalizeWindow(samples.data() + start, std::min(window, end - start), false);
    });
    samplesChanged();
}

void WAV_Class::toSigned() {
    ParallelChunks::forEach(plan, sampleCount, 1, [&](uint64_t, uint64_t begin, uint64_t end) {
        flipTopBits(samples.data() + begin, end - begin);
    });
    signedSamples = true;
    samplesChanged();
}

void WAV_Class::normalizeToSigned() {
    const uint64_t window = normalizeWindowLength(header.SamplesxSec);
    ParallelChunks::forEach(plan, sampleCount, window, [&](uint64_t, uint64_t begin, uint64_t end) {
        for (uint64_t start = begin; start < end; start += window)
            normalizeWindow(samples.data() + start, std::min(window, end - start), true);
    });
    signedSamples = true;
    samplesChanged();
}

void WAV_Class::envelopeFilter() {
    const uint64_t n = sampleCount;
    if (n < 3)
        return;
    int8_t* s = reinterpret_cast<int8_t*>(samples.data());
    const EnvelopeStream stream(n);
    const uint64_t length = plan.chunkLength(1);
    const uint64_t chunks = plan.chunkCount(n, 1);

    // Each chunk reads the samples of its neighbours next to its borders as they were: kept before any
    // chunk writes.
    std::vector<int8_t> borders(chunks * 4);
    for (uint64_t c = 0; c < chunks; ++c) {
        const uint64_t begin = c * length;
        const uint64_t end = std::min(n, begin + length);
        borders[4 * c] = begin > 0 ? s[begin - 1] : 0;
        for (uint64_t k = 0; k < 3; ++k)
            borders[4 * c + 1 + k] = end + k < n ? s[end + k] : 0;
    }

    // A chunk starts from a guessed state (the first from the true one), writes its outputs and keeps
    // its samples as they were. Its commit, once the chunk before it is right, carries the true state in
    // and redoes outputs until that state meets the state the chunk had at the same sample; from there
    // on the chunk computed the same as one pass would. If they never meet, the whole chunk is redone.
    std::vector<EnvelopeScratch> scratch(ParallelChunks::slotCount(plan));
    EnvelopeState carried{};
    const auto work = [&](uint64_t c, unsigned slot) {
        const uint64_t begin = c * length;
        const uint64_t end = std::min(n, begin + length);
        EnvelopeScratch& mine = scratch[slot];
        mine.originals.resize(end - begin + 4);
        mine.originals[0] = borders[4 * c];
        std::memcpy(mine.originals.data() + 1, s + begin, end - begin);
        std::memcpy(mine.originals.data() + 1 + (end - begin), &borders[4 * c + 1], 3);
        const auto original = [&](uint64_t i) -> int { return mine.originals[i - begin + 1]; };
        EnvelopeState state = c == 0 ? stream.initialState(original) : stream.guessedState(original, begin);
        mine.states.resize(std::min(kRecordedStates, end - begin));
        for (uint64_t j = begin; j < end; ++j) {
            if (j - begin < kRecordedStates)
                mine.states[j - begin] = state;
            s[j] = stream.step(state, j, original);
        }
        mine.exit = state;
    };
    const auto commit = [&](uint64_t c, unsigned slot) {
        const EnvelopeScratch& mine = scratch[slot];
        if (c == 0 || carried == mine.states[0]) {
            carried = mine.exit;
            return;
        }
        const uint64_t begin = c * length;
        const uint64_t end = std::min(n, begin + length);
        const auto original = [&](uint64_t i) -> int { return mine.originals[i - begin + 1]; };
        EnvelopeState state = carried;
        for (uint64_t j = begin; j < end; ++j) {
            if (j - begin < kRecordedStates && state == mine.states[j - begin]) {
                carried = mine.exit;
                return;
            }
            s[j] = stream.step(state, j, original);
        }
        carried = state;
    };
    ParallelChunks::inOrder(plan, chunks, work, commit);
    samplesChanged();
}
