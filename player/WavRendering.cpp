/*
 * Streams a signal into a WAV file: the sample count goes into the header first, then each value
 * and its repeat count pass from renderer to writer.
 */
#include "player/WavRendering.h"

#include <sstream>

#include "wav/WavWriter.h"

namespace player {

bool writeWav(std::ostream& out, const WavFormat& format, const WaveShape& shape, const SignalMaker& play) {
    SampleCounter counter;
    play(counter);
    return writeWav(out, format, shape, counter.sampleCount(), play);
}

// `sampleCount` is used before `play` runs, so it must already match the signal.
bool writeWav(std::ostream& out, const WavFormat& format, const WaveShape& shape, uint64_t sampleCount,
              const SignalMaker& play) {
    WavWriter writer(out, format.sampleRate, format.bitsPerSample);
    if (!writer.writeHeader(sampleCount))
        return false;
    SampleRenderer renderer(format.sampleRate, shape,
                            [&writer](double value, uint64_t count) { writer.writeSamples(value, count); });
    play(renderer);
    // The renderer finishes before the writer, which must still accept samples from its callback.
    renderer.finish();
    return writer.finish();
}

std::vector<uint8_t> renderWav(const WavFormat& format, const WaveShape& shape, const SignalMaker& play) {
    std::ostringstream out(std::ios::binary);
    // Failure gives an empty vector, dropping any bytes already written.
    if (!writeWav(out, format, shape, play))
        return {};
    const std::string bytes = out.str();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace player
