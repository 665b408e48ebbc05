// The CSW files of -csw against the other programs that read them: tapeconv (fuse-emulator-utils,
// libspectrum) turns them into a TZX whose pulses are ours, and tsx2wav plays them back into
// recordings that rip to the same blocks as the recording or tape they came from. Skipped with a
// message where a program is missing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "player/CswPulses.h"
#include "tests/support/ExternalTools.h"
#include "tzx/Block4B.h"
#include "tzx/BlockKinds.h"
#include "tzx/CswHeader.h"
#include "tzx/DataBlocks.h"
#include "tzx/TZX_Class.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
namespace Field = TZX_Blocks::Field;

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint32_t> pulsesOf(uint8_t compression, const uint8_t* data, uint64_t size) {
    std::vector<uint32_t> pulses;
    const player::CswStatus status =
        player::decodeCswPulses(compression, data, size, [&pulses](uint32_t length) {
            pulses.push_back(length);
            return true;
        });
    EXPECT_EQ(status, player::CswStatus::Complete);
    return pulses;
}

struct CswPulses {
    uint32_t rate = 0;
    bool firstHigh = false;
    std::vector<uint32_t> pulses;
};

CswPulses readCsw(const fs::path& file) {
    const Bytes bytes = readBytes(file);
    std::string problem;
    const std::optional<CswHeader> header = CswHeader::read(bytes, problem);
    EXPECT_TRUE(header) << problem;
    if (!header)
        return {};
    return {
        header->sampleRate, header->firstPulseHigh,
        pulsesOf(header->compression, bytes.data() + header->dataOffset, bytes.size() - header->dataOffset)};
}

// The pulses of the one signal block of a tape that tapeconv made of a CSW file: a #18 block as it
// is, or a #15 direct recording (one bit a sample), whose runs of equal bits are the pulses.
std::vector<uint32_t> pulsesOfConvertedTape(const fs::path& tapeFile) {
    TZX_Class tape(tapeFile.string());
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const TZX_Blocks::Block& block = *tape.getBlock(i);
        const uint8_t* image = block.getData();
        if (block.getId() == TZX_Blocks::BlockId::CswRecording)
            return pulsesOf(image[Field::CswRecording::compression], image + Field::CswRecording::data,
                            block.getSize() - Field::CswRecording::data);
        if (block.getId() != TZX_Blocks::BlockId::DirectRecording)
            continue;
        const uint64_t header = block.getHeaderLength();
        const uint8_t lastBits = image[Field::DirectRecording::usedBits];
        std::vector<uint32_t> runs;
        int previous = -1;
        for (uint64_t at = header; at < block.getSize(); ++at) {
            const int bits = at + 1 == block.getSize() ? lastBits : 8;
            for (int k = 7; k > 7 - bits; --k) {
                const int bit = (image[at] >> k) & 1;
                if (bit == previous)
                    ++runs.back();
                else
                    runs.push_back(1);
                previous = bit;
            }
        }
        return runs;
    }
    ADD_FAILURE() << "no #18 or #15 block in " << tapeFile;
    return {};
}

// The kinds and data of the data blocks of a tape, in order.
std::vector<std::pair<uint8_t, Bytes>> dataBlocks(const fs::path& tapeFile) {
    TZX_Class tape(tapeFile.string());
    std::vector<std::pair<uint8_t, Bytes>> blocks;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const TZX_Blocks::Block* block = tape.getBlock(i);
        std::span<const uint8_t> data;
        if (const auto* kcs = dynamic_cast<const TZX_Blocks::Block4B*>(block))
            data = kcs->getDataBytes();
        else if (const auto* standard = dynamic_cast<const TZX_Blocks::Block10*>(block))
            data = standard->getDataBytes();
        else
            continue;
        blocks.emplace_back(block->getId(), Bytes(data.begin(), data.end()));
    }
    return blocks;
}

