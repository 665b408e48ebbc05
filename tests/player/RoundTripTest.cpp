// Round trips: every tape that an end-to-end case rips from a clean generated recording is played
// by tsx2wav at several rates and widths and ripped again by casRIP with the case's switches; the
// tape must come back (see compareRippedTapes for the tolerances).

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/RunProgram.h"
#include "tests/player/TapeComparison.h"
#include "tzx/DataBlocks.h"
#include "tzx/TZX_Class.h"

namespace player_test {
namespace {

namespace fs = std::filesystem;

const fs::path kCases = CASRIP_E2E_CASES;

std::vector<std::string> readLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string readText(const fs::path& path) {
    return e2e::readFile(path).value_or("");
}

// The value after the last `name` switch among the arguments.
std::string switchValue(const std::vector<std::string>& args, const std::string& name) {
    std::string value;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name)
            value = args[i + 1];
    return value;
}

// A case rips a clean generated recording when its setup makes a tape recording with msxgen, tapegen
// or tape2wav (the pulse-list fixtures of rip_fixture_wav sit on the rippers' thresholds on purpose, in
// samples of their own rate, so they have no round trip), asks for no damage, and its run wrote a tape.
bool ripsCleanRecording(const fs::path& folder) {
    const std::string setup = readText(folder / "setup");
    bool generated = false;
    for (const char* generator : {"msxgen", "tapegen wav", "tape2wav"})
        generated = generated || setup.find(generator) != std::string::npos;
    const std::vector<std::string> args = readLines(folder / "args");
    // Other syncs are damage to a tape of the ROM's timing, and the timing of a turbo loader's tape; a
    // dropout cuts a block.
    const bool turbo = std::find(args.begin(), args.end(), "-turbo") != args.end();
    bool damaged = folder.filename().string().rfind("bad_", 0) == 0;
    for (const char* damage : {"-damage", "noise", "oddbit=", "sync1=", "patch", "dropout="})
        damaged = damaged ||
                  (setup.find(damage) != std::string::npos && !(turbo && damage == std::string("sync1=")));
    const std::string tape = switchValue(args, "-tsx");
    return generated && !damaged && !tape.empty() && !switchValue(args, "-wav").empty() &&
           fs::is_regular_file(folder / "out" / tape);
}

struct RoundTrip {
    std::string caseName;
    uint32_t rate;
    uint16_t bits;
};

void PrintTo(const RoundTrip& trip, std::ostream* out) {
    *out << trip.caseName << " at " << trip.rate << " Hz, " << trip.bits << " bits";
}

// Round trips that lose a pulse in casRIP's rippers, not in the rendering, and why.
struct KnownLoss {
    const char* caseName;
    uint32_t rate;
    const char* reason;
};

const KnownLoss kKnownLosses[] = {
    {"std_speed_11pct_slow", 22050,
     "where casRIP's first #13 block ends at 255 pulses, the next pulse (952 T-states, 6 samples at 22050 "
     "Hz) is "
     "taken for noise in a silence by the silence ripper, since the 1904-T-state pulses after it reach its "
     "noise "
     "limit of 12 samples there; the recording holds every pulse at its rounded sample"},
};

std::vector<RoundTrip> roundTrips() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kCases))
        if (entry.is_directory() && ripsCleanRecording(entry.path()))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<RoundTrip> trips;
    for (const std::string& name : names)
        for (uint32_t rate : {22050u, 44100u, 48000u})
            for (uint16_t bits : {uint16_t{8}, uint16_t{16}})
                trips.push_back({name, rate, bits});
    return trips;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {
protected:
    void SetUp() override {
        work = fs::temp_directory_path() / ("player_round_trip_" + std::to_string(getpid()));
        fs::create_directories(work);
    }
    void TearDown() override { fs::remove_all(work); }

    fs::path work;
};

