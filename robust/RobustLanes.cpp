// The vectors of this file are passed by value only between its functions, which all inline into the
// entry points at its end; no other file sees them, so the warning that their passing differs with and
// without AVX concerns nothing here.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "robust/RobustLanes.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace RobustLanes {

namespace {

// Vectors of two and four doubles: their operators act lane by lane with the rounding of the scalar
// ones, a comparison gives all ones in a lane where it holds, and a conditional expression chooses lane
// by lane. Any compiler target can run them (a vector wider than its registers in parts); the pairs
// fill the SSE2 registers of every x86-64 processor, the quads the AVX ones.
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

// N stretches as `groups` Values of `width` lanes each.
template <class Value, unsigned N> struct Layout {
    static constexpr unsigned width = std::is_same_v<Value, double> ? 1 : sizeof(Value) / sizeof(double);
    static_assert(N % width == 0);
    static constexpr unsigned groups = N / width;
};

// Lane `lane` of a vector, or the plain value itself.
template <class Value> auto laneOf(Value v, unsigned lane) {
    if constexpr (std::is_arithmetic_v<Value>)
        return v;
    else
        return v[lane];
}
template <class Value> void setLane(Value& v, unsigned lane, double value) {
    if constexpr (std::is_arithmetic_v<Value>)
        v = value;
    else
        v[lane] = value;
}

// std::max and std::abs lane by lane.
template <class Value> Value larger(Value a, Value b) {
    return a < b ? b : a;
}
template <class Value> Value magnitude(Value v) {
    if constexpr (std::is_arithmetic_v<Value>) {
        return std::abs(v);
    } else {
        using Bits = decltype(v < v);
        return std::bit_cast<Value>(std::bit_cast<Bits>(v) & INT64_MAX);
    }
}

// `bit` where a comparison holds: a plain comparison gives a bool, one of vectors all ones in a lane.
template <class Holds> auto where(Holds holds, uint8_t bit) {
    if constexpr (std::is_same_v<Holds, bool>)
        return holds ? bit : uint8_t{0};
    else
        return holds & bit;
}

// Sample i of each lane's samples, as the lanes of a Value, in steps of an 8-bit sample.
template <class Value, unsigned... lane>
Value valuesAt(const float* const* in, uint64_t i, std::integer_sequence<unsigned, lane...>) {
    return Value{static_cast<double>(in[lane][i])...} * kStepsPerFullScale;
}

// A track with a Value in place of each double.
template <class Value> struct Tracks {
    struct Memory {
        Value x1{}, x2{}, y1{}, y2{};
    };
    struct Swing {
        Value peak{}, trough{};
    };
    Memory filter;
    Swing swing;
    Memory hum;
};

template <class Value, unsigned N> using LaneTracks = std::array<Tracks<Value>, Layout<Value, N>::groups>;

template <class Value>
void setMemory(typename Tracks<Value>::Memory& m, unsigned lane, const LowPassFilter::Memory& from) {
    setLane(m.x1, lane, from.x1);
    setLane(m.x2, lane, from.x2);
    setLane(m.y1, lane, from.y1);
    setLane(m.y2, lane, from.y2);
}

template <class Value>
void setSwing(typename Tracks<Value>::Swing& m, unsigned lane, const SwingFollowers::State& from) {
    setLane(m.peak, lane, from.peak);
    setLane(m.trough, lane, from.trough);
}

template <class Value>
LowPassFilter::Memory memoryOf(const typename Tracks<Value>::Memory& m, unsigned lane) {
    return {laneOf(m.x1, lane), laneOf(m.x2, lane), laneOf(m.y1, lane), laneOf(m.y2, lane)};
}

template <class Value> SwingFollowers::State swingOf(const typename Tracks<Value>::Swing& m, unsigned lane) {
    return {laneOf(m.peak, lane), laneOf(m.trough, lane)};
}

template <class Value, unsigned N> LaneTracks<Value, N> gather(const std::array<Track, N>& tracks) {
    constexpr unsigned width = Layout<Value, N>::width;
    LaneTracks<Value, N> lanes;
    for (unsigned l = 0; l < N; ++l) {
        auto& group = lanes[l / width];
        const unsigned lane = l % width;
        setMemory<Value>(group.filter, lane, tracks[l].filter);
        setSwing<Value>(group.swing, lane, tracks[l].swing);
        setMemory<Value>(group.hum, lane, tracks[l].hum);
    }
    return lanes;
}

template <class Value, unsigned N>
void scatter(const LaneTracks<Value, N>& lanes, std::array<Track, N>& tracks) {
    constexpr unsigned width = Layout<Value, N>::width;
    for (unsigned l = 0; l < N; ++l) {
        const auto& group = lanes[l / width];
        const unsigned lane = l % width;
        tracks[l] = {memoryOf<Value>(group.filter, lane), swingOf<Value>(group.swing, lane),
                     memoryOf<Value>(group.hum, lane)};
    }
}

// A Value with thresholds[l].*field in lane l of each group.
template <class Value, unsigned N>
std::array<Value, Layout<Value, N>::groups> laneValues(const std::array<Thresholds, N>& thresholds,
                                                       double Thresholds::*field) {
    constexpr unsigned width = Layout<Value, N>::width;
    std::array<Value, Layout<Value, N>::groups> values{};
    for (unsigned l = 0; l < N; ++l)
        setLane(values[l / width], l % width, thresholds[l].*field);
    return values;
}

// The low-pass (when it is on) and the followers over `count` samples of every stretch; after each
// sample of each group, perSample(group, i, x, lane tracks, z) with the filtered value x and, with
// `humOn`, the same through the hum filter as z (else x again).
template <class Value, unsigned N, bool lowPassOn, bool humOn, class PerSample>
void runOn(const Filters& filters, const SwingFollowers& followers, std::array<Track, N>& tracks,
           const std::array<const float*, N>& samples, uint64_t count, PerSample& perSample) {
    constexpr unsigned width = Layout<Value, N>::width;
    // Local copies, which the stores of perSample cannot touch.
    const LowPassFilter f = filters.lowPass;
    const HumFilter h = filters.hum;
    const SwingFollowers s = followers;
    const std::array<const float*, N> in = samples;
    LaneTracks<Value, N> lanes = gather<Value, N>(tracks);
    for (uint64_t i = 0; i < count; ++i) {
        // Unrolled, so that the lanes stay in registers.
        _Pragma("GCC unroll 8") for (unsigned g = 0; g < Layout<Value, N>::groups; ++g) {
            Value x =
                valuesAt<Value>(in.data() + width * g, i, std::make_integer_sequence<unsigned, width>());
            if constexpr (lowPassOn)
                x = f.filtered(lanes[g].filter, x);
            s.step(lanes[g].swing, x);
            Value z = x;
            if constexpr (humOn)
                z = h.filtered(lanes[g].hum, x);
            perSample(g, i, x, lanes[g], z);
        }
    }
    scatter<Value, N>(lanes, tracks);
}

// Runs the low-pass and the followers, and with `withHum` the hum filter too (when it is on).
template <class Value, unsigned N, bool withHum, class PerSample>
void run(const Filters& filters, const SwingFollowers& followers, std::array<Track, N>& tracks,
         const std::array<const float*, N>& samples, uint64_t count, PerSample perSample) {
    const bool lowPass = filters.lowPass.isOn(), hum = withHum && filters.hum.isOn();
    if (lowPass && hum)
        runOn<Value, N, true, true>(filters, followers, tracks, samples, count, perSample);
    else if (lowPass)
        runOn<Value, N, true, false>(filters, followers, tracks, samples, count, perSample);
    else if (hum)
        runOn<Value, N, false, true>(filters, followers, tracks, samples, count, perSample);
    else
        runOn<Value, N, false, false>(filters, followers, tracks, samples, count, perSample);
}

// The sums of one block of the filtered signal x from its followers, and of the signal z without its
// hum, which is centred on 0: its magnitude, and how often it went from clearly on one side of 0 to
// clearly on the other (by kCrossingShare of the half swing of x).
template <class Value> struct SignalSums {
    Value largestSwing{}, largestDistance{}, swingSum{}, distanceSum{};
    Value largestHumless{}, humlessSum{}, crossings{}, side{};

    template <class Swing> void add(Value x, const Swing& swing, Value z) {
        const Value d = SwingFollowers::halfSwing(swing);
        const Value distance = magnitude(x - SwingFollowers::centre(swing));
        largestSwing = larger(largestSwing, d);
        largestDistance = larger(largestDistance, distance);
        swingSum += d;
        distanceSum += distance;
        const Value humless = magnitude(z);
        largestHumless = larger(largestHumless, humless);
        humlessSum += humless;
        // The side z was last clearly on, +1 or -1 (0 before it was).
        const Value one = Value{} + 1.0, none = Value{};
        const Value reach = kCrossingShare * d;
        const Value now = z > reach ? one : (z < -reach ? -one : side);
        crossings += now * side < none ? one : none;
        side = now;
    }
    BlockSums lane(unsigned l) const {
        return {laneOf(largestSwing, l), laneOf(largestDistance, l), laneOf(swingSum, l),
                laneOf(distanceSum, l),  laneOf(largestHumless, l),  laneOf(humlessSum, l),
                laneOf(crossings, l)};
    }
};

template <class Value, unsigned N>
void sumIn(const Filters& filters, const SwingFollowers& followers, std::array<Track, N>& tracks,
           const std::array<const float*, N>& samples, uint64_t count, std::array<BlockSums, N>& sums) {
    constexpr unsigned groups = Layout<Value, N>::groups, width = Layout<Value, N>::width;
    std::array<SignalSums<Value>, groups> signal{};
    run<Value, N, true>(filters, followers, tracks, samples, count,
                        [&](unsigned g, uint64_t, Value x, const Tracks<Value>& t, Value z) {
                            signal[g].add(x, t.swing, z);
                        });
    for (unsigned l = 0; l < N; ++l)
        sums[l] = signal[l / width].lane(l % width);
}

template <class Value, unsigned N, class Classes>
void classifyIn(const Filters& filters, const SwingFollowers& followers, std::array<Track, N>& tracks,
                const std::array<const float*, N>& samples, uint64_t count,
                const std::array<Thresholds, N>& thresholds, Classes* classes) {
    constexpr unsigned width = Layout<Value, N>::width;
    const auto swingShare = laneValues<Value, N>(thresholds, &Thresholds::swingShare);
    const auto leastH = laneValues<Value, N>(thresholds, &Thresholds::leastHysteresis);
    const auto strong = laneValues<Value, N>(thresholds, &Thresholds::strong);
    const auto centreBefore = laneValues<Value, N>(thresholds, &Thresholds::centreBefore);
    run<Value, N, false>(filters, followers, tracks, samples, count,
                         [&](unsigned g, uint64_t i, Value x, const Tracks<Value>& t, Value) {
                             const Value centre = SwingFollowers::centre(t.swing);
                             const Value h =
                                 larger(swingShare[g] * SwingFollowers::halfSwing(t.swing), leastH[g]);
                             const auto bits =
                                 where(x > centre + h, Class::high) | where(x < centre - h, Class::low) |
                                 where(magnitude(x - centre) >= strong[g], Class::strong) |
                                 where(magnitude(x - centreBefore[g]) >= strong[g], Class::strongFromBefore);
                             if constexpr (width == 1) {
                                 classes[i * N + g] = bits;
                             } else {
                                 // A whole word per lane: one store, and no lane waits to be taken out of the
                                 // vector.
                                 static_assert(sizeof(Classes) == sizeof(double));
                                 std::memcpy(classes + i * N + g * width, &bits, sizeof bits);
                             }
                         });
}

// The widest vectors this processor runs, chosen once.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool quadsRun() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}

__attribute__((target("avx2"), flatten)) void
sumInQuads(const Filters& filters, const SwingFollowers& followers, std::array<Track, kLanes>& tracks,
           const std::array<const float*, kLanes>& samples, uint64_t count,
           std::array<BlockSums, kLanes>& sums) {
    sumIn<Quad, kLanes>(filters, followers, tracks, samples, count, sums);
}

__attribute__((target("avx2"), flatten)) void
classifyInQuads(const Filters& filters, const SwingFollowers& followers, std::array<Track, kLanes>& tracks,
                const std::array<const float*, kLanes>& samples, uint64_t count,
                const std::array<Thresholds, kLanes>& thresholds, uint64_t* classes) {
    classifyIn<Quad, kLanes>(filters, followers, tracks, samples, count, thresholds, classes);
}
#else
constexpr bool quadsRun() {
    return false;
}

void sumInQuads(const Filters& filters, const SwingFollowers& followers, std::array<Track, kLanes>& tracks,
                const std::array<const float*, kLanes>& samples, uint64_t count,
                std::array<BlockSums, kLanes>& sums) {
    sumIn<Quad, kLanes>(filters, followers, tracks, samples, count, sums);
}

void classifyInQuads(const Filters& filters, const SwingFollowers& followers,
                     std::array<Track, kLanes>& tracks, const std::array<const float*, kLanes>& samples,
                     uint64_t count, const std::array<Thresholds, kLanes>& thresholds, uint64_t* classes) {
    classifyIn<Quad, kLanes>(filters, followers, tracks, samples, count, thresholds, classes);
}
#endif

} // namespace

