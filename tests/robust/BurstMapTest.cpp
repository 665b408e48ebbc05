#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robust/BurstMap.h"

namespace {

using Role = BurstMap::Role;
using Findings = BurstMap::Findings;
using Measures = BurstMap::Measures;

// The same measures with and without the hum, and how often the signal crosses its centre.
Findings humless(const Measures& m, uint16_t crossings) {
    return {m, m, crossings};
}

// Blocks of noise whose followers ride on its peaks (half swing 10, mean distance 2.4 as for a sigma
// of 3, peaks at 3.5 sigma) and blocks of square pulses with a half swing of 90.
const Findings kNoise = humless({10.0f, 10.5f, 2.4f, false}, 60);
const Findings kPulses = humless({92.0f, 95.0f, 88.0f, true}, 24);
// Pulses rounded by a narrow band: never near their levels, but far from the centre.
const Findings kRounded = humless({92.0f, 80.0f, 40.0f, false}, 24);
const Findings kDigitalSilence = humless({0.0f, 0.0f, 0.0f, true}, 0);
// Mains hum in a silence: a sine near its levels, with a few crossings a block; without it, the noise.
const Findings kHum{{30.0f, 31.0f, 19.0f, true}, {10.0f, 10.5f, 2.4f, false}, 3};
// A zero line that wanders slowly: without its slowest part still smooth, crossing rarely, and
// reaching little beyond itself.
const Findings kWander{{25.0f, 26.0f, 15.0f, true}, {8.0f, 8.2f, 4.8f, true}, 5};
// The first pulses of a burst late in a block: few crossings, but the block next to it crosses often.
const Findings kLateStart = humless({92.0f, 95.0f, 30.0f, false}, 2);
// The print-through of a neighbouring layer of the tape: the same pulses 30 dB down.
const Findings kPrintThrough = humless({2.9f, 3.0f, 2.8f, true}, 24);
// Square pulses sunk to `mean` (worn oxide): the followers still remember the swing before.
Findings dippedTo(float mean) {
    return humless({92.0f, mean * 1.08f, mean, true}, 24);
}

std::string roles(const std::vector<Findings>& blocks) {
    const BurstMap map(blocks, 1.0f);
    std::string text;
    for (uint64_t b = 0; b < blocks.size(); ++b)
        text += "NHBT"[static_cast<int>(map.role(b))];
    return text;
}

std::vector<Findings> blocks(std::initializer_list<std::pair<Findings, int>> runs) {
    std::vector<Findings> out;
    for (const auto& [findings, count] : runs)
        out.insert(out.end(), count, findings);
    return out;
}

} // namespace

TEST(BurstMap, RolesAroundBursts) {
    struct Case {
        const char* what;
        std::vector<Findings> blocks;
        std::string roles;
    };
    const Case cases[] = {
        {"a burst in noise", blocks({{kNoise, 3}, {kPulses, 4}, {kNoise, 3}}), "NNNHBBBTNN"},
        {"a lone block that looks like pulses is noise", blocks({{kNoise, 3}, {kPulses, 1}, {kNoise, 3}}),
         "NNNNNNN"},
        {"two blocks are a burst", blocks({{kNoise, 2}, {kPulses, 2}, {kNoise, 2}}), "NNHBTN"},
        {"rounded pulses next to noise", blocks({{kNoise, 3}, {kRounded, 3}, {kNoise, 2}}), "NNNHBBTN"},
        {"bursts that touch", blocks({{kPulses, 3}, {kNoise, 1}, {kPulses, 2}}), "HBBTBB"},
        {"digital silence", blocks({{kDigitalSilence, 3}}), "HBB"},
        {"hum in a silence", blocks({{kNoise, 2}, {kHum, 4}, {kPulses, 3}, {kHum, 3}}), "NNNNNNHBBTNN"},
        {"a wandering zero line", blocks({{kWander, 4}, {kPulses, 3}, {kWander, 3}}), "NNNNHBBTNN"},
        {"a burst that starts late in a block",
         blocks({{kNoise, 2}, {kLateStart, 1}, {kPulses, 3}, {kNoise, 2}}), "NNHBBBTN"},
        {"print-through in a silence",
         blocks({{kPulses, 3}, {kDigitalSilence, 2}, {kPrintThrough, 4}, {kDigitalSilence, 2}}),
         "HBBBBTNNNHB"},
        {"a dip inside a burst", blocks({{kNoise, 2}, {kPulses, 3}, {dippedTo(20.0f), 2}, {kPulses, 3}}),
         "NNHBBBBBBB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roles(c.blocks), c.roles) << c.what;
}

TEST(BurstMap, NoiseFarFromAnySignalStaysNoise) {
    // More than 3 s from any pulses the noise has the largest swing around, but it never reaches far
    // beyond its own mean distance; digital silence in between does not hide how loud the noise is.
    std::vector<Findings> recording = blocks({{kNoise, 500}, {kDigitalSilence, 50}, {kNoise, 500}});
    const std::string expected =
        std::string(500, 'N') + "H" + std::string(49, 'B') + "T" + std::string(499, 'N');
    EXPECT_EQ(roles(recording), expected);
}

TEST(BurstMap, SwingFloorIsTheLargestSwingWithinFiftyMilliseconds) {
    std::vector<Findings> recording = blocks({{kNoise, 20}, {kPulses, 1}, {kNoise, 20}});
    const BurstMap map(recording, 1.0f);
    for (uint64_t b = 0; b < recording.size(); ++b) {
        const bool near = b >= 15 && b <= 25;
        EXPECT_EQ(map.swingFloor(b), near ? kPulses.signal.largestSwing : kNoise.signal.largestSwing) << b;
    }
}

TEST(BurstMap, ADipIsDecidedByItsOwnLevelWhereItStandsClearOfTheNoise) {
    // A dip of two blocks inside a burst: the blocks on either side take its level too, as the dip
    // starts and ends within them. One that sinks too close to the noise is decided as the burst around.
    struct Case {
        const char* what;
        Findings around;
        float dipMean;
        float level; // of the dip and the blocks on either side; 0: no dip
    };
    const Case cases[] = {
        {"in noise, clear of it", kNoise, 20.0f, 20.0f},
        {"in noise, sunk into it", kNoise, 9.0f, 0.0f},
        {"in digital silence", kDigitalSilence, 9.0f, 9.0f},
        {"not deep enough", kNoise, 50.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const std::vector<Findings> recording =
            blocks({{c.around, 20}, {kPulses, 5}, {dippedTo(c.dipMean), 2}, {kPulses, 5}, {c.around, 20}});
        const BurstMap map(recording, 1.0f);
        for (uint64_t b = 20; b < 32; ++b) {
            const bool inDip = b >= 24 && b <= 27;
            EXPECT_EQ(map.dipLevel(b), inDip ? c.level : 0.0f) << c.what << ", block " << b;
            EXPECT_NE(map.role(b), Role::Noise) << c.what << ", block " << b;
        }
        EXPECT_EQ(map.dipLevel(10), 0.0f) << c.what;
    }
}
