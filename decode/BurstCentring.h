#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "decode/BurstSurvey.h"

// The centred signal x = v - c of one burst, window by window in order, so that a long burst is never held
// whole.
//
// The centre c lies halfway between the high and the low level of the samples within h that carry a signal:
// those whose power over 2.5 ms before and after each exceeds the noise by half the power of the amplitude.
// Where too few samples carry a signal, or they show one level only, or one of the two levels is the centre
// known already (one level of a lone pulse beside the zero line), the last centre found in the burst holds.
// The samples before the first centre of a burst take that centre when it comes within about 24 s at
// 44.1 kHz, else the mean of the recording. So a held level stays a level and a silence at the zero line
// stays at zero.
class BurstCentring {
public:
    BurstCentring(const BurstSurvey& survey, const BurstSurvey::Burst& burst);

    // The next window of the centred signal; empty at the end of the burst.
    std::span<const float> next();

private:
    // The low and high levels of the active samples around each sample of [from, to), NaN where they
    // cannot be told.
    void levelsOf(const FineStretch& values, uint64_t from, uint64_t to, std::vector<double>& lows,
                  std::vector<double>& highs) const;
    // The samples on either side of a window that its levels are worked out from.
    uint64_t marginSamples() const;
    // The centre those levels give, NaN where the centre known so far holds.
    double centreOf(double low, double high) const;

    const BurstSurvey& survey;
    BurstSurvey::Burst burst;
    uint64_t computed; // samples of the burst whose centre has been worked out
    double lastCentre;
    // The samples v at the start of the burst that wait for its first known centre.
    std::vector<float> waitingValues;
    std::vector<float> out;
};
