// Whole batches on a folder of generated recordings: the table, the JSON summary and the exit code,
// and each tape and log against a single casRIP run on the same recording.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/RunProgram.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from a fresh work folder of five recordings, runs the batch program there as a
// child process, and judges it by its exit code, its output and the files it leaves. SetUp builds
// the folder with the generator programs, and batch() then runs on paths relative to it, so the
// expected texts hold wherever the build lies. The outputs are compared either with golden files
// or with what casRIP gives for the same recording and switches. The refusal cases reuse the same
// folder and check that no tape or log appeared in it.
const std::string kBatch = CASRIP_BATCH_PROGRAM;
const std::string kCasrip = CASRIP_PROGRAM;
const fs::path kGoldenDir = CASRIP_BATCH_GOLDEN_DIR;

// The recordings of the box, each with what makes it what it is.
const std::vector<std::string> kRecordings = {"box/msx/clean.wav", "box/msx/guessed.wav",
                                              "box/unreadable.WAV", "box/zx/checksum.wav",
                                              "box/zx/clean.wav"};

// The assertion leaves only this helper, so SetUp goes on to its next command after a failure. The
// failure is still fatal to the test: GoogleTest then skips the test body.
void run(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A missing file becomes a text holding its path, so a comparison fails with the path in the
// message instead of throwing. Two missing files at different paths also compare unequal.
std::string readBytes(const fs::path& file) {
    return e2e::readFile(file).value_or("<missing " + file.string() + ">");
}

// Only the exact value 1 turns rewriting on. The null check comes first because a string cannot be
// built from an unset variable.
bool updatingGoldens() {
    const char* update = std::getenv("CASRIP_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

// Compares with a golden file of tests/batch/golden, or rewrites it with CASRIP_UPDATE_GOLDEN=1.
void expectGolden(const std::string& goldenName, const std::string& actual) {
    const fs::path golden = kGoldenDir / goldenName;
    // The temporary stream is closed at the end of this statement, so the comparison below reads
    // back the complete new file. An update run therefore still fails if the golden file could not
    // be written.
    if (updatingGoldens())
        std::ofstream(golden, std::ios::binary) << actual;
    EXPECT_EQ(actual, readBytes(golden)) << "golden file " << golden;
}

class BatchRunTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // The name of a parameterised test contains a slash, as in RefusesBeforeAnyRip/outn, so
        // its folder lies one level deeper. Each case still gets a folder of its own.
        work = fs::path(CASRIP_BATCH_WORK_DIR) / "run" / test->name();
        // Tapes left by an earlier run would distort the checks on which files exist, so the
        // folder is emptied first.
        fs::remove_all(work);
        fs::create_directories(work / "box/msx");
        fs::create_directories(work / "box/zx");
        const std::string build = CASRIP_BUILD_DIR;
        const std::string in = "cd '" + work.string() + "' && ";
        run(in + "'" + build + "/msxgen' -basic HELLO box/msx/clean.wav");
        // Bit 2 of the third byte of the second block stretched: prediction settles it.
        run(in + "'" + build + "/msxgen' -damage 1 2 1 1.4 -basic HELLO box/msx/guessed.wav");
        // Both ZX recordings are made from this one tape file, so it must be written before them.
        // They differ only by the odd bit given to the second.
        run(in + "'" + build + "/tapegen' tap zx.tap header:0:PROG:5:10:5 data:255:5:7");
        run(in + "'" + build + "/tapegen' wav box/zx/clean.wav zx.tap 44100");
        // A ZERO bit of the data block recorded as a ONE: read cleanly, the checksum fails.
        run(in + "'" + build + "/tapegen' wav box/zx/checksum.wav zx.tap 44100 oddbit=1:9:1710");
        // Plain text under a WAV name gives the box its failing recording, and the capital
        // extension must be found as well.
        std::ofstream(work / "box/unreadable.WAV") << "no recording at all\n";
        // The batch must pass over this file. A later test also uses it as an obstacle where a
        // folder would have to be created.
        std::ofstream(work / "box/notes.txt") << "side A: HELLO\n";
    }

    e2e::RunResult batch(const std::vector<std::string>& args, const std::string& program = kBatch) {
        auto result = e2e::runProgram(program, args, work, std::nullopt);
        // A fatal assertion is not allowed in a function that returns a value, so a failed start
        // is recorded here and the caller goes on with a default result.
        EXPECT_TRUE(result.has_value());
        return result.value_or(e2e::RunResult{});
    }

    // The tape and log of each recording must be those of casRIP run on it alone.
    void expectSingleRunOutputs(const std::vector<std::string>& switches, const std::string& outDir) {
        for (const std::string& wav : kRecordings) {
            std::vector<std::string> args{"-di"};
            args.insert(args.end(), switches.begin(), switches.end());
            args.insert(args.end(), {"-wav", wav, "-tsx", "single.tsx"});
            fs::remove(work / "single.tsx");
            const auto single = e2e::runProgram(kCasrip, args, work, std::nullopt);
            ASSERT_TRUE(single.has_value());
            fs::path base =
                outDir.empty() ? work / wav : work / outDir / fs::path(wav).lexically_relative("box");
            EXPECT_EQ(readBytes(base.replace_extension(".log")), single->out) << wav;
            const bool written = fs::exists(work / "single.tsx");
            EXPECT_EQ(fs::exists(base.replace_extension(".tsx")), written) << wav;
            if (written) {
                EXPECT_EQ(readBytes(base.replace_extension(".tsx")), readBytes(work / "single.tsx")) << wav;
            }
            // The report that the summary read, also of a rip that failed.
            EXPECT_TRUE(fs::exists(base.replace_extension(".report.json"))) << wav;
        }
    }

    // Every file the batch could have written under the work folder.
    std::vector<fs::path> tapesAndLogs() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(work))
            if (entry.path().extension() == ".tsx" || entry.path().extension() == ".log")
                found.push_back(entry.path());
        return found;
    }

    fs::path work;
};

