#pragma once

#include <array>
#include <cstdint>

#include "robust/HumFilter.h"
#include "robust/LowPassFilter.h"
#include "robust/SwingFollowers.h"

// The arithmetic of the robust front end on several stretches of a recording at once. One stretch waits
// at every sample for the one before it, through the filter's feedback and the followers; stretches
// side by side, in the lanes of vector registers, overlap those waits. Each lane does the operations of
// the scalar filter and followers in their order, so every stretch gets the results of a run on its own.
namespace RobustLanes {

// The filters of the samples: the low-pass ahead of the followers that the decision reads, and the hum
// filter after it, which only the first pass runs, to tell signal from hum and a wandering zero line.
struct Filters {
    HumFilter hum;
    LowPassFilter lowPass;
};

// Everything the front end carries from one sample to the next.
struct Track {
    LowPassFilter::Memory filter;
    SwingFollowers::State swing;
    HumFilter::Memory hum;

    bool operator==(const Track&) const = default;
};

// Stretches side by side: one vector of four doubles where the processor has AVX2, two of two (SSE2)
// where not.
constexpr unsigned kLanes = 4;

// What the first pass gathers over a block: of the filtered signal from its followers, and of the same
// without its hum (which is centred on 0) its magnitude and how often it went from clearly above 0 (by
// kCrossingShare of the half swing of the filtered signal) to clearly below it, or back.
struct BlockSums {
    double largestSwing = 0, largestDistance = 0, swingSum = 0, distanceSum = 0;
    double largestHumless = 0, humlessSum = 0, crossings = 0;
    bool operator==(const BlockSums&) const = default;
};
constexpr double kCrossingShare = 0.3;

// The lanes work in steps of an 8-bit sample, in which the thresholds of the front end are written: full
// scale is 128 of them, a power of two, so the samples of 8- and 16-bit files stay exact.
constexpr double kStepsPerFullScale = 128.0;

// Runs `count` samples (fractions of full scale) of one stretch or of kLanes side by
// side: stretch l from samples[l] on, its track carried on in tracks[l], its sums gathered in sums[l].
void sum(const Filters& filters, const SwingFollowers& followers, std::array<Track, 1>& tracks,
         const std::array<const float*, 1>& samples, uint64_t count, std::array<BlockSums, 1>& sums);
void sum(const Filters& filters, const SwingFollowers& followers, std::array<Track, kLanes>& tracks,
         const std::array<const float*, kLanes>& samples, uint64_t count,
         std::array<BlockSums, kLanes>& sums);

// What the second pass needs to know of a block of a stretch to classify its samples.
struct Thresholds {
    double swingShare;      // share of the half swing in the hysteresis
    double leastHysteresis; // the least hysteresis
    double strong;          // how far from the centre a sample belongs to a burst
    double centreBefore;    // the centre before the block
};

// The classes of a sample, as bits of a word: above the centre by more than the hysteresis, below it
// by more, at least `strong` from the centre, at least `strong` from the centre before the block.
namespace Class {
constexpr uint8_t high = 1;
constexpr uint8_t low = 2;
constexpr uint8_t strong = 4;
constexpr uint8_t strongFromBefore = 8;
} // namespace Class

// The same runs, classifying sample i of stretch l with thresholds[l] into classes[i * N + l], N being
// the number of stretches. A lone stretch takes a byte a sample; stretches side by side a word each, so
// that every lane is stored whole from its vector.
void classify(const Filters& filters, const SwingFollowers& followers, std::array<Track, 1>& tracks,
              const std::array<const float*, 1>& samples, uint64_t count,
              const std::array<Thresholds, 1>& thresholds, uint8_t* classes);
void classify(const Filters& filters, const SwingFollowers& followers, std::array<Track, kLanes>& tracks,
              const std::array<const float*, kLanes>& samples, uint64_t count,
              const std::array<Thresholds, kLanes>& thresholds, uint64_t* classes);

} // namespace RobustLanes
