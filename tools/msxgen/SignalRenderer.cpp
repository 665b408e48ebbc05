#include "tools/msxgen/SignalRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "wav/WavHeader.h"

namespace msxgen {

namespace {

// Gaussian numbers from the standard Mersenne Twister by Box-Muller, so that a seed gives the same
// noise with every standard library.
class GaussianNoise {
public:
    explicit GaussianNoise(uint32_t seed) : engine(seed) {}

    double next() {
        if (hasSpare) {
            hasSpare = false;
            return spare;
        }
        const double u1 = (static_cast<double>(engine()) + 1.0) / 4294967297.0;
        const double u2 = (static_cast<double>(engine()) + 1.0) / 4294967297.0;
        const double radius = std::sqrt(-2.0 * std::log(u1));
        spare = radius * std::sin(2.0 * std::numbers::pi * u2);
        hasSpare = true;
        return radius * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    std::mt19937 engine;
    double spare = 0.0;
    bool hasSpare = false;
};

// Level of each segment: pulses alternate between +1 and -1 starting high, silences are 0.
std::vector<double> segmentLevels(const TapeSignal& signal) {
    std::vector<double> levels;
    double next = 1.0;
    for (const TapeSignal::Segment& segment : signal.segments) {
        if (segment.silence) {
            levels.push_back(0.0);
        } else {
            levels.push_back(next);
            next = -next;
        }
    }
    return levels;
}

double raisedCosine(double x) {
    return (1.0 - std::cos(std::numbers::pi * x)) / 2.0;
}

} // namespace

std::vector<double> renderSamples(const TapeSignal& signal, const RenderOptions& options) {
    const std::vector<TapeSignal::Segment>& segments = signal.segments;
    const std::vector<double> levels = segmentLevels(signal);
    std::vector<double> edges(segments.size() + 1, 0.0);
    for (size_t s = 0; s < segments.size(); ++s)
        edges[s + 1] = edges[s] + segments[s].lengthSamples;
    // An edge is no wider than the segments on either side of it.
    std::vector<double> widths(edges.size(), 0.0);
    for (size_t e = 1; e + 1 < edges.size(); ++e)
        widths[e] = std::min({options.edgeSamples, segments[e - 1].lengthSamples, segments[e].lengthSamples});

    const uint64_t count = static_cast<uint64_t>(std::ceil(edges.back()));
    std::vector<double> samples(count, 0.0);
    GaussianNoise noise(options.seed);
    const double rate = options.sampleRate;
    size_t s = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i);
        while (s + 1 < segments.size() && t >= edges[s + 1])
            ++s;
        double value = levels[s];
        const double before = t - edges[s];
        if (s > 0 && before < widths[s] / 2.0)
            value = levels[s - 1] + (levels[s] - levels[s - 1]) * raisedCosine(0.5 + before / widths[s]);
        const double after = edges[s + 1] - t;
        if (s + 1 < segments.size() && after < widths[s + 1] / 2.0)
            value = levels[s] + (levels[s + 1] - levels[s]) * raisedCosine(0.5 - after / widths[s + 1]);
        if (options.drift > 0) {
            const double seconds = t / rate;
            const double gain =
                1.0 - 0.5 * options.drift * (1.0 - std::cos(2.0 * std::numbers::pi * seconds / 7.0));
            const double offset = options.drift * std::sin(2.0 * std::numbers::pi * seconds / 3.0);
            value = value * gain + offset;
        }
        value *= options.amplitude;
        if (options.noise > 0) {
            // One draw per sample either way, so a seed gives the same noise on the signal.
            const double n = options.noise * noise.next();
            if (options.noiseInSilence || !segments[s].silence)
                value += n;
        }
        samples[i] = std::clamp(value, -1.0, 1.0);
    }
    return samples;
}

std::vector<uint8_t> renderWav(const TapeSignal& signal, const RenderOptions& options) {
    const std::vector<double> samples = renderSamples(signal, options);
    const bool wide = options.bitsPerSample == 16;
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * (wide ? 2 : 1));
    const WavHeader header = WavHeader::pcmMono(options.sampleRate, wide ? 16 : 8, dataSize);
    std::vector<uint8_t> bytes(WavHeader::kSize);
    header.toBytes(bytes.data());
    bytes.reserve(WavHeader::kSize + dataSize);
    for (double v : samples) {
        if (wide) {
            const auto value = static_cast<int16_t>(std::lround(v * 32767.0));
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        } else {
            bytes.push_back(static_cast<uint8_t>(std::clamp<long>(128 + std::lround(v * 127.0), 0, 255)));
        }
    }
    return bytes;
}

} // namespace msxgen
