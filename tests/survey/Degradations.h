#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// The faults that survey_degrade puts into a generated recording: filters, noises, level faults and
// the faults of worn tapes and their copies. A signal is a vector of samples at the scale of full
// scale (1.0); every random choice draws from the engine it is given, through the raw engine only, so
// that a seed gives the same recording with every standard library.
namespace survey {

using Signal = std::vector<double>;

// Samples [first, end) of a recording.
struct Stretch {
    size_t first;
    size_t end;
};

// A number in (0, 1).
double uniform(std::mt19937& engine);

// White gaussian noise of standard deviation sigma added to s (Box-Muller on pairs of samples).
void addWhiteNoise(Signal& s, double sigma, std::mt19937& engine);

// The data of every block of a clean recording (three levels: high, low, the zero line of its
// silences): a block is a tone of at least 100 equal pulses and the pulses that follow it up to the
// next silence of 2 ms or more, or the next such tone; its data stretch starts at the first pulse
// that leaves the tone.
std::vector<Stretch> dataStretches(const Signal& s, double rate);

// Filters and pulse shapes.
void butterworth(Signal& s, double rate, double hz, bool highPass); // 2nd order, Q = 1/sqrt(2)
void softEdges(Signal& s, double widthSamples);                     // raised-cosine edges
void wow(Signal& s, double rate, double depth, double hz);          // speed 1 + depth cos(2 pi hz t)
void allPass1(Signal& s, double rate, double hz);                   // phase -90 degrees at hz
void allPass2(Signal& s, double rate, double hz, double q);         // phase -180 degrees at hz
// The two tracks of a stereo head with an azimuth error mixed to mono: a copy delayed by
// delaySamples at gain g, the sum divided by 1 + g so that the level stays.
void comb(Signal& s, double delaySamples, double gain);

// Level faults of the tape: the level sinks to depth for holdSamples, with raised-cosine ramps of
// rampSamples on either side; a dropout leaves the zero line only (the noise comes later).
void dip(Signal& s, size_t holdStart, size_t holdSamples, size_t rampSamples, double depth);
void dropout(Signal& s, size_t start, size_t lengthSamples);
// High pulses (above the zero line) last 1 + share times as long as low ones; a high and a low pulse
// of equal length keep their sum. For a clean recording of three levels.
void asymmetricDuty(Signal& s, double share);
// Print-through: a copy of the signal offsetSamples earlier and one offsetSamples later, at gain.
void printThrough(Signal& s, size_t offsetSamples, double gain);

// Mains hum: hz and its harmonics 2 to 5 at 1/k of the fundamental, at phases drawn from the engine,
// the peak of their sum at `peak`.
void addHum(Signal& s, double rate, double hz, double peak, std::mt19937& engine);

// Coloured noises of n samples, their rms 1: pink (1/f from 20 Hz up, a sum of one-pole low-passes
// an octave apart), brown (1/f^2 above 10 Hz, a leaky integrator), white through a band-pass of two
// 2nd-order high-passes at lowHz and two 2nd-order low-passes at highHz.
Signal pinkNoise(size_t n, double rate, std::mt19937& engine);
Signal brownNoise(size_t n, double rate, std::mt19937& engine);
Signal bandNoise(size_t n, double rate, double lowHz, double highHz, std::mt19937& engine);

// Band-limited resampling (a Kaiser-windowed sinc, pass band up to 0.45 of the lower rate).
Signal resample(const Signal& s, uint32_t fromRate, uint32_t toRate);

} // namespace survey
