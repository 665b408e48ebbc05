#include "tools/msxgen/SignalRenderer.h"

#include "player/SampleRenderer.h"
#include "player/WavRendering.h"

namespace msxgen {

namespace {

// The segments as stretches: pulses alternate between high and low starting high, silences lie on
// the zero line and leave the alternation as it was.
void play(const TapeSignal& signal, player::SignalSink& sink) {
    player::SignalLevel next = player::SignalLevel::High;
    for (const TapeSignal::Segment& segment : signal.segments) {
        if (segment.silence) {
            sink.stretch(player::SignalLevel::ZeroLine, segment.lengthSamples);
        } else {
            sink.stretch(next, segment.lengthSamples);
            next = player::opposite(next);
        }
    }
}

} // namespace

std::vector<double> renderSamples(const TapeSignal& signal, const RenderOptions& options) {
    std::vector<double> samples;
    player::SampleRenderer renderer(options.sampleRate, options, [&samples](double value, uint64_t count) {
        samples.insert(samples.end(), count, value);
    });
    play(signal, renderer);
    renderer.finish();
    return samples;
}

std::vector<uint8_t> renderWav(const TapeSignal& signal, const RenderOptions& options) {
    const player::WavFormat format{options.sampleRate,
                                   static_cast<uint16_t>(options.bitsPerSample == 16 ? 16 : 8)};
    return player::renderWav(format, options, [&signal](player::SignalSink& sink) { play(signal, sink); });
}

} // namespace msxgen
