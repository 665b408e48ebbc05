// Which recordings a batch finds, where their tapes and logs go, and the outputs it refuses to write.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/RipJobs.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder of its own and runs with it as the current directory, so the
// relative paths handed to collectJobs and expected back from it stay short. The current directory
// belongs to the whole process, so tests of this fixture cannot share a process in parallel
// threads.
class RipJobsTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // For a parameterised test the name holds a slash (test name, then case name), which makes
        // one more folder level here; create_directories copes with that.
        root = fs::path(CASRIP_BATCH_WORK_DIR) / "jobs" / test->name();
        // TearDown leaves the files behind, so the folder is emptied first: a recording from an
        // earlier run would otherwise turn up as an extra job.
        fs::remove_all(root);
        fs::create_directories(root);
        previous = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override { fs::current_path(previous); }

    static void touch(const fs::path& file, const std::string& bytes = "RIFF") {
        // A bare name such as "take.log" has an empty parent path, which cannot be created; "."
        // already exists, so the call then does nothing.
        fs::create_directories(file.parent_path().empty() ? "." : file.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a search starts. The default contents are the four bytes that the sizeBytes check
        // counts.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // Keeps the order of the jobs, so comparing the result checks the order as well as the names.
    static std::vector<std::string> wavs(const JobList& list) {
        std::vector<std::string> names;
        for (const RipJob& job : list.jobs)
            names.push_back(job.wav);
        return names;
    }

    fs::path root;
    fs::path previous;
};

TEST_F(RipJobsTest, FindsWavFilesOfAnyCaseThroughSubfoldersInNameOrder) {
    touch("box/b.wav");
    touch("box/A.WAV");
    touch("box/side/c.Wav");
    touch("box/side/notes.txt");
    touch("box/cover.png");
    touch("elsewhere/d.wav");
    // The target is resolved from the folder holding the link, so from box it leads to the
    // elsewhere folder beside it.
    fs::create_directory_symlink("../elsewhere", "box/link");
    const JobList list = collectJobs({"box"}, "", "");
    EXPECT_TRUE(list.conflicts.empty());
    // A link to a folder is not followed.
    EXPECT_EQ(wavs(list), (std::vector<std::string>{"box/A.WAV", "box/b.wav", "box/side/c.Wav"}));
    // With no output folder the outputs lie beside the recording, and the extension is replaced
    // whatever its case: c.Wav gives c.tsx.
    EXPECT_EQ(list.jobs[2].tsx, "box/side/c.tsx");
    EXPECT_EQ(list.jobs[2].log, "box/side/c.log");
    EXPECT_EQ(list.jobs[2].report, "box/side/c.report.json");
    EXPECT_EQ(list.jobs[0].sizeBytes, 4u);
}

// With -ch the batch also finds the audio files of the formats casRIP then reads through libsndfile.
TEST_F(RipJobsTest, FindsOtherAudioFormatsOnlyWithTheChannelSwitch) {
    // The last three names must not be found even with the switch: an extension outside the set,
    // one where only the final .txt counts, and a name without any extension.
    for (const char* name : {"a.flac", "b.OGG", "c.oga", "d.Opus", "e.mp3", "f.aif", "g.AIFF", "h.w64",
                             "i.rf64", "j.wav", "k.m4a", "l.flac.txt", "mp3"})
        touch(fs::path("box") / name);
    EXPECT_EQ(wavs(collectJobs({"box"}, "", "")), (std::vector<std::string>{"box/j.wav"}));
    EXPECT_EQ(wavs(collectJobs({"box"}, "", "", false, true)),
              (std::vector<std::string>{"box/a.flac", "box/b.OGG", "box/c.oga", "box/d.Opus", "box/e.mp3",
                                        "box/f.aif", "box/g.AIFF", "box/h.w64", "box/i.rf64", "box/j.wav"}));
    // A FLAC and a WAV of the same name would write the same tape.
    touch("box/j.flac");
    EXPECT_FALSE(collectJobs({"box"}, "", "", false, true).conflicts.empty());
}

TEST_F(RipJobsTest, OutDirMirrorsTheFolderGivenAndTakesFilesByName) {
    touch("box/side/a.wav");
    touch("loose/tape.wav");
    // A folder's files keep their path below that folder, so box/side/a.wav lands in out/side; a
    // file given by name drops its folder, so loose/tape.wav lands directly in out.
    const JobList list = collectJobs({"box", "loose/tape.wav"}, "out", "");
    ASSERT_EQ(list.jobs.size(), 2u);
    EXPECT_EQ(list.jobs[0].tsx, "out/side/a.tsx");
    EXPECT_EQ(list.jobs[0].log, "out/side/a.log");
    EXPECT_EQ(list.jobs[0].report, "out/side/a.report.json");
    EXPECT_EQ(list.jobs[1].tsx, "out/tape.tsx");
}

TEST_F(RipJobsTest, ARecordingNamedTwiceIsRippedOnce) {
    touch("box/a.wav");
    // The same file arrives by name, through its folder and by a dotted path. The repeats must go
    // before outputs are compared, or the recording would clash with itself.
    const JobList list = collectJobs({"box/a.wav", "box", "./box/../box/a.wav"}, "", "");
    EXPECT_TRUE(list.conflicts.empty());
    EXPECT_EQ(wavs(list), std::vector<std::string>{"box/a.wav"});
}

TEST_F(RipJobsTest, AMissingInputIsAProblemOfItsOwn) {
    touch("box/a.wav");
    // The missing file keeps its place as a job carrying a problem, and the inputs after it are
    // still searched.
    const JobList list = collectJobs({"missing.wav", "box"}, "", "");
    ASSERT_EQ(list.jobs.size(), 2u);
    EXPECT_EQ(list.jobs[0].wav, "missing.wav");
    EXPECT_NE(list.jobs[0].problem, "");
    EXPECT_EQ(list.jobs[1].problem, "");
}

TEST_F(RipJobsTest, AFolderThatCannotBeReadIsAProblem) {
    touch("box/locked/a.wav");
    touch("box/b.wav");
    fs::permissions("box/locked", fs::perms::none);
    // All checks are folded into one bool because the forked child can only hand its result back
    // as an exit code.
    const auto searchFindsTheProblem = [] {
        const JobList list = collectJobs({"box"}, "", "");
        return list.jobs.size() == 2 && list.jobs[0].wav == "box/b.wav" && list.jobs[0].problem.empty() &&
               list.jobs[1].wav == "box/locked" &&
               list.jobs[1].problem.rfind("cannot read the folder: ", 0) == 0;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(searchFindsTheProblem());
    } else {
        // Root reads every folder: the search runs in a child as the user nobody.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Groups and group ID are dropped while the process is still root; after setuid it
            // would no longer be permitted to change them. Exit code 3 tells a failed drop from a
            // failed search, which is 1.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            // _exit skips the exit handlers and buffered output that the child inherited from the
            // test program.
            _exit(searchFindsTheProblem() ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // The raw status is printed: on Linux exit code 1 shows as 256 and 3 as 768. A child
        // killed by a signal fails WIFEXITED.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    // Without access restored, remove_all in the next run's SetUp could not empty the folder for
    // an ordinary user.
    fs::permissions("box/locked", fs::perms::owner_all);
}

struct ConflictCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and
    // must be unique.
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> inputs;
    std::string outDir;
    std::string jsonFile;
    // Counts clashes over output files, not pairs of recordings: x/a.wav and y/a.wav both sent to
    // out give 2, for out/a.tsx and out/a.log.
    size_t conflicts;
};

class RipJobsConflict : public RipJobsTest, public testing::WithParamInterface<ConflictCase> {};

TEST_P(RipJobsConflict, RefusesOutputsThatWouldOverwriteEachOther) {
    for (const std::string& file : GetParam().files)
        touch(file);
    const JobList list = collectJobs(GetParam().inputs, GetParam().outDir, GetParam().jsonFile);
    EXPECT_EQ(list.conflicts.size(), GetParam().conflicts);
    // Cases expecting no conflict rest on the count alone, as this loop then has nothing to check.
    for (const std::string& conflict : list.conflicts)
        EXPECT_NE(conflict.find("would overwrite"), std::string::npos) << conflict;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RipJobsConflict,
    testing::Values(
        // Tape and log of both (their reports collide with them, which is said once).
        ConflictCase{"same_name_other_case", {"box/a.wav", "box/a.WAV"}, {"box"}, "", "", 2},
        ConflictCase{"two_folders_into_one_outdir", {"x/a.wav", "y/a.wav"}, {"x", "y"}, "out", "", 2},
        ConflictCase{"two_folders_beside_their_recordings", {"x/a.wav", "y/a.wav"}, {"x", "y"}, "", "", 0},
        // A file given by name is ripped whatever it is called: its log would replace it.
        ConflictCase{"input_named_like_its_log", {"take.log"}, {"take.log"}, "", "", 1},
        ConflictCase{"json_over_a_tape", {"box/a.wav"}, {"box"}, "", "box/a.tsx", 1},
        ConflictCase{"json_over_a_report", {"box/a.wav"}, {"box"}, "", "box/a.report.json", 1},
        ConflictCase{"input_named_like_a_report",
                     {"box/a.wav", "box/a.report.json"},
                     {"box", "box/a.report.json"},
                     "",
                     "",
                     1},
        ConflictCase{"json_elsewhere", {"box/a.wav"}, {"box"}, "", "summary.json", 0}),
    [](const testing::TestParamInfo<ConflictCase>& info) { return std::string(info.param.name); });

} // namespace
