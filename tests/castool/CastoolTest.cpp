// Tapes of five machines as castool (Debian's mame-tools) renders their containers, ripped by the
// whole program with the switches of its examples page: every block of the container comes back
// byte for byte, or for the byte-stream containers whole inside the ripped data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/castool/CastoolCases.h"

namespace castool_test {
namespace {

namespace fs = std::filesystem;

class CastoolTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const std::string missing = missingTools();
        if (!missing.empty())
            GTEST_SKIP() << missing << " not installed (make test installs mame-tools and sox)";
        folder = fs::temp_directory_path() / ("castool_" + std::to_string(getpid()) + "_" + GetParam().name);
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (!folder.empty())
            fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_P(CastoolTest, EveryBlockComesBack) {
    const Case& c = GetParam();
    const Tape tape = makeTape(c.machine, 1);
    const RipResult result = renderAndRip(CASRIP_PROGRAM, tape, c.switches, c.rendering, folder.string());
    ASSERT_EQ(result.failure, "") << result.console;
    EXPECT_EQ(result.exact, tape.blocks.size()) << result.console;
}

INSTANTIATE_TEST_SUITE_P(Machines, CastoolTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace castool_test
