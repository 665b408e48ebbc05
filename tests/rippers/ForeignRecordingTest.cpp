// The standard speed ripper on recordings rendered by another implementation of the ROM timings:
// Debian's fuse-emulator-utils (tape2wav) and zmakebas. tape2wav writes 8-bit unsigned PCM mono WAV
// files, which load as they are; the test checks that before ripping.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/rippers/StandardTape.h"
#include "tests/support/ExternalTools.h"
#include "tools/tapegen/TapFile.h"
#include "tzx/TZX_Class.h"

namespace b10_test {
namespace {

namespace fs = std::filesystem;

class ForeignRecordingTest : public RipperTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        for (const char* tool : {"tape2wav", "zmakebas"})
            if (!test_tools::available(tool))
                GTEST_SKIP() << tool << " is not installed (make test installs it)";
        folder = fs::temp_directory_path() /
                 ("b10_foreign_" + std::to_string(getpid()) + "_" + std::to_string(GetParam()));
        fs::create_directories(folder);
        RipperTest::SetUp();
    }
    void TearDown() override {
        if (!folder.empty()) {
            RipperTest::TearDown();
            fs::remove_all(folder);
        }
    }

    // A code header and its data, a BASIC program saved by zmakebas (header and program), and random
    // data blocks with 1, 2 and 6912 bytes behind the flag.
    bool writeTape(const fs::path& tap) {
        std::ofstream(folder / "prog.bas") << "10 REM standard speed test\n"
                                              "20 FOR i=1 TO 10: PRINT i, i*i: NEXT i\n"
                                              "30 GO TO 10\n";
        if (!test_tools::runQuietly("zmakebas -a 10 -n b10prog -o '" + (folder / "prog.tap").string() +
                                    "' '" + (folder / "prog.bas").string() + "'"))
            return false;
        const tapegen::Bytes code = tapegen::randomBytes(16, 7);
        blocks = {tapegen::headerBlock(3, "b10code", 16, 32768, 32768), tapegen::romBlock(0xFF, code)};
        if (!tapegen::readTap((folder / "prog.tap").string(), blocks) || blocks.size() != 4)
            return false;
        blocks.push_back(tapegen::romBlock(0xFF, tapegen::randomBytes(1, 1)));
        blocks.push_back(tapegen::romBlock(0xFF, tapegen::randomBytes(2, 2)));
        blocks.push_back(tapegen::romBlock(0xFF, tapegen::randomBytes(6912, 3)));
        return tapegen::writeTap(tap.string(), blocks);
    }

    fs::path folder;
    std::vector<tapegen::Bytes> blocks;
};

TEST_P(ForeignRecordingTest, Tape2wavRecordingRipsIntoTheTapBlocks) {
    const uint32_t rate = GetParam();
    const fs::path tap = folder / "tape.tap";
    const fs::path wavFile = folder / "tape.wav";
    ASSERT_TRUE(writeTape(tap));
    ASSERT_TRUE(test_tools::runQuietly("tape2wav -r " + std::to_string(rate) + " '" + tap.string() + "' '" +
                                       wavFile.string() + "'"));

    WAV_Class recording(wavFile.string());
    ASSERT_GT(recording.getSampleCount(), 0u);
    ASSERT_TRUE(recording.isSupportedFormat());
    ASSERT_EQ(recording.getHeader().SamplesxSec, rate);
    // What a default run does before the rippers see the samples.
    recording.normalize();
    recording.toSigned();
    recording.envelopeFilter();
    Rippers::B10_Standard_Ripper ripper(recording);

    std::vector<std::unique_ptr<TZX_Blocks::Block>> ripped;
    while (!ripper.atEnd()) {
        if (ripper.ripBlock())
            ripped.emplace_back(ripper.getBlock());
        else
            ripper.nextPulse();
    }

    ASSERT_EQ(ripped.size(), blocks.size()) << output();
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        const std::vector<uint8_t> image = imageOf(*ripped[i]);
        ASSERT_EQ(image.at(0), 0x10);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 5, image.end()), blocks[i]);
        // tape2wav follows each block of a TAP file with one second of silence (which the level edges around
        // it lengthen by a few ms); the last one is not closed by an edge, so it is no pulse.
        const uint16_t pauseMs = image[1] | (image[2] << 8);
        if (i + 1 < blocks.size()) {
            EXPECT_GE(pauseMs, 990);
            EXPECT_LE(pauseMs, 1020);
        } else {
            EXPECT_EQ(pauseMs, 0);
        }
    }
    size_t checksumsOk = 0;
    for (size_t at = output().find("CHECKSUM OK"); at != std::string::npos;
         at = output().find("CHECKSUM OK", at + 1))
        ++checksumsOk;
    EXPECT_EQ(checksumsOk, blocks.size());
    EXPECT_EQ(output().find("WARNING"), std::string::npos) << output();
}

// The whole program on the same recording: the tape it writes holds the two information blocks and
// then exactly the TAP's blocks as #10 blocks.
TEST_P(ForeignRecordingTest, CasRipWritesTheTapBlocks) {
    const uint32_t rate = GetParam();
    const fs::path tap = folder / "tape.tap";
    const fs::path wavFile = folder / "tape.wav";
    const fs::path tsx = folder / "tape.tsx";
    const fs::path console = folder / "console.txt";
    ASSERT_TRUE(writeTape(tap));
    ASSERT_TRUE(test_tools::runQuietly("tape2wav -r " + std::to_string(rate) + " '" + tap.string() + "' '" +
                                       wavFile.string() + "'"));

    ASSERT_EQ(std::system(("'" CASRIP_PROGRAM "' -di -wav '" + wavFile.string() + "' -tsx '" + tsx.string() +
                           "' > '" + console.string() + "' 2>&1 < /dev/null")
                              .c_str()),
              0);

    std::ifstream consoleFile(console);
    const std::string text((std::istreambuf_iterator<char>(consoleFile)), std::istreambuf_iterator<char>());
    size_t checksumsOk = 0;
    for (size_t at = text.find("CHECKSUM OK"); at != std::string::npos; at = text.find("CHECKSUM OK", at + 1))
        ++checksumsOk;
    EXPECT_EQ(checksumsOk, blocks.size());
    TZX_Class tape(tsx.string());
    ASSERT_EQ(tape.getNumBlocks(), 2 + blocks.size()) << text;
    EXPECT_EQ(tape.getBlock(0)->getId(), 0x30);
    EXPECT_EQ(tape.getBlock(1)->getId(), 0x32);
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        const std::vector<uint8_t> image = imageOf(*tape.getBlock(2 + i));
        ASSERT_EQ(image.at(0), 0x10);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 5, image.end()), blocks[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRates, ForeignRecordingTest, ::testing::Values(22050u, 44100u, 48000u),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

} // namespace
} // namespace b10_test
