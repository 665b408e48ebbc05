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
    // The level of a dip (the least mean distance from the centre of its blocks) for its blocks and the
    // block on either side, where it starts and ends; 0 for every other block. The signal sinks (worn
    // oxide) and comes back within a few blocks, reaching far less than the burst around it but standing
    // above the noise. Such blocks belong to their burst, and are decided by the level of the dip.
    float dipLevel(uint64_t block) const { return dipLevels[block]; }
    // The mean distance from the centre of the quietest noise around a block; 0 where there is only
    // digital silence.
    float noiseLevel(uint64_t block) const { return noiseLevels[block]; }

private:
    void findDips(const std::vector<Findings>& blocks, const std::vector<float>& noise);

    std::vector<Role> roles;
    std::vector<float> floors;
    std::vector<float> dipLevels;
    std::vector<float> noiseLevels;
};
