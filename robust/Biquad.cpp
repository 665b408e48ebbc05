/*
 * Computes the feedback half of a filter, already divided by a0; the derived constructor must
 * divide its own b0, b1 and b2 by a0 too.
 */
#include "robust/Biquad.h"

#include <cmath>
#include <numbers>

bool Biquad::design(uint32_t sampleRate, uint32_t cornerHz, double& cosw0, double& a0) {
    // At 44100 Hz, corners from 19845 Hz up are refused.
    if (cornerHz == 0 || static_cast<double>(cornerHz) >= 0.45 * static_cast<double>(sampleRate))
        return false;
    on = true;
    const double w0 = 2.0 * std::numbers::pi * cornerHz / sampleRate;
    // sin(w0) / 2Q with Q = 1/sqrt(2)
    const double alpha = std::sin(w0) / std::numbers::sqrt2;
    cosw0 = std::cos(w0);
    a0 = 1.0 + alpha;
    a1 = -2.0 * cosw0 / a0;
    a2 = (1.0 - alpha) / a0;
    return true;
}
