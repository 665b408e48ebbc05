// The conditioning of a loaded recording, in place: local gain, signed bytes, envelope filter. Each step
// runs on several threads over chunks of the recording and gives the same bytes as one pass from the
// first sample to the last.

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wav/EnvelopePass.h"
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
    if (sampleCount < 3)
        return;
    EnvelopePass(reinterpret_cast<int8_t*>(samples.data()), sampleCount, plan).run();
    samplesChanged();
}
