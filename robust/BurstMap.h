#pragma once

#include <cstdint>
#include <vector>

// Where a recording holds a signal and where only noise, block by block (10 ms), from what the first
// pass of the robust front end found in each block; and the swing floor of each block, the least
// hysteresis of the decision there.
class BurstMap {
public:
    // What the first pass found of a signal in one block.
    struct Measures {
        float largestSwing = 0;    // largest half swing of the followers
        float largestDistance = 0; // largest distance of the filtered signal from the centre
        float meanDistance = 0;
        // Whether the mean distance from the centre is at least half the mean half swing: square pulses
        // spend their time near their levels, noise near its centre.
        bool nearLevels = false;
        bool operator==(const Measures&) const = default;
    };
    // What it found of the filtered signal, and of the same without its hum.
    struct Findings {
        Measures signal;
        Measures withoutHum;
        // How often the signal without its hum crossed its centre: the pulses of every tape scheme
        // cross it many times in a block, noise too, hum and a wandering zero line only a few times.
        uint16_t crossings = 0;
        bool operator==(const Findings&) const = default;
    };

    // Noise alone gets no level; a burst of signal starts with its head block, and its tail block
    // follows it.
    enum class Role : uint8_t { Noise, Head, Burst, Tail };

    BurstMap() = default;
    // `quantum` is the step of the samples, in the units of the findings.
    BurstMap(const std::vector<Findings>& blocks, float quantum);

    Role role(uint64_t block) const { return roles[block]; }
    float swingFloor(uint64_t block) const { return floors[block]; }

private:
    std::vector<Role> roles;
    std::vector<float> floors;
};
