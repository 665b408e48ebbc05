/*
 * Completes the shared design with a numerator that passes a constant level unchanged.
 */
#include "robust/LowPassFilter.h"

LowPassFilter::LowPassFilter(uint32_t sampleRate, uint32_t cornerHz) {
    double cosw0 = 0, a0 = 1;
    if (!design(sampleRate, cornerHz, cosw0, a0))
        return;
    b0 = (1.0 - cosw0) / 2.0 / a0;
    b1 = (1.0 - cosw0) / a0;
    b2 = b0;
}
