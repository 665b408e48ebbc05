// Up to a noise floor per recording and kind of noise, every block of every seed comes through a
// default rip with exactly its bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/NoisyMsxTape.h"

namespace {

using noisy_msx::kNoises;
using noisy_msx::kRecordings;

struct Floor {
    size_t noise;     // of kNoises
    size_t recording; // of kRecordings
    double upTo;      // the highest level at which every block must come through
};

const Floor kFloors[] = {
    {0, 0, 3},  {0, 1, 4},  {0, 2, 3},  {0, 3, 4},  // noise everywhere
    {1, 0, 20}, {1, 1, 30}, {1, 2, 20}, {1, 3, 30}, // on the signal only
    {2, 0, 10}, {2, 1, 20}, {2, 2, 10}, {2, 3, 20}, // rounded and drifting
};

class NoiseFloor : public testing::TestWithParam<Floor> {};

TEST_P(NoiseFloor, EveryBlockComesThroughUpToTheFloor) {
    const Floor floor = GetParam();
    const noisy_msx::Noise& noise = kNoises[floor.noise];
    const noisy_msx::Recording& recording = kRecordings[floor.recording];
    const msxgen::TapeLayout layout = noisy_msx::basicAndBinary(recording);
    for (double level : noise.levels) {
        if (level > floor.upTo)
            break;
        for (uint32_t seed : noisy_msx::kSeeds)
            EXPECT_EQ(noisy_msx::exactBlocks(layout, noisy_msx::renderOptions(recording, noise, level, seed)),
                      static_cast<int>(layout.blocks.size()))
                << noise.name << ", " << recording.name << ", noise " << level << "%, seed " << seed;
    }
}

std::string floorName(const testing::TestParamInfo<Floor>& info) {
    static const char* const kinds[] = {"Everywhere", "OnTheSignal", "Rounded"};
    const noisy_msx::Recording& recording = kRecordings[info.param.recording];
    return std::string(kinds[info.param.noise]) + "_" + std::to_string(recording.sampleRate) + "Hz_" +
           std::to_string(static_cast<int>(recording.baud)) + "baud";
}

INSTANTIATE_TEST_SUITE_P(Recordings, NoiseFloor, testing::ValuesIn(kFloors), floorName);

} // namespace
