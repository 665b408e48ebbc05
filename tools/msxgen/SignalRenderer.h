#pragma once

#include <cstdint>
#include <vector>

#include "tools/msxgen/TapeSignal.h"

namespace msxgen {

// How the pulses become samples (drawn by the player's sample renderer).
struct RenderOptions {
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 8;
    // Peak level as a fraction of full scale.
    double amplitude = 0.8;
    // Gaussian noise, standard deviation as a fraction of full scale; seeded, so reproducible.
    double noise = 0.0;
    uint32_t seed = 1;
    // Whether the noise goes on in the silences (tape hiss) or only with the signal.
    bool noiseInSilence = true;
    // Slow drift: the zero line wanders by up to this fraction of the peak level and the gain sinks
    // by up to half of it.
    double drift = 0.0;
    // Width of each edge as a raised-cosine transition, in samples; 0 gives square edges.
    double edgeSamples = 0.0;
};

// Samples in [-1, 1], one per sample of the recording.
std::vector<double> renderSamples(const TapeSignal& signal, const RenderOptions& options);

// A canonical PCM mono WAV file of the signal.
std::vector<uint8_t> renderWav(const TapeSignal& signal, const RenderOptions& options);

} // namespace msxgen