void sum(const Filters& filters, const SwingFollowers& followers, std::array<Track, 1>& tracks,
         const std::array<const float*, 1>& samples, uint64_t count, std::array<BlockSums, 1>& sums) {
    sumIn<double, 1>(filters, followers, tracks, samples, count, sums);
}

void sum(const Filters& filters, const SwingFollowers& followers, std::array<Track, kLanes>& tracks,
         const std::array<const float*, kLanes>& samples, uint64_t count,
         std::array<BlockSums, kLanes>& sums) {
    if (quadsRun())
        sumInQuads(filters, followers, tracks, samples, count, sums);
    else
        sumIn<Pair, kLanes>(filters, followers, tracks, samples, count, sums);
}

void classify(const Filters& filters, const SwingFollowers& followers, std::array<Track, 1>& tracks,
              const std::array<const float*, 1>& samples, uint64_t count,
              const std::array<Thresholds, 1>& thresholds, uint8_t* classes) {
    classifyIn<double, 1>(filters, followers, tracks, samples, count, thresholds, classes);
}

void classify(const Filters& filters, const SwingFollowers& followers, std::array<Track, kLanes>& tracks,
              const std::array<const float*, kLanes>& samples, uint64_t count,
              const std::array<Thresholds, kLanes>& thresholds, uint64_t* classes) {
    if (quadsRun())
        classifyInQuads(filters, followers, tracks, samples, count, thresholds, classes);
    else
        classifyIn<Pair, kLanes>(filters, followers, tracks, samples, count, thresholds, classes);
}

} // namespace RobustLanes