class CswInterop : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder =
            fs::temp_directory_path() / ("casrip-csw-" + std::to_string(::getpid()) + "-" + test->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string at(const std::string& name) const { return "'" + (folder / name).string() + "'"; }
    fs::path file(const std::string& name) const { return folder / name; }

    // The recordings of the tests: MSX at both baud rates and a ZX tape with the ROM's timing.
    void makeRecordings() {
        const std::string build = CASRIP_BUILD_DIR;
        ASSERT_TRUE(
            test_tools::runQuietly(build + "/msxgen -basic HELLO -baud 2400 -binary BIN " + at("msx.wav")));
        ASSERT_TRUE(test_tools::runQuietly(build + "/tapegen tap " + at("zx.tap") +
                                           " header:3:code:64:32768:32768 data:255:64:7"));
        ASSERT_TRUE(
            test_tools::runQuietly(build + "/tapegen wav " + at("zx.wav") + " " + at("zx.tap") + " 48000"));
    }

    bool rip(const std::string& wav, const std::string& tsx, const std::string& more = "") {
        return test_tools::runQuietly(std::string(CASRIP_PROGRAM) + " -di -wav " + at(wav) + " -tsx " +
                                      at(tsx) + more);
    }

    fs::path folder;
};

TEST_F(CswInterop, TapeconvReadsOurPulses) {
    if (!test_tools::available("tapeconv"))
        GTEST_SKIP() << "tapeconv (fuse-emulator-utils) is not installed";
    makeRecordings();
    for (const std::string& name : std::vector<std::string>{"msx", "zx"}) {
        SCOPED_TRACE(name);
        // A rip's pulses, and a tape's as the player renders them.
        ASSERT_TRUE(rip(name + ".wav", name + ".tsx", " -csw " + at(name + ".csw")));
        ASSERT_TRUE(test_tools::runQuietly(std::string(CASRIP_PROGRAM) + " -tsx " + at(name + ".tsx") +
                                           " -csw " + at(name + "_tape.csw")));
        for (const std::string& csw : {name + ".csw", name + "_tape.csw"}) {
            SCOPED_TRACE(csw);
            ASSERT_TRUE(test_tools::runQuietly("tapeconv " + at(csw) + " " + at(csw + ".tzx")));
            const CswPulses ours = readCsw(file(csw));
            EXPECT_GT(ours.pulses.size(), 1000u);
            EXPECT_EQ(pulsesOfConvertedTape(file(csw + ".tzx")), ours.pulses);
        }
    }
}

// A recording ripped straight and through its CSW file played back by tsx2wav gives the same blocks;
// so does a tape rendered into CSW and played back.
TEST_F(CswInterop, PlayedBackByTsx2wavRipsToTheSameBlocks) {
    makeRecordings();
    for (const std::string& name : std::vector<std::string>{"msx", "zx"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(rip(name + ".wav", name + ".tsx", " -csw " + at(name + ".csw")));
        ASSERT_TRUE(test_tools::runQuietly(std::string(CASRIP_PROGRAM) + " -tsx " + at(name + ".tsx") +
                                           " -csw " + at(name + "_tape.csw")));
        const auto straight = dataBlocks(file(name + ".tsx"));
        EXPECT_GE(straight.size(), 2u);
        for (const std::string& csw : {name + ".csw", name + "_tape.csw"}) {
            SCOPED_TRACE(csw);
            ASSERT_TRUE(test_tools::runQuietly(std::string(TSX2WAV_PROGRAM) + " " + at(csw) + " " +
                                               at(csw + ".wav")));
            ASSERT_TRUE(rip(csw + ".wav", csw + ".tsx"));
            EXPECT_EQ(dataBlocks(file(csw + ".tsx")), straight);
        }
        // The rip's CSW file has the recording's rate, the tape's that of tsx2wav.
        EXPECT_EQ(readCsw(file(name + ".csw")).rate, name == "zx" ? 48000u : 44100u);
        EXPECT_EQ(readCsw(file(name + "_tape.csw")).rate, 44100u);
    }
}

} // namespace
