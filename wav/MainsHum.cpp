#include "wav/MainsHum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kMainsFrequencies[] = {50, 60};
// Harmonics up to this frequency are measured: above it the tape signals hold energy of their own.
constexpr uint32_t kHighestHarmonicHz = 400;
// The hum is looked for in up to this many seconds spread over the recording.
constexpr size_t kProbeSeconds = 16;
// A harmonic stands clear when its amplitude is this many times that halfway to the next harmonic (where
// no hum is), and the hum is there when its harmonics together do and its fundamental is at least this
// share of the recording's deviation (weaker hum does not move a level decision).
constexpr double kClearRatio = 4.0;
constexpr double kHarmonicRatio = 3.0;
constexpr double kLeastShare = 0.01;
// The phasors run by multiplication and are set exactly again this often.
constexpr uint64_t kExactPhaseEvery = 4096;

// e^(-2πi·f·t/R) at sample t, from whole numbers so that it is exact however long the recording.
std::complex<double> phasorAt(uint64_t t, uint32_t hz, uint32_t rate) {
    const uint64_t turn = (t % rate) * hz % rate;
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(turn) / rate;
    return {std::cos(angle), std::sin(angle)};
}

// 2/n · Σ x[t]·e^(-2πi·f·t/R) over the n values from `first` on: the amplitude and phase of f there.
std::complex<double> amplitudeAt(std::span<const float> x, uint64_t first, uint32_t hz, uint32_t rate) {
    std::complex<double> sum = 0.0;
    std::complex<double> phasor;
    const std::complex<double> step = phasorAt(1, hz, rate);
    for (size_t i = 0; i < x.size(); ++i) {
        if (i % kExactPhaseEvery == 0)
            phasor = phasorAt(first + i, hz, rate);
        sum += static_cast<double>(x[i]) * phasor;
        phasor *= step;
    }
    return x.empty() ? sum : 2.0 * sum / static_cast<double>(x.size());
}

} // namespace

MainsHum::MainsHum(const ValueReader& read, uint64_t sampleCount, uint32_t sampleRate)
    : rate(sampleRate), secondSamples(std::max<uint32_t>(1, sampleRate)) {
    if (sampleRate == 0 || sampleCount < secondSamples)
        return;
    const uint64_t seconds = sampleCount / secondSamples;
    std::vector<float> buffer(secondSamples);
    const auto readSecond = [&](uint64_t s) {
        read(s * secondSamples, buffer);
        return std::span<const float>(buffer);
    };

    // The harmonics of each mains frequency and the frequencies halfway between them, over the probes.
    const size_t probes = static_cast<size_t>(std::min<uint64_t>(seconds, kProbeSeconds));
    struct Candidate {
        uint32_t hz;
        std::vector<double> at;
        std::vector<double> between;
    };
    std::vector<Candidate> candidates;
    for (const uint32_t mains : kMainsFrequencies) {
        const uint32_t count = std::min(kHighestHarmonicHz, sampleRate / 4) / mains;
        candidates.push_back({mains, std::vector<double>(count, 0.0), std::vector<double>(count, 0.0)});
    }
    double power = 0.0;
    for (size_t p = 0; p < probes; ++p) {
        const std::span<const float> x = readSecond(p * seconds / probes);
        const uint64_t first = p * seconds / probes * secondSamples;
        for (float v : x)
            power += static_cast<double>(v) * v;
        for (Candidate& c : candidates) {
            for (uint32_t k = 0; k < c.at.size(); ++k) {
                c.at[k] += std::abs(amplitudeAt(x, first, (k + 1) * c.hz, rate));
                c.between[k] += std::abs(amplitudeAt(x, first, (k + 1) * c.hz + c.hz / 2, rate));
            }
        }
    }
    const double deviation = std::sqrt(power / static_cast<double>(probes * secondSamples));
    const Candidate* found = nullptr;
    double strongest = 0.0;
    for (const Candidate& c : candidates) {
        double at = 0.0;
        double between = 0.0;
        for (size_t k = 0; k < c.at.size(); ++k) {
            at += c.at[k];
            between += c.between[k];
        }
        if (!c.at.empty() && at > kClearRatio * between && c.at[0] / probes > kLeastShare * deviation &&
            at > strongest) {
            strongest = at;
            found = &c;
        }
    }
    if (found == nullptr)
        return;
    hz = found->hz;
    for (uint32_t k = 0; k < found->at.size(); ++k)
        if (found->at[k] > kHarmonicRatio * found->between[k])
            harmonics.push_back(k + 1);
    if (harmonics.empty())
        return;

    amplitudes.resize(seconds * harmonics.size());
    for (uint64_t s = 0; s < seconds; ++s) {
        const std::span<const float> x = readSecond(s);
        for (size_t h = 0; h < harmonics.size(); ++h)
            amplitudes[s * harmonics.size() + h] = amplitudeAt(x, s * secondSamples, harmonics[h] * hz, rate);
    }
}

void MainsHum::remove(uint64_t first, std::span<float> values) const {
    if (!present())
        return;
    const uint64_t seconds = amplitudes.size() / harmonics.size();
    std::vector<std::complex<double>> phasor(harmonics.size());
    std::vector<std::complex<double>> step(harmonics.size());
    for (size_t h = 0; h < harmonics.size(); ++h)
        step[h] = std::conj(phasorAt(1, harmonics[h] * hz, rate));
    for (size_t i = 0; i < values.size(); ++i) {
        const uint64_t t = first + i;
        if (i % kExactPhaseEvery == 0)
            for (size_t h = 0; h < harmonics.size(); ++h)
                phasor[h] = std::conj(phasorAt(t, harmonics[h] * hz, rate));
        // Each second's measurement holds at its middle; between the middles the hum is interpolated.
        const double position =
            std::clamp((static_cast<double>(t) + 0.5) / static_cast<double>(secondSamples) - 0.5, 0.0,
                       static_cast<double>(seconds - 1));
        const uint64_t s = std::min<uint64_t>(static_cast<uint64_t>(position), seconds - 1);
        const uint64_t next = std::min(s + 1, seconds - 1);
        const double w = position - static_cast<double>(s);
        double hum = 0.0;
        for (size_t h = 0; h < harmonics.size(); ++h) {
            const std::complex<double> c = (1.0 - w) * measured(s, h) + w * measured(next, h);
            hum += (c * phasor[h]).real();
            phasor[h] *= step[h];
        }
        values[i] = static_cast<float>(values[i] - hum);
    }
}
