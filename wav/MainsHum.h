#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The mains hum of a recording (50 or 60 Hz and its harmonics up to 400 Hz), for the front ends that
// take it out before they decide levels. Tape signals hold little energy that low (every bit of both
// schemes is whole cycles of a kilohertz or more), so what stands there clear of the frequencies around
// it is hum; it is measured second by second and followed between the seconds.
class MainsHum {
public:
    // Fills `out` with the values of the samples from `first` on, in any unit (the hum comes in it).
    using ValueReader = std::function<void(uint64_t first, std::span<float> out)>;

    // No hum.
    MainsHum() = default;
    // Looks for hum in the recording of `sampleCount` values and measures it where it is found.
    MainsHum(const ValueReader& read, uint64_t sampleCount, uint32_t sampleRate);

    bool present() const { return !harmonics.empty(); }
    // 50 or 60; 0 when there is no hum.
    uint32_t mainsHz() const { return present() ? hz : 0; }
    // The harmonics taken out (1 is the mains frequency itself).
    const std::vector<uint32_t>& harmonicNumbers() const { return harmonics; }
    // Takes the hum out of the values of the samples from `first` on.
    void remove(uint64_t first, std::span<float> values) const;

private:
    // The amplitude and phase of each harmonic in second s, as the sum Σ x·e^(-iωt) over it gives them.
    std::complex<double> measured(size_t second, size_t harmonic) const {
        return amplitudes[second * harmonics.size() + harmonic];
    }

    uint32_t rate = 0;
    uint32_t hz = 0;
    uint64_t secondSamples = 1;
    std::vector<uint32_t> harmonics;
    std::vector<std::complex<double>> amplitudes;
};
