#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace test_support {

// Offset-binary samples of a tape, built piece by piece: square-wave pulses and silences, with or
// without gaussian noise.
class NoisyTape {
public:
    explicit NoisyTape(uint32_t seed = 7) : random(seed) {}

    NoisyTape& pulses(const std::vector<uint32_t>& lengths, int amplitude, double noise = 0) {
        for (uint32_t length : lengths) {
            for (uint32_t i = 0; i < length; ++i)
                put(high ? amplitude : -amplitude, noise);
            high = !high;
        }
        return *this;
    }
    // KCS-like bits: random bits as two pulses of 2 units or four of 1 unit.
    NoisyTape& bits(uint32_t count, uint32_t unit, int amplitude, double noise) {
        std::vector<uint32_t> lengths;
        for (uint32_t b = 0; b < count; ++b) {
            const bool one = random() & 1;
            lengths.insert(lengths.end(), one ? 4 : 2, one ? unit : 2 * unit);
        }
        return pulses(lengths, amplitude, noise);
    }
    NoisyTape& silence(uint32_t length, double noise = 0) {
        for (uint32_t i = 0; i < length; ++i)
            put(0, noise);
        return *this;
    }
    std::vector<uint8_t> samples() const { return bytes; }

private:
    void put(int level, double noise) {
        const double v = level + (noise > 0 ? noise * gauss(random) : 0.0);
        bytes.push_back(static_cast<uint8_t>(std::clamp(std::lround(v), -128L, 127L) + 128));
    }

    std::mt19937 random;
    std::normal_distribution<double> gauss;
    bool high = true;
    std::vector<uint8_t> bytes;
};

// A tape at 44.1 kHz whose chunk borders (at every few 10 ms blocks) fall inside pilots, bytes, noisy
// silences and long digital silences after loud blocks, where a guess from a few blocks back stays wrong
// for long, and inside a faint signal right after a loud one, where followers of the swing still remember
// the loud one. Its silences cut it into bursts of different pilots.
inline std::vector<uint8_t> variedTape() {
    NoisyTape tape;
    tape.silence(3000)
        .pulses(std::vector<uint32_t>(600, 18), 90, 12)
        .bits(200, 9, 90, 12)
        .silence(30000)
        .pulses(std::vector<uint32_t>(300, 9), 60, 4)
        .bits(100, 5, 100, 20)
        .silence(20000, 6)
        .bits(150, 9, 25, 3)
        .silence(9000)
        .pulses(std::vector<uint32_t>(600, 18), 100)
        .silence(300)
        .bits(300, 9, 40, 0)
        .silence(500);
    return tape.samples();
}

} // namespace test_support