TEST_F(BatchRunTest, TableJsonAndExitCodeOfABoxWithEveryKindOfTape) {
    const auto result = batch({"-json", "summary.json", "box"});
    // One failure outranks the recordings that only need a look: the box also holds guessed.wav
    // and checksum.wav, which alone would give 2.
    EXPECT_EQ(result.exitCode, 1); // the unreadable recording
    EXPECT_EQ(result.err, "");
    expectGolden("box_table.txt", result.out);
    expectGolden("box.json", readBytes(work / "summary.json"));
    expectSingleRunOutputs({}, "");
}

// Two takes of one MSX tape, one clean and one with a guessed bit, and a third take of another tape: the
// takes of HELLO make one merged tape, the take that has no sibling none. The merged tape is what
// casrip-merge makes of the two tapes, which is the clean take's.
TEST_F(BatchRunTest, MergeBuildsOneTapeFromTheTakesOfEachName) {
    fs::create_directories(work / "takes");
    fs::copy_file(work / "box/msx/clean.wav", work / "takes/hello.take1.wav");
    fs::copy_file(work / "box/msx/guessed.wav", work / "takes/hello.take2.wav");
    fs::copy_file(work / "box/zx/clean.wav", work / "takes/zx.take1.wav");
    const auto result = batch({"-merge", "-json", "summary.json", "takes"});
    EXPECT_EQ(result.exitCode, 2); // the guessed take needs a look
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(
                  "takes/hello.merged.tsx    0    2         0          0         0        0          0  "
                  "        0         0  clean: 2 takes merged: 2 whole, 0 voted, 0 missing\n"),
              std::string::npos)
        << result.out;
    EXPECT_FALSE(fs::exists(work / "takes/zx.merged.tsx"));
    EXPECT_EQ(readBytes(work / "takes/hello.merged.tsx"), readBytes(work / "takes/hello.take1.tsx"));
    // casrip-merge run alone on the two tapes writes the same tape and the same output as the log.
    const std::string tape = readBytes(work / "takes/hello.merged.tsx");
    const std::string log = readBytes(work / "takes/hello.merged.log");
    const auto direct =
        e2e::runProgram((fs::path(kBatch).parent_path() / "casrip-merge").string(),
                        {"-o", "takes/hello.merged.tsx", "takes/hello.take1.tsx", "takes/hello.take2.tsx"},
                        work, std::nullopt);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct->out, log);
    EXPECT_EQ(readBytes(work / "takes/hello.merged.tsx"), tape);
    EXPECT_NE(readBytes(work / "summary.json").find("\"wav\": \"takes/hello.merged.tsx\""),
              std::string::npos);
}

TEST_F(BatchRunTest, PagesOfEveryRipAndAnIndexLinkingThem) {
    const auto result = batch({"-html", "pages", "box"});
    EXPECT_EQ(result.exitCode, 1);
    expectGolden("box_table.txt", result.out);
    const std::string index = readBytes(work / "pages/index.html");
    for (const std::string& wav : kRecordings) {
        const fs::path page = fs::path(wav).replace_extension(".html");
        EXPECT_TRUE(fs::is_regular_file(work / page)) << page;
        // Linked from the index by its path from there.
        EXPECT_NE(index.find("<a href=\"../" + page.generic_string() + "\">" + wav + "</a>"),
                  std::string::npos)
            << index;
    }
    EXPECT_NE(index.find("<h1>5 recordings: 2 clean, 2 check, 1 failed</h1>"), std::string::npos);
}

