// The conditioning of a loaded recording, in place: local gain, signed bytes, envelope filter. Each step
// runs on several threads over chunks of the recording and gives the same bytes as one pass from the
// first sample to the last.

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wav/EnvelopeStream.h"
#include "wav/ParallelChunks.h"
#include "wav/WAV_Class.h"

namespace {

// Below the peak margin a window counts as quiet on that side and is not stretched.
constexpr int kPeakMargin = 5;

// The two rescales of the local gain as lookup rows, built with the integer formula itself and no
// larger than they need to be, so that all of them fit the processor's first cache: a row per window
// maximum above the margin maps the positive v to 127 * v / maximum, a row per window minimum below
// minus the margin (and one for a quiet negative side, whose minimum stays 127) maps v from -128 to 0 to
// -127 * v / minimum. Rows are indexed by the offset-binary byte, less 128 for the positive ones.
class GainTables {
public:
    GainTables() {
        for (int maximum = kPeakMargin + 1; maximum <= 127; ++maximum)
            for (int v = 1; v <= 127; ++v)
                byMaximum[maximum - kPeakMargin - 1][v] = static_cast<int8_t>(127 * v / maximum);
        for (int row = 0; row < kMinimumRows; ++row) {
            const int minimum = row == kMinimumRows - 1 ? 127 : row - 128;
            for (int v = -128; v <= 0; ++v)
                byMinimum[row][v + 128] = static_cast<int8_t>(v < 0 ? -127 * v / minimum : 0);
        }
    }
    // For a maximum above the margin: the row of the bytes 129 to 255, indexed by byte - 128.
    const int8_t* maximumRow(int maximum) const { return byMaximum[maximum - kPeakMargin - 1]; }
    // For a minimum below minus the margin, or 127: the row of the bytes 0 to 128.
    const int8_t* minimumRow(int minimum) const {
        return byMinimum[minimum == 127 ? kMinimumRows - 1 : minimum + 128];
    }

private:
    static constexpr int kMinimumRows = 128 - kPeakMargin - 1 + 1 + 1;
    int8_t byMaximum[127 - kPeakMargin][128] = {};
    int8_t byMinimum[kMinimumRows][129] = {};
};

const GainTables gainTables;

// The peaks of a window: the largest v above 5 (else -128) and the smallest below -5 (else 127). No v is
// both, so the two scan independently.
void scanPeaks(const uint8_t* window, uint64_t length, int& maximum, int& minimum) {
    for (uint64_t i = 0; i < length; ++i) {
        const int v = window[i] - 128;
        maximum = std::max(maximum, v > kPeakMargin ? v : -128);
        minimum = std::min(minimum, v < -kPeakMargin ? v : 127);
    }
}

#if defined(__SSE2__)
template <int Bytes> inline void foldPeaks(__m128i& high, __m128i& low) {
    high = _mm_max_epu8(high, _mm_srli_si128(high, Bytes));
    low = _mm_min_epu8(low, _mm_srli_si128(low, Bytes));
}

// The same scan over up to 16 samples in one vector register, on the offset-binary bytes: v above 5
// is a byte of 134 or more, v below -5 one of 122 or less. All 16 bytes from `window` must be readable.
void scanPeaks16(const uint8_t* window, unsigned length, int& maximum, int& minimum) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i inside = _mm_cmplt_epi8(lane, _mm_set1_epi8(static_cast<char>(length)));
    const __m128i aboveMargin = _mm_and_si128(
        inside, _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(static_cast<char>(134))), bytes));
    const __m128i belowMargin =
        _mm_and_si128(inside, _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(122)), bytes));
    __m128i high = _mm_and_si128(aboveMargin, bytes);
    __m128i low =
        _mm_or_si128(_mm_and_si128(belowMargin, bytes), _mm_andnot_si128(belowMargin, _mm_set1_epi8(-1)));
    // Folded in halves down to the first byte: the largest and the smallest of the 16.
    foldPeaks<8>(high, low);
    foldPeaks<4>(high, low);
    foldPeaks<2>(high, low);
    foldPeaks<1>(high, low);
    const int highest = _mm_cvtsi128_si32(high) & 0xFF;
    const int lowest = _mm_cvtsi128_si32(low) & 0xFF;
    if (highest != 0)
        maximum = std::max(maximum, highest - 128);
    if (lowest != 0xFF)
        minimum = std::min(minimum, lowest - 128);
}
#endif

