#pragma once

#include <cstdint>
#include <vector>

#include "player/SampleRenderer.h"
#include "tools/msxgen/TapeSignal.h"

namespace msxgen {

// How the pulses become samples: the player's wave shape (level, noise, drift, rounded edges) at a
// sample rate and width.
struct RenderOptions : player::WaveShape {
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 8;
};

// Samples in [-1, 1], one per sample of the recording.
std::vector<double> renderSamples(const TapeSignal& signal, const RenderOptions& options);

// A canonical PCM mono WAV file of the signal.
std::vector<uint8_t> renderWav(const TapeSignal& signal, const RenderOptions& options);

} // namespace msxgen
