// Eight lanes of the envelope stream at once, each in a 16-bit lane of a vector register: the flattening
// and smoothing of each sample have the same result as the scalar stream, lane by lane.

#include "wav/EnvelopeStream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Envelope {

#if defined(__SSE2__)

namespace {

// Division truncated toward zero by a multiplication: the high half of v times the rounded-up
// reciprocal is the floor for these ranges, and one is added back for negative v. Exact for |v| <= 384
// (by 3) and |v| <= 896 (by 7), which is all the stream produces; a test checks every value.
inline __m128i divideBy3(__m128i v) {
    return _mm_sub_epi16(_mm_mulhi_epi16(v, _mm_set1_epi16(21846)), _mm_srai_epi16(v, 15));
}
inline __m128i divideBy7(__m128i v) {
    return _mm_sub_epi16(_mm_mulhi_epi16(v, _mm_set1_epi16(9363)), _mm_srai_epi16(v, 15));
}

inline __m128i select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// Eight rows of 8 bytes (the low halves of r) as eight columns: c[i] holds columns 2i and 2i+1 in its
// low and high halves.
inline void transpose8x8(const __m128i (&r)[8], __m128i (&c)[4]) {
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]);
    const __m128i a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1);
    const __m128i b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3);
    const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
    c[0] = _mm_unpacklo_epi32(b0, b2);
    c[1] = _mm_unpackhi_epi32(b0, b2);
    c[2] = _mm_unpacklo_epi32(b1, b3);
    c[3] = _mm_unpackhi_epi32(b1, b3);
}

struct Lanes {
    __m128i x, y, previous, flattened;
};

void store(const Lanes& lanes, State* states) {
    alignas(16) int16_t x[8], y[8], previous[8], flattened[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(x), lanes.x);
    _mm_store_si128(reinterpret_cast<__m128i*>(y), lanes.y);
    _mm_store_si128(reinterpret_cast<__m128i*>(previous), lanes.previous);
    _mm_store_si128(reinterpret_cast<__m128i*>(flattened), lanes.flattened);
    for (int l = 0; l < 8; ++l)
        states[l] = {x[l], y[l], previous[l], flattened[l]};
}

__m128i laneValues(const State (&state)[8], int State::*field) {
    alignas(16) int16_t values[8];
    for (int l = 0; l < 8; ++l)
        values[l] = static_cast<int16_t>(state[l].*field);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(values));
}

// One output of each lane from the sample three ahead, z; the same steps as flatten() and the smoothing
// of Stream::step(), whose table holds the quotient by 7 of the twice-sum.
inline __m128i step(Lanes& s, __m128i z) {
    const __m128i tolerance = _mm_set1_epi16(kRippleTolerance);
    const __m128i mean = divideBy3(_mm_add_epi16(_mm_add_epi16(s.x, s.y), z));
    const __m128i highest = _mm_max_epi16(_mm_max_epi16(s.x, s.y), z);
    const __m128i lowest = _mm_min_epi16(_mm_min_epi16(s.x, s.y), z);
    const __m128i noRipple = _mm_or_si128(_mm_cmpgt_epi16(_mm_sub_epi16(highest, mean), tolerance),
                                          _mm_cmpgt_epi16(_mm_sub_epi16(mean, lowest), tolerance));
    const __m128i next = select(noRipple, s.x, mean);
    s.x = select(noRipple, s.y, mean);
    s.y = select(noRipple, z, mean);
    const __m128i twiceSum =
        _mm_add_epi16(s.previous, _mm_add_epi16(_mm_slli_epi16(s.flattened, 1), _mm_slli_epi16(next, 2)));
    const __m128i out = divideBy7(twiceSum);
    s.previous = out;
    s.flattened = next;
    return out;
}

} // namespace

void runEightLanes(State (&state)[8], const int8_t* const (&in)[8], int8_t* const (&out)[8], uint64_t steps,
                   State* recorded, uint64_t recordSteps) {
    Lanes s{laneValues(state, &State::x), laneValues(state, &State::y), laneValues(state, &State::previous),
            laneValues(state, &State::flattened)};
    for (uint64_t t = 0; t < steps; t += 8) {
        __m128i rows[8];
        for (int l = 0; l < 8; ++l)
            rows[l] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[l] + t));
        __m128i columns[4];
        transpose8x8(rows, columns);
        __m128i results[8];
        for (int c = 0; c < 4; ++c) {
            // Sign-extended bytes: each byte doubled into a 16-bit lane and shifted down.
            const __m128i first = _mm_srai_epi16(_mm_unpacklo_epi8(columns[c], columns[c]), 8);
            const __m128i second = _mm_srai_epi16(_mm_unpackhi_epi8(columns[c], columns[c]), 8);
            if (t + 2 * c < recordSteps)
                store(s, recorded + 8 * (t + 2 * c));
            results[2 * c] = step(s, first);
            if (t + 2 * c + 1 < recordSteps)
                store(s, recorded + 8 * (t + 2 * c + 1));
            results[2 * c + 1] = step(s, second);
        }
        // Back to rows: each column of results as 8 bytes, transposed.
        __m128i outColumns[8];
        for (int c = 0; c < 4; ++c) {
            const __m128i packed = _mm_packs_epi16(results[2 * c], results[2 * c + 1]);
            outColumns[2 * c] = packed;
            outColumns[2 * c + 1] = _mm_srli_si128(packed, 8);
        }
        __m128i outRows[4];
        transpose8x8(outColumns, outRows);
        for (int r = 0; r < 4; ++r) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out[2 * r] + t), outRows[r]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out[2 * r + 1] + t), _mm_srli_si128(outRows[r], 8));
        }
    }
    State last[8];
    store(s, last);
    for (int l = 0; l < 8; ++l)
        state[l] = last[l];
}

bool eightLanesInVectors() {
    return true;
}

#else

void runEightLanes(State (&state)[8], const int8_t* const (&in)[8], int8_t* const (&out)[8], uint64_t steps,
                   State* recorded, uint64_t recordSteps) {
    for (int l = 0; l < 8; ++l) {
        State& s = state[l];
        for (uint64_t t = 0; t < steps; ++t) {
            if (t < recordSteps)
                recorded[8 * t + l] = s;
            const int next = flatten(s, in[l][t]);
            const int8_t result = smoothing.of(s.previous, s.flattened, next);
            s.previous = result;
            s.flattened = next;
            out[l][t] = result;
        }
    }
}

bool eightLanesInVectors() {
    return false;
}

#endif

} // namespace Envelope
