/*
 * Builds a complete high-pass in its constructor, using the same denominator formulas as
 * Biquad::design.
 */
#include "robust/HumFilter.h"

#include <cmath>
#include <numbers>

HumFilter::HumFilter(uint32_t sampleRate, uint32_t cornerHz) {
    if (cornerHz == 0 || static_cast<double>(cornerHz) >= 0.45 * static_cast<double>(sampleRate))
        return;
    on = true;
    const double w0 = 2.0 * std::numbers::pi * cornerHz / sampleRate;
    // sin(w0) / 2Q with Q = 1/sqrt(2)
    const double alpha = std::sin(w0) / std::numbers::sqrt2;
    const double cosw0 = std::cos(w0);
    const double a0 = 1.0 + alpha;
    // b0, b1 and b2 sum to zero, so a constant input settles at 0, as steady() assumes.
    b0 = (1.0 + cosw0) / 2.0 / a0;
    b1 = -(1.0 + cosw0) / a0;
    b2 = b0;
    a1 = -2.0 * cosw0 / a0;
    a2 = (1.0 - alpha) / a0;
}