// The recipe of the README: GNU parallel runs casRIP on each recording, casrip-batch -summarize sums up
// the reports, and the table and JSON are those of casrip-batch ripping the box itself.
TEST_F(BatchRunTest, SummaryOfABoxRippedByGnuParallelIsTheBatchsOwn) {
    if (std::system("command -v parallel > /dev/null") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    const std::string parallel =
        "cd '" + work.string() + "' && find box -iname '*.wav' | parallel -j 3 '" + kCasrip +
        "' -di -wav {} -tsx {.}.tsx -report {.}.report.json -html {.}.html '>' {.}.log";
    // Its exit code is the number of rips that failed: the unreadable recording.
    const int status = std::system(parallel.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto result = batch({"-summarize", "box", "-json", "summary.json", "-html", "box"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "");
    expectGolden("box_table.txt", result.out);
    expectGolden("box.json", readBytes(work / "summary.json"));
    EXPECT_NE(readBytes(work / "box/index.html").find("<a href=\"msx/guessed.html\">box/msx/guessed.wav</a>"),
              std::string::npos);
    // Nothing to sum up is an error.
    fs::create_directory(work / "empty");
    const auto none = batch({"-summarize", "empty"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.out.find("No report (*.report.json) found under 'empty'"), std::string::npos) << none.out;
}

TEST_F(BatchRunTest, SwitchesReachEveryRipAndOutDirMirrorsTheBox) {
    // Without prediction the stretched MSX bit abandons its block.
    const auto result = batch({"-dp", "-j", "3", "-o", "ripped", "box"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "");
    expectGolden("box_dp_table.txt", result.out);
    // The single runs get -dp too, so the logs and tapes agree only if the batch handed the switch
    // on to each rip.
    expectSingleRunOutputs({"-dp"}, "ripped");
    // With an output folder given, nothing may be written beside the recordings.
    EXPECT_FALSE(fs::exists(work / "box/msx/clean.tsx"));
}

TEST_F(BatchRunTest, ASwitchWithAValueReachesTheRipWithItsValue) {
    const auto result = batch({"-speed", "25", "box/zx/clean.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    const auto single =
        e2e::runProgram(kCasrip, {"-di", "-speed", "25", "-wav", "box/zx/clean.wav", "-tsx", "single.tsx"},
                        work, std::nullopt);
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(readBytes(work / "box/zx/clean.log"), single->out);
}

TEST_F(BatchRunTest, ExitCodeIsZeroWhenAllAreCleanAndTwoWhenSomeNeedALook) {
    EXPECT_EQ(batch({"box/msx/clean.wav", "box/zx/clean.wav"}).exitCode, 0);
    EXPECT_EQ(batch({"box/msx", "box/zx"}).exitCode, 2);
    EXPECT_EQ(batch({"-j", "1", "box/zx/checksum.wav"}).exitCode, 2);
}

TEST_F(BatchRunTest, ACrashedRipFailsOnlyItsOwnRecording) {
    // The batch runs the casRIP beside it: here one that crashes on a recording named crash.wav and
    // ends without a report on one named quit.wav.
    fs::create_directories(work / "bin");
    fs::copy_file(kBatch, work / "bin/casrip-batch");
    {
        std::ofstream script(work / "bin/casRIP");
        script << "#!/bin/sh\ncase \"$*\" in *crash.wav*) kill -SEGV $$ ;; *quit.wav*) exit 1 ;; esac\nexec '"
               << kCasrip << "' \"$@\"\n";
    }
    fs::permissions(work / "bin/casRIP", fs::perms::owner_all);
    fs::copy_file(work / "box/msx/clean.wav", work / "box/msx/crash.wav");
    fs::copy_file(work / "box/msx/clean.wav", work / "box/msx/quit.wav");
    // The report of an earlier batch does not stand for this one's rip.
    ASSERT_EQ(batch({"box/unreadable.WAV"}).exitCode, 1);
    fs::rename(work / "box/unreadable.report.json", work / "box/msx/quit.report.json");
    const auto result = batch({"box/msx"}, (work / "bin/casrip-batch").string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("box/msx/crash.wav "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("failed: casRIP ended by signal 11"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("failed: casRIP ended with exit code 1"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("4 recordings: 1 clean, 1 check, 2 failed"), std::string::npos) << result.out;
    EXPECT_TRUE(fs::exists(work / "box/msx/guessed.tsx"));
}

TEST_F(BatchRunTest, AnOutputThatCannotBeWrittenFailsItsRecordings) {
    // box/notes.txt is a regular file, so no folder can be created below it, not even by root.
    // Both recordings of box/zx fail for that reason.
    const auto result = batch({"-o", "box/notes.txt/ripped", "box/zx"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("failed: cannot create the folder box/notes.txt/ripped"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("2 recordings: 0 clean, 0 check, 2 failed"), std::string::npos) << result.out;
}

TEST_F(BatchRunTest, ProgressGoesToStandardErrorOnlyWhenItIsATerminal) {
    int master = -1, slave = -1;
    // A pseudo-terminal stands in for the user's screen: the child writes to the slave end and the
    // test reads the same text from the master.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open((work / "table.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(work.c_str()) != 0 || in < 0 || out < 0)
            _exit(126);
        // Only standard error becomes the terminal. Standard output goes to a file, so the table
        // and the progress can be checked apart.
        dup2(in, 0);
        dup2(out, 1);
        dup2(slave, 2);
        execl(kBatch.c_str(), kBatch.c_str(), "box/msx", "box/zx", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child without running the exit handlers or
        // flushing the buffers it copied from the test process.
        _exit(127);
    }
    // While the parent held its own slave descriptor the terminal would stay open, and the read
    // loop below would never end.
    close(slave);
    std::string progress;
    char buffer[256];
    // On Linux the read fails once the last slave descriptor is closed, which ends the loop.
    // Reading comes before waitpid because a child blocked on a full terminal buffer would never
    // exit.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        progress.append(buffer, static_cast<size_t>(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The 4 are two recordings from each folder.
    EXPECT_EQ(progress.rfind("\rcasrip-batch: 0 of 4 done, 0:00 elapsed\x1b[K", 0), 0u) << progress;
    // Wiped at the end, before the table comes.
    EXPECT_EQ(progress.substr(progress.size() - 4), "\r\x1b[K") << progress;
    const std::string table = readBytes(work / "table.txt");
    EXPECT_EQ(table.find("casrip-batch:"), std::string::npos) << table;
    EXPECT_NE(table.find("4 recordings: 2 clean, 2 check, 0 failed"), std::string::npos) << table;
}

// The name becomes the suffix of the test name, so it may hold only letters, digits and
// underscores. The message need only be the start of the text after the error tag.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class BatchRefusal : public BatchRunTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(BatchRefusal, RefusesBeforeAnyRip) {
    // This file matters only to the case that rips the whole box: clean.WAV and clean.wav would
    // both write box/zx/clean.tsx. The other cases name box/msx or the empty folder.
    std::ofstream(work / "box/zx/clean.WAV") << "";
    fs::create_directory(work / "empty");
    const auto result = batch(GetParam().args);
    EXPECT_EQ(result.exitCode, 1);
    // Refusals are printed on standard output, so standard error must stay empty.
    EXPECT_EQ(result.err, "");
    const std::string errorLine = std::string("\x1b[0;31m\x1b[5m[ERROR]\x1b[0m ") + GetParam().message;
    EXPECT_EQ(result.out.rfind(errorLine, 0), 0u) << result.out;
    // The search covers the whole work folder, so a tape or log written in an unexpected place
    // fails the case too.
    EXPECT_EQ(tapesAndLogs(), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(work / "wav_normalized.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, BatchRefusal,
    testing::Values(
        RefusalCase{"outn", {"-outn", "box/msx"}, "-outn writes 'wav_normalized.wav'"},
        RefusalCase{"oute", {"box/msx", "-oute"}, "-oute writes 'wav_envelopped.wav'"},
        RefusalCase{"cas", {"-cas", "all.cas", "box/msx"}, "-cas names one file"},
        RefusalCase{"report", {"-report", "all.json", "box/msx"}, "-report is not needed"},
        RefusalCase{"labels", {"-labels", "all.txt", "box/msx"}, "-labels names one file"},
        RefusalCase{"html_without_folder", {"box/msx", "-html"}, "Parameter '-html DIR' needs a folder"},
        RefusalCase{"bad_value",
                    {"-p0", "99", "box/msx"},
                    "casRIP refuses the switches: Parameter '-p0 n' needs a valid 'n' number!"},
        RefusalCase{"unknown", {"-x", "box/msx"}, "casRIP refuses the switches: Unknown switch: -x"},
        RefusalCase{"jobs", {"-j", "0", "box/msx"}, "Parameter '-j n' needs a number"},
        // box/zx/clean.WAV beside box/zx/clean.wav.
        RefusalCase{"names_collide",
                    {"box"},
                    "Output files would overwrite each other; nothing ripped:\n"
                    "    the tape of box/zx/clean.wav would overwrite the tape of "
                    "box/zx/clean.WAV (box/zx/clean.tsx)\n"},
        RefusalCase{"json_folder_missing",
                    {"-json", "no/summary.json", "box/msx"},
                    "Cannot write the JSON summary 'no/summary.json': no folder 'no'..."},
        RefusalCase{"nothing_found", {"-o", "x", "empty"}, "No WAV file found"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

} // namespace
