// tsx2wav against an independent player: Debian's tape2wav (fuse-emulator-utils) on a TZX file that
// tapeconv made from a TAP file of several blocks. At rates with a whole number of T-states per sample
// both give the same pulses, each within one sample; tsx2wav's edges all sit at the sample nearest to
// their exact time, so it does not drift; and both recordings rip to the same #10 data. Skipped where
// tape2wav or tapeconv is missing.

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/RunProgram.h"
#include "tests/support/ExternalTools.h"
#include "tools/tapegen/TapFile.h"
#include "tzx/TZX_Class.h"
#include "tzx/TapeClock.h"
#include "wav/WAV_Class.h"

namespace player_test {
namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The lengths of the pulses of a recording, in samples: a sample well above or below the zero line
// sets the level, one near it (a silence) keeps the level it follows, as a pulse detector sees it.
std::vector<int64_t> pulseLengths(const fs::path& file) {
    const WAV_Class recording(file.string());
    const uint8_t* samples = recording.getSamples();
    std::vector<int64_t> lengths;
    int level = 0;
    int64_t start = 0;
    for (uint64_t i = 0; i < recording.getSampleCount(); ++i) {
        const int now = samples[i] >= 160 ? 1 : samples[i] <= 96 ? -1 : level;
        if (now != level && level != 0) {
            lengths.push_back(static_cast<int64_t>(i) - start);
            start = static_cast<int64_t>(i);
        }
        if (level == 0)
            start = 0;
        level = now;
    }
    lengths.push_back(static_cast<int64_t>(recording.getSampleCount()) - start);
    return lengths;
}

// The exact time of every edge of the ROM's rendering of the blocks with a pause of 1000 ms after
// each, in T-states.
std::vector<uint64_t> romEdges(const std::vector<tapegen::Bytes>& blocks) {
    std::vector<uint64_t> edges;
    uint64_t t = 0;
    const auto pulse = [&](uint64_t length) { edges.push_back(t += length); };
    for (const tapegen::Bytes& block : blocks) {
        const int pilot = block[0] < 0x80 ? 8063 : 3223;
        for (int i = 0; i < pilot; ++i)
            pulse(2168);
        pulse(667);
        pulse(735);
        for (uint8_t byte : block)
            for (int k = 7; k >= 0; --k) {
                pulse((byte >> k) & 1 ? 1710 : 855);
                pulse((byte >> k) & 1 ? 1710 : 855);
            }
        pulse(1000 * TapeClock::tStatesPerMs);
    }
    return edges;
}

class Tape2wavTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"tape2wav", "tapeconv"})
            if (!test_tools::available(tool))
                GTEST_SKIP() << tool << " (fuse-emulator-utils) is not installed; make test installs it";
        work = fs::temp_directory_path() / ("player_tape2wav_" + std::to_string(getpid()));
        fs::create_directories(work);
        blocks = {tapegen::headerBlock(3, "player", 300, 32768, 32768),
                  tapegen::romBlock(0xFF, tapegen::randomBytes(300, 5)),
                  tapegen::headerBlock(0, "prog", 20, 10, 20),
                  tapegen::romBlock(0xFF, tapegen::randomBytes(20, 6)),
                  tapegen::romBlock(0xFF, tapegen::randomBytes(1, 7))};
        ASSERT_TRUE(tapegen::writeTap((work / "tape.tap").string(), blocks));
        ASSERT_TRUE(test_tools::runQuietly("tapeconv " + quoted(work / "tape.tap") + " " +
                                           quoted(work / "tape.tzx")));
    }
    void TearDown() override {
        if (!work.empty())
            fs::remove_all(work);
    }

    fs::path render(const std::string& player, uint32_t rate) {
        const fs::path wav = work / (player + std::to_string(rate) + ".wav");
        const std::string gap = player == TSX2WAV_PROGRAM ? " -gap 0" : "";
        EXPECT_TRUE(test_tools::runQuietly(quoted(fs::path(player)) + " -r " + std::to_string(rate) + gap +
                                           " " + quoted(work / "tape.tzx") + " " + quoted(wav)));
        return wav;
    }

    fs::path work;
    std::vector<tapegen::Bytes> blocks;
};

TEST_F(Tape2wavTest, SamePulsesEachWithinOneSample) {
    const std::vector<uint64_t> exact = romEdges(blocks);
    // 100, 80 and 70 T-states per sample.
    for (uint32_t rate : {35000u, 43750u, 50000u}) {
        SCOPED_TRACE(rate);
        const std::vector<int64_t> theirs = pulseLengths(render("tape2wav", rate));
        const std::vector<int64_t> ours = pulseLengths(render(TSX2WAV_PROGRAM, rate));
        // Both end with the last pause; tsx2wav adds its closing edge after it.
        ASSERT_EQ(theirs.size(), exact.size());
        ASSERT_EQ(ours.size(), exact.size() + 1);
        int64_t largest = 0;
        int64_t position = 0;
        int64_t theirPosition = 0;
        for (size_t k = 0; k < exact.size(); ++k) {
            largest = std::max(largest, std::abs(ours[k] - theirs[k]));
            position += ours[k];
            theirPosition += theirs[k];
            ASSERT_EQ(position, static_cast<int64_t>((exact[k] * rate + 1750000) / 3500000)) << "edge " << k;
        }
        EXPECT_LE(largest, 1);
        std::cout << "tape2wav at " << rate << " Hz: " << exact.size() << " pulses, largest difference "
                  << largest << " sample; its last edge lies " << theirPosition - position << " samples ("
                  << 1000.0 * static_cast<double>(theirPosition - position) / rate
                  << " ms) after the exact time, tsx2wav's on it\n";
    }
}

TEST_F(Tape2wavTest, BothRecordingsRipToTheSameData) {
    for (const std::string& player : {std::string("tape2wav"), std::string(TSX2WAV_PROGRAM)}) {
        SCOPED_TRACE(player);
        const fs::path wav = render(player, 44100);
        const auto ripped =
            e2e::runProgram(CASRIP_PROGRAM, {"-wav", wav.string(), "-tsx", "ripped.tsx"}, work, std::nullopt);
        ASSERT_TRUE(ripped && ripped->exitCode == 0);
        const TZX_Class tape((work / "ripped.tsx").string());
        std::vector<tapegen::Bytes> data;
        for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
            const TZX_Blocks::Block* block = tape.getBlock(i);
            if (block->getId() == 0x10)
                data.emplace_back(block->getData() + 5, block->getData() + block->getSize());
        }
        EXPECT_EQ(data, blocks);
    }
}

} // namespace
} // namespace player_test