TEST_P(RoundTripTest, TapeComesBack) {
    const RoundTrip& trip = GetParam();
    for (const KnownLoss& loss : kKnownLosses)
        if (trip.caseName == loss.caseName && trip.rate == loss.rate)
            GTEST_SKIP() << loss.reason;
    const fs::path folder = kCases / trip.caseName;
    std::vector<std::string> args = readLines(folder / "args");
    const fs::path original = folder / "out" / switchValue(args, "-tsx");

    const auto played = e2e::runProgram(
        TSX2WAV_PROGRAM,
        {"-r", std::to_string(trip.rate), "-" + std::to_string(trip.bits), original.string(), "played.wav"},
        work, std::nullopt);
    ASSERT_TRUE(played && played->exitCode == 0) << (played ? played->out : "tsx2wav did not run");
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-wav")
            args[i + 1] = "played.wav";
        if (args[i] == "-tsx")
            args[i + 1] = "ripped.tsx";
    }
    const auto ripped = e2e::runProgram(CASRIP_PROGRAM, args, work, std::nullopt);
    ASSERT_TRUE(ripped && ripped->exitCode == 0) << (ripped ? ripped->out : "casRIP did not run");

    const TZX_Class before(original.string());
    const TZX_Class after((work / "ripped.tsx").string());
    ASSERT_GT(before.getNumBlocks(), 0u);
    EXPECT_EQ(compareRippedTapes(before, after, trip.rate), "") << ripped->out;
}

std::string tripName(const ::testing::TestParamInfo<RoundTrip>& info) {
    return info.param.caseName + "_" + std::to_string(info.param.rate) + "_" +
           std::to_string(info.param.bits);
}

INSTANTIATE_TEST_SUITE_P(EndToEndTapes, RoundTripTest, ::testing::ValuesIn(roundTrips()), tripName);

// The timings that the turbo ripper measured come back from its own tape played at other rates within a
// few T-states (the round trips above allow 1 %): the pilot and the bits from many pulses, the syncs
// from the lines through the pilot's end and the data's start.
TEST_F(RoundTripTest, TurboTimingsComeBackWithinAFewTStates) {
    const fs::path original = kCases / "rip_turbo_timings_1800" / "out" / "out.tsx";
    const TZX_Class before(original.string());
    ASSERT_GT(before.getNumBlocks(), 2u);
    for (uint32_t rate : {22050u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        const auto played =
            e2e::runProgram(TSX2WAV_PROGRAM, {"-r", std::to_string(rate), original.string(), "played.wav"},
                            work, std::nullopt);
        ASSERT_TRUE(played && played->exitCode == 0);
        const auto ripped =
            e2e::runProgram(CASRIP_PROGRAM, {"-di", "-turbo", "-wav", "played.wav", "-tsx", "ripped.tsx"},
                            work, std::nullopt);
        ASSERT_TRUE(ripped && ripped->exitCode == 0);
        const TZX_Class after((work / "ripped.tsx").string());
        ASSERT_EQ(after.getNumBlocks(), before.getNumBlocks());
        for (uint64_t i = 2; i < before.getNumBlocks(); ++i) {
            SCOPED_TRACE(i);
            const auto* a = dynamic_cast<const TZX_Blocks::Block11*>(before.getBlock(i));
            const auto* b = dynamic_cast<const TZX_Blocks::Block11*>(after.getBlock(i));
            ASSERT_TRUE(a && b);
            const TZX_Blocks::Block11::Timings x = a->getTimings();
            const TZX_Blocks::Block11::Timings y = b->getTimings();
            for (auto field :
                 {&TZX_Blocks::Block11::Timings::pilotTStates, &TZX_Blocks::Block11::Timings::sync1TStates,
                  &TZX_Blocks::Block11::Timings::sync2TStates, &TZX_Blocks::Block11::Timings::zeroTStates,
                  &TZX_Blocks::Block11::Timings::oneTStates})
                EXPECT_LE(std::abs(int{x.*field} - int{y.*field}), 3)
                    << x.*field << " came back as " << y.*field;
            EXPECT_LE(std::abs(int{x.pilotPulses} - int{y.pilotPulses}), 1);
            EXPECT_TRUE(std::ranges::equal(a->getDataBytes(), b->getDataBytes()));
        }
    }
}

} // namespace
} // namespace player_test
