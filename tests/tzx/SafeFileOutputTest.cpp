// The safe file output as a stream: the old file stays until the commit, a failure keeps its errno,
// and the temporary file is in the table that a signal handler empties.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "console/TemporaryFiles.h"
#include "tests/support/TemporaryFolderTest.h"
#include "tzx/SafeFileOutput.h"

namespace fs = std::filesystem;

namespace {

class SafeFileOutputTest : public TemporaryFolderTest {
protected:
    SafeFileOutputTest() : TemporaryFolderTest("safe_output") {}
};

TEST_F(SafeFileOutputTest, OldFileStaysUntilTheCommit) {
    const fs::path target = dir / "out.txt";
    std::ofstream(target) << "old";
    {
        SafeFileOutput out(target.string());
        ASSERT_TRUE(out.isOpen());
        out.stream() << std::string(200000, 'n'); // more than the buffer: some of it is on the disk
        EXPECT_EQ(contents(target), "old");
        EXPECT_EQ(entries().size(), 2u); // the target and the temporary file
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(out.errorNumber(), 0);
    }
    EXPECT_EQ(contents(target), std::string(200000, 'n'));
    EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
}

TEST_F(SafeFileOutputTest, NoCommitLeavesTheOldFileAndNothingElse) {
    const fs::path target = dir / "out.txt";
    std::ofstream(target) << "old";
    {
        SafeFileOutput out(target.string());
        out.stream() << "new";
    }
    {
        SafeFileOutput out(target.string());
        out.stream() << "new";
        out.abandon();
        EXPECT_FALSE(out.commit());
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
}

TEST_F(SafeFileOutputTest, FailuresKeepTheirErrno) {
    struct Case {
        const char* what;
        std::string name;
        bool opens;
        int errorNumber;
    };
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    const Case cases[] = {
        {"a device that takes no byte", "/dev/full", true, ENOSPC},
        {"a missing folder", (dir / "missing" / "out.txt").string(), false, ENOENT},
        {"a link loop", (dir / "loop_a").string(), false, ELOOP},
        {"a name too long", (dir / std::string(256, 'n')).string(), false, ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SafeFileOutput out(c.name);
        EXPECT_EQ(out.isOpen(), c.opens);
        out.stream() << "bytes";
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.errorNumber(), c.errorNumber);
        EXPECT_EQ(out.errorText(), std::strerror(c.errorNumber));
    }
    // The loop is left as it was, not replaced by a file.
    EXPECT_TRUE(fs::is_symlink(dir / "loop_a"));
    EXPECT_EQ(entries(), (std::set<std::string>{"loop_a", "loop_b"}));

    int errorNumber = -1;
    EXPECT_FALSE(writeFileReplacing(
        "/dev/full", [](std::ostream& out) { return static_cast<bool>(out << "x"); }, &errorNumber));
    EXPECT_EQ(errorNumber, ENOSPC);
    EXPECT_FALSE(
        writeFileReplacing((dir / "gave_up").string(), [](std::ostream&) { return false; }, &errorNumber));
    EXPECT_EQ(errorNumber, 0);
    EXPECT_FALSE(fs::exists(dir / "gave_up"));
}

TEST_F(SafeFileOutputTest, TheSignalHandlersRemovalTakesTheTemporaryFile) {
    // What the handler of SIGINT and SIGTERM does before the program ends: the temporary file goes,
    // the old file stays, and the commit that comes too late fails.
    const fs::path target = dir / "out.txt";
    std::ofstream(target) << "old";
    SafeFileOutput out(target.string());
    out.stream() << "new";
    out.stream().flush();
    ASSERT_EQ(entries().size(), 2u);
    TemporaryFiles::removeAll();
    EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(contents(target), "old");
}

TEST_F(SafeFileOutputTest, ASignalTakenOnAnyThreadEndsTheProgramWithoutItsTemporaryFiles) {
    // In a process of its own: the handlers installed, a file being written, and SIGTERM or SIGINT
    // taken by the main thread or by a worker (which hands it to the main thread). The process must
    // end by that signal, with the old file intact and no temporary file left.
    const fs::path target = dir / "out.txt";
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        for (const bool onWorker : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signalNumber)) +
                         (onWorker ? " on a worker" : " on the main thread"));
            std::ofstream(target) << "old";
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // As a program started from a shell in the foreground has it, whatever the test's.
                signal(signalNumber, SIG_DFL);
                TemporaryFiles::removeOnSignals();
                SafeFileOutput out(target.string());
                out.stream() << "new";
                out.stream().flush();
                if (onWorker) {
                    std::thread worker([signalNumber] { pthread_kill(pthread_self(), signalNumber); });
                    worker.join();
                } else {
                    raise(signalNumber);
                }
                for (int i = 0; i < 100; ++i)
                    usleep(10000);
                _exit(0); // the signal did not end the process
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
            EXPECT_EQ(contents(target), "old");
            EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
        }
    }
}

} // namespace
