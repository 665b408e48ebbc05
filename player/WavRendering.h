#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "player/SampleRenderer.h"
#include "player/SignalSink.h"

namespace player {

struct WavFormat {
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 8;
};

// Makes a signal twice: once to count its samples for the WAV header, once to draw them, so that no
// recording has to be held in memory. `play` must make the same signal both times.
using SignalMaker = std::function<void(SignalSink&)>;

// Writes the signal as a PCM mono WAV file on the stream; false when the format cannot be written, the
// signal has more samples than a WAV file holds, or the stream fails.
bool writeWav(std::ostream& out, const WavFormat& format, const WaveShape& shape, const SignalMaker& play);
// The same for a signal whose samples were counted already (SampleCounter): `play` runs once.
bool writeWav(std::ostream& out, const WavFormat& format, const WaveShape& shape, uint64_t sampleCount,
              const SignalMaker& play);

// The same as the bytes of a file.
std::vector<uint8_t> renderWav(const WavFormat& format, const WaveShape& shape, const SignalMaker& play);

} // namespace player
