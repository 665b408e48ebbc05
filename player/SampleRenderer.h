#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "player/SignalSink.h"

namespace player {

// How the stretches of a signal are drawn as sample values in [-1, 1]. The default is a plain
// square wave; the rest imitates a worn recording.
struct WaveShape {
    // Peak level as a fraction of full scale.
    double amplitude = 0.8;
    // Gaussian noise, standard deviation as a fraction of full scale; seeded, so reproducible.
    double noise = 0.0;
    uint32_t seed = 1;
    // Whether the noise goes on in the silences (tape hiss) or only with the pulses.
    bool noiseInSilence = true;
    // Slow drift: the zero line wanders by up to this fraction of the peak level and the gain sinks by
    // up to half of it.
    double drift = 0.0;
    // Width of each edge as a raised-cosine transition, in samples; 0 gives square edges.
    double edgeSamples = 0.0;

    bool isSquare() const { return noise <= 0.0 && drift <= 0.0 && edgeSamples <= 0.0; }
};

// Draws a signal sample by sample, as the stretches arrive: sample i takes the value of the stretch
// that holds the instant i, shaped as the WaveShape says (an edge is never wider than the stretches on
// either side of it). A stretch is drawn once the one after it is known; finish() draws the last.
class SampleRenderer : public SignalSink {
public:
    // Receives `count` samples of one value, in order.
    using SampleOutput = std::function<void(double value, uint64_t count)>;

    SampleRenderer(uint32_t sampleRate, const WaveShape& shape, SampleOutput output);

    void stretch(SignalLevel level, double lengthSamples) override;
    // Draws the last stretch; the recording then holds SampleCounter's count of samples.
    void finish();
    uint64_t samplesDrawn() const { return nextSample; }

private:
    struct Stretch {
        double start;
        double end;
        double length;
        double level;
        bool silence;
    };

    // Draws the samples of `current` (which has `next` after it, unless it is the last).
    void draw(const Stretch* next);
    double shapedValue(double t, const Stretch* next);
    double gaussian();

    uint32_t sampleRate;
    WaveShape shape;
    SampleOutput output;
    std::optional<Stretch> previous;
    std::optional<Stretch> current;
    double end = 0.0;
    uint64_t nextSample = 0;
    // Gaussian numbers from the standard Mersenne Twister by Box-Muller, so that a seed gives the same
    // noise with every standard library.
    std::mt19937 engine;
    double spare = 0.0;
    bool hasSpare = false;
};

} // namespace player
