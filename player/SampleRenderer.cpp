/*
 * Draws a signal's stretches as sample values, one stretch behind its input, because the shape of
 * an edge depends on the stretches on both sides. Each new stretch triggers the drawing of the one
 * before it, and the finishing call draws the one still waiting. A square wave goes out as runs of
 * equal samples; other shapes are computed sample by sample, with edges first, then drift, peak
 * level and noise.
 */
#include "player/SampleRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace player {

namespace {

// The number of whole sample positions below `position`: the samples of a signal that ends there.
uint64_t samplesBefore(double position) {
    // Both 2.5 and 3.0 give 3 (samples 0, 1 and 2), as a sample exactly on the end belongs to the
    // next stretch.
    return position > 0.0 ? static_cast<uint64_t>(std::ceil(position)) : 0;
}

double raisedCosine(double x) {
    return (1.0 - std::cos(std::numbers::pi * x)) / 2.0;
}

double levelValue(SignalLevel level) {
    return static_cast<double>(static_cast<int8_t>(level));
}

} // namespace

uint64_t SampleCounter::sampleCount() const {
    return samplesBefore(end);
}

SampleRenderer::SampleRenderer(uint32_t sampleRate, const WaveShape& shape, SampleOutput output)
    : sampleRate(sampleRate), shape(shape), output(std::move(output)), engine(shape.seed) {}

void SampleRenderer::stretch(SignalLevel level, double lengthSamples) {
    const Stretch next{end, end + lengthSamples, lengthSamples, levelValue(level),
                       level == SignalLevel::ZeroLine};
    end = next.end;
    // Drawing reads `previous` and `current`, so it has to happen before they move on.
    if (current)
        draw(&next);
    previous = current;
    current = next;
}

void SampleRenderer::finish() {
    if (current)
        draw(nullptr);
    previous = current;
    current.reset();
}

void SampleRenderer::draw(const Stretch* next) {
    const uint64_t stop = samplesBefore(current->end);
    // A stretch may lie between two sample positions, such as 4.2 to 4.9, and then draws nothing.
    if (stop <= nextSample)
        return;
    if (shape.isSquare()) {
        output(std::clamp(current->level * shape.amplitude, -1.0, 1.0), stop - nextSample);
        nextSample = stop;
        return;
    }
    for (; nextSample < stop; ++nextSample)
        output(shapedValue(static_cast<double>(nextSample), next), 1);
}

double SampleRenderer::shapedValue(double t, const Stretch* next) {
    const Stretch& now = *current;
    double value = now.level;
    if (previous) {
        // The transition is centred on the edge, and this stretch draws its second half. With a
        // width of 4, one sample after a low-to-high edge the cosine gives 0.85 and the value is
        // 0.71. A width of 0 fails the test below, so nothing is divided by it.
        const double width = std::min({shape.edgeSamples, previous->length, now.length});
        const double before = t - now.start;
        if (before < width / 2.0)
            value = previous->level + (now.level - previous->level) * raisedCosine(0.5 + before / width);
    }
    if (next) {
        // Neither width exceeds this stretch's length, so the two half transitions meet in its
        // middle at most and never overlap.
        const double width = std::min({shape.edgeSamples, now.length, next->length});
        const double after = now.end - t;
        if (after < width / 2.0)
            value = now.level + (next->level - now.level) * raisedCosine(0.5 - after / width);
    }
    if (shape.drift > 0) {
        const double seconds = t / sampleRate;
        const double gain =
            1.0 - 0.5 * shape.drift * (1.0 - std::cos(2.0 * std::numbers::pi * seconds / 7.0));
        const double offset = shape.drift * std::sin(2.0 * std::numbers::pi * seconds / 3.0);
        value = value * gain + offset;
    }
    value *= shape.amplitude;
    if (shape.noise > 0) {
        // One draw per sample either way, so a seed gives the same noise on the signal.
        const double n = shape.noise * gaussian();
        if (shape.noiseInSilence || !now.silence)
            value += n;
    }
    return std::clamp(value, -1.0, 1.0);
}

double SampleRenderer::gaussian() {
    if (hasSpare) {
        hasSpare = false;
        return spare;
    }
    // The engine gives 0 to 2^32 - 1, so this lies strictly between 0 and 1 and the logarithm
    // stays finite.
    const double u1 = (static_cast<double>(engine()) + 1.0) / 4294967297.0;
    const double u2 = (static_cast<double>(engine()) + 1.0) / 4294967297.0;
    const double radius = std::sqrt(-2.0 * std::log(u1));
    // Each pair of draws yields two numbers; the second waits for the next call.
    spare = radius * std::sin(2.0 * std::numbers::pi * u2);
    hasSpare = true;
    return radius * std::cos(2.0 * std::numbers::pi * u2);
}

} // namespace player
