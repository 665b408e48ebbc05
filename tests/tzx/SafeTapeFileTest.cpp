#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "tests/support/TemporaryFolderTest.h"
#include "tzx/DataBlocks.h"
#include "tzx/SafeTapeFile.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory per test, removed afterwards.
class SafeTapeFileTest : public TemporaryFolderTest {
protected:
    SafeTapeFileTest() : TemporaryFolderTest("rip_tape_file") {}

    void SetUp() override {
        TemporaryFolderTest::SetUp();
        tape.addBlock(std::make_unique<TZX_Blocks::Block20>(uint16_t{2500}));
    }

    TZX_Class tape;
    const std::string tapeBytes = std::string("ZXTape!\x1a\x01\x15\x20\xc4\x09", 13);
};

TEST_F(SafeTapeFileTest, ReplacesAnExistingFileAndLeavesNothingElse) {
    const fs::path target = dir / "out.tsx";
    std::ofstream(target) << "an older tape that is much longer than the new one";
    ASSERT_TRUE(saveTapeReplacing(tape, target.string()));
    EXPECT_EQ(contents(target), tapeBytes);
    EXPECT_EQ(entries(), std::set<std::string>{"out.tsx"});
}

TEST_F(SafeTapeFileTest, NewFileGetsThePermissionsOfAPlainlyCreatedFile) {
    const fs::path target = dir / "out.tsx";
    const mode_t mask = umask(022);
    const bool saved = saveTapeReplacing(tape, target.string());
    umask(mask);
    ASSERT_TRUE(saved);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(SafeTapeFileTest, MissingDirectoryFailsWithoutCreatingAnything) {
    EXPECT_FALSE(saveTapeReplacing(tape, (dir / "missing" / "out.tsx").string()));
    EXPECT_TRUE(entries().empty());
}

TEST_F(SafeTapeFileTest, TargetThatCannotBeReplacedIsLeftIntact) {
    // A directory in the way of the target: the rename fails, the directory keeps its content and no
    // temporary file stays behind.
    const fs::path target = dir / "out.tsx";
    fs::create_directory(target);
    std::ofstream(target / "keep") << "kept";
    EXPECT_FALSE(saveTapeReplacing(tape, target.string()));
    EXPECT_EQ(entries(), std::set<std::string>{"out.tsx"});
    EXPECT_EQ(contents(target / "keep"), "kept");
}

TEST_F(SafeTapeFileTest, ReplacedFileKeepsItsPermissions) {
    const fs::path target = dir / "out.tsx";
    std::ofstream(target) << "older";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(saveTapeReplacing(tape, target.string()));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(contents(target), tapeBytes);
}

TEST_F(SafeTapeFileTest, SymbolicLinkIsFollowed) {
    // The link stays a link and the file it points to gets the tape.
    const fs::path real = dir / "real.tsx";
    const fs::path link = dir / "link.tsx";
    std::ofstream(real) << "older";
    fs::create_symlink(real.filename(), link);
    ASSERT_TRUE(saveTapeReplacing(tape, link.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(real), tapeBytes);
    EXPECT_EQ(entries(), (std::set<std::string>{"link.tsx", "real.tsx"}));
}

TEST_F(SafeTapeFileTest, DanglingSymbolicLinkIsFollowed) {
    // The link names a file not yet made: that file is created and the link stays; when the link
    // points into a missing directory the save fails and the link is left as it was.
    const fs::path link = dir / "link.tsx";
    fs::create_symlink("real.tsx", link);
    ASSERT_TRUE(saveTapeReplacing(tape, link.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(dir / "real.tsx"), tapeBytes);

    const fs::path lost = dir / "lost.tsx";
    fs::create_symlink("missing/real.tsx", lost);
    EXPECT_FALSE(saveTapeReplacing(tape, lost.string()));
    EXPECT_TRUE(fs::is_symlink(lost));
    EXPECT_EQ(entries(), (std::set<std::string>{"link.tsx", "lost.tsx", "real.tsx"}));
}

TEST_F(SafeTapeFileTest, DeviceThatRefusesTheBytesIsAFailure) {
    // Writing to /dev/full opens fine and fails on every write.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(saveTapeReplacing(tape, "/dev/full"));
    EXPECT_TRUE(saveTapeReplacing(tape, "/dev/null"));
}

TEST_F(SafeTapeFileTest, FifoIsWrittenAndStaysAFifo) {
    // A named pipe is written through, not replaced by a regular file.
    const fs::path fifo = dir / "pipe.tsx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = contents(fifo); });
    const bool saved = saveTapeReplacing(tape, fifo.string());
    reader.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(received, tapeBytes);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(), std::set<std::string>{"pipe.tsx"});
}

TEST_F(SafeTapeFileTest, LongestFileNameStillWorks) {
    const fs::path target = dir / (std::string(251, 'n') + ".tsx");
    ASSERT_TRUE(saveTapeReplacing(tape, target.string()));
    EXPECT_EQ(contents(target), tapeBytes);
    EXPECT_EQ(entries().size(), 1u);
}

} // namespace
