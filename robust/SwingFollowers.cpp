/*
 * Derives the followers' per-sample weights from the sample rate.
 */
#include "robust/SwingFollowers.h"

#include <algorithm>
#include <cmath>

SwingFollowers::SwingFollowers(uint32_t sampleRate) {
    constexpr double releaseSeconds = 0.010;
    // Rate 0 counts as 1, avoiding a zero divisor.
    keep = std::exp(-1.0 / (releaseSeconds * std::max<uint32_t>(sampleRate, 1)));
    release = 1.0 - keep;
}
