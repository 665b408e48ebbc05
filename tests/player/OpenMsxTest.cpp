// A real client of tsx2wav's recordings: the MSX emulator openMSX (Debian, with its C-BIOS machines)
// takes the WAV of the example tape into its cassette player. The run is headless: a script prints
// the player's state and the tape's length into a file and ends the emulator. Skipped where openMSX
// is missing.

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/RunProgram.h"
#include "tests/support/ExternalTools.h"
#include "wav/WAV_Class.h"

namespace player_test {
namespace {

namespace fs = std::filesystem;

TEST(OpenMsxTest, CassettePlayerTakesTheExampleTape) {
    if (!test_tools::available("openmsx"))
        GTEST_SKIP() << "openmsx is not installed; make test installs it";
    const fs::path work = fs::temp_directory_path() / ("player_openmsx_" + std::to_string(getpid()));
    fs::create_directories(work);

    const auto ripped = e2e::runProgram(CASRIP_PROGRAM, {"-wav", CASRIP_EXAMPLE_WAV, "-tsx", "example.tsx"},
                                        work, std::nullopt);
    ASSERT_TRUE(ripped && ripped->exitCode == 0);
    const auto played = e2e::runProgram(TSX2WAV_PROGRAM, {"example.tsx", "example.wav"}, work, std::nullopt);
    ASSERT_TRUE(played && played->exitCode == 0) << (played ? played->out : "");

    std::ofstream(work / "state.tcl") << "after time 1 {\n"
                                         "  set f [open \""
                                      << (work / "state.txt").string()
                                      << "\" w]\n"
                                         "  puts $f \"[cassetteplayer]\"\n"
                                         "  puts $f \"[cassetteplayer getlength]\"\n"
                                         "  close $f\n"
                                         "  exit\n"
                                         "}\n";
    const std::string command =
        "cd '" + work.string() +
        "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 openmsx -machine "
        "C-BIOS_MSX1 -cassetteplayer example.wav -script state.tcl >openmsx.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << e2e::readFile(work / "openmsx.log").value_or("");

    std::ifstream state(work / "state.txt");
    std::string player;
    double lengthSeconds = 0;
    ASSERT_TRUE(std::getline(state, player));
    ASSERT_TRUE(state >> lengthSeconds);
    EXPECT_EQ(player, "cassetteplayer: " + (work / "example.wav").string() + " play");
    const WAV_Class recording((work / "example.wav").string());
    const double ourSeconds =
        static_cast<double>(recording.getSampleCount()) / recording.getHeader().SamplesxSec;
    EXPECT_NEAR(lengthSeconds, ourSeconds, 0.001);
    fs::remove_all(work);
}

} // namespace
} // namespace player_test