// The gain of one window: offset-binary samples in, the rescaled v out, as signed bytes (v) when
// `toSigned`, else offset binary again (v + 128). `readable` bytes from the window on may be read.
void normalizeWindow(uint8_t* window, uint64_t length, uint64_t readable, bool toSigned) {
    int maximum = -128;
    int minimum = 127;
#if defined(__SSE2__)
    uint64_t scanned = 0;
    for (; scanned < length && readable - scanned >= 16; scanned += 16)
        scanPeaks16(window + scanned, static_cast<unsigned>(std::min<uint64_t>(16, length - scanned)),
                    maximum, minimum);
    if (scanned < length)
        scanPeaks(window + scanned, length - scanned, maximum, minimum);
#else
    (void)readable;
    scanPeaks(window, length, maximum, minimum);
#endif
    const int8_t* negative = gainTables.minimumRow(minimum);
    const uint8_t offset = toSigned ? 0 : 128;
    if (maximum == -128) {
        // A quiet positive side divides by -128 and the result goes through the negative rescale: the
        // order of the two steps is part of the result.
        for (uint64_t i = 0; i < length; ++i) {
            int v = window[i] - 128;
            if (v > 0)
                v = 127 * v / -128;
            window[i] = static_cast<uint8_t>((v < 0 ? negative[v + 128] : v) + offset);
        }
        return;
    }
    // Otherwise the positive rescale keeps positive values positive, so each sample takes one of them.
    const int8_t* positive = gainTables.maximumRow(maximum);
    for (uint64_t i = 0; i < length; ++i) {
        const uint8_t x = window[i];
        window[i] = static_cast<uint8_t>((x > 128 ? positive[x - 128] : negative[x]) + offset);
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

// States recorded at the start of each run of the envelope pass: where the state carried from the run
// before meets one of them, the rest of the run is already right.
constexpr uint64_t kRecordedStates = 256;

// A stretch of the envelope pass as first computed: the states before its first outputs and the state
// after its last.
struct EnvelopeRun {
    uint64_t begin = 0;
    uint64_t end = 0;
    std::vector<Envelope::State> states;
    Envelope::State exit{};
};

// What a chunk of the envelope pass keeps until its commit: its samples as they were, from the one
// before it to the third after it, and its runs in order.
struct EnvelopeScratch {
    std::vector<int8_t> originals;
    std::vector<EnvelopeRun> runs;
    std::vector<Envelope::State> recorded;
};

} // namespace

void WAV_Class::normalize() {
    const uint64_t window = normalizeWindowLength(header.SamplesxSec);
    ParallelChunks::forEach(plan, sampleCount, window, [&](uint64_t, uint64_t begin, uint64_t end) {
        for (uint64_t start = begin; start < end; start += window)
            normalizeWindow(samples.data() + start, std::min(window, end - start), end - start, false);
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
            normalizeWindow(samples.data() + start, std::min(window, end - start), end - start, true);
    });
    signedSamples = true;
    samplesChanged();
}

void WAV_Class::envelopeFilter() {
    const uint64_t n = sampleCount;
    if (n < 3)
        return;
    int8_t* s = reinterpret_cast<int8_t*>(samples.data());
    const Envelope::Stream stream(n);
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

    // A chunk is cut into runs, eight side by side and what is left, or one run at the two ends of the
    // recording. A run starts from a guessed state (the very first from the true one) and writes its
    // outputs, and the chunk keeps its samples as they were. At the chunk's commit, once the chunk
    // before it is right, each run in turn takes the true state carried from the run before and redoes
    // its outputs until that state meets the state the run had at the same sample; from there on the
    // run computed what one pass would. If they never meet, the whole run is redone.
    std::vector<EnvelopeScratch> scratch(ParallelChunks::slotCount(plan));
    Envelope::State carried{};
    const auto work = [&](uint64_t c, unsigned slot) {
        const uint64_t begin = c * length;
        const uint64_t end = std::min(n, begin + length);
        EnvelopeScratch& mine = scratch[slot];
        mine.originals.resize(end - begin + 4);
        mine.originals[0] = borders[4 * c];
        std::memcpy(mine.originals.data() + 1, s + begin, end - begin);
        std::memcpy(mine.originals.data() + 1 + (end - begin), &borders[4 * c + 1], 3);
        const int8_t* kept = mine.originals.data() + 1 - begin;
        const auto original = [kept](uint64_t i) -> int { return kept[i]; };
        const auto runFrom = [&](EnvelopeRun& run, Envelope::State state) {
            run.states.resize(std::min(kRecordedStates, run.end - run.begin));
            for (uint64_t j = run.begin; j < run.end; ++j) {
                if (j - run.begin < kRecordedStates)
                    run.states[j - run.begin] = state;
                s[j] = stream.step(state, j, original);
            }
            run.exit = state;
        };

        // Eight runs of a multiple of 8 outputs each, away from the first output and the last three.
        const uint64_t laneSteps = (end - begin) / 8 / 8 * 8;
        if (begin == 0 || end + 3 > n || laneSteps == 0) {
            mine.runs.resize(1);
            mine.runs[0].begin = begin;
            mine.runs[0].end = end;
            runFrom(mine.runs[0],
                    begin == 0 ? stream.initialState(original) : stream.guessedState(original, begin));
            return;
        }
        mine.runs.resize(9);
        Envelope::State state[8];
        const int8_t* in[8];
        int8_t* out[8];
        for (unsigned l = 0; l < 8; ++l) {
            EnvelopeRun& run = mine.runs[l];
            run.begin = begin + l * laneSteps;
            run.end = run.begin + laneSteps;
            state[l] = stream.guessedState(original, run.begin);
            in[l] = kept + run.begin + 3;
            out[l] = s + run.begin;
        }
        const uint64_t recordSteps = std::min(kRecordedStates, laneSteps);
        mine.recorded.resize(8 * recordSteps);
        Envelope::runEightStretches(state, in, out, laneSteps, mine.recorded.data(), recordSteps);
        for (unsigned l = 0; l < 8; ++l) {
            EnvelopeRun& run = mine.runs[l];
            run.states.resize(recordSteps);
            for (uint64_t t = 0; t < recordSteps; ++t)
                run.states[t] = mine.recorded[8 * t + l];
            run.exit = state[l];
        }
        EnvelopeRun& rest = mine.runs[8];
        rest.begin = begin + 8 * laneSteps;
        rest.end = end;
        if (rest.begin < rest.end)
            runFrom(rest, stream.guessedState(original, rest.begin));
    };
    const auto commit = [&](uint64_t c, unsigned slot) {
        const EnvelopeScratch& mine = scratch[slot];
        const int8_t* kept = mine.originals.data() + 1 - c * length;
        const auto original = [kept](uint64_t i) -> int { return kept[i]; };
        for (const EnvelopeRun& run : mine.runs) {
            if (run.begin == run.end)
                continue;
            if (run.begin == 0 || carried == run.states[0]) {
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
                // A step that left the state as it was repeats for as long as the sample it reads
                // does: a long flat stretch, such as a silence off the zero line, where the state
                // carried in and the one the run had may never meet, is filled at once.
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
    };
    ParallelChunks::inOrder(plan, chunks, work, commit);
    samplesChanged();
}
