// Loading snapshot files by name.
#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using qeltest::Bytes;
using qeltest::CallRecorder;
using qeltest::chunk;
using qeltest::snapshotOf;

// GoogleTest builds a new fixture object for each test, so files written by one test go into a
// directory object of its own.
class FileLoad : public ::testing::Test {
protected:
    qeltest::TempDir dir;

    // For faults found before the header is handed over: it demands that the callback was not
    // called at all. Clearing the last error first keeps a code left by an earlier call from
    // passing as this one's.
    void expectFailure(const std::string& path, std::uint32_t error) {
        CallRecorder recorder;
        SetQELLastError(0);
        EXPECT_EQ(recorder.loadFile(path), 0);
        EXPECT_EQ(GetQELLastError(), error);
        EXPECT_TRUE(recorder.calls.empty());
    }
};

TEST_F(FileLoad, WalksTheFileLikeTheSameBytesInMemory) {
    const Bytes snapshot =
        snapshotOf({chunk("CRTR", Bytes(36, 'c')), chunk("RAMP", Bytes(3), qeltest::ramp(16384)),
                    chunk("SPCR", Bytes(8, 1))});
    const std::string path = dir.file("a.szx");
    qeltest::writeFile(path, snapshot);
    CallRecorder fromFile;
    ASSERT_EQ(fromFile.loadFile(path), 1);
    CallRecorder fromMemory;
    ASSERT_EQ(fromMemory.load(snapshot), 1);
    ASSERT_EQ(fromFile.ids(), (std::vector<std::string>{"ZXST", "CRTR", "RAMP", "SPCR"}));
    // Equal counts are asserted first because the loop indexes both lists. Addresses are left out
    // of the comparison, since the two loads walk different buffers.
    ASSERT_EQ(fromFile.calls.size(), fromMemory.calls.size());
    for (std::size_t i = 0; i < fromFile.calls.size(); ++i) {
        EXPECT_EQ(fromFile.calls[i].chunk, fromMemory.calls[i].chunk) << i;
        EXPECT_EQ(fromFile.calls[i].data, fromMemory.calls[i].data) << i;
        EXPECT_EQ(fromFile.calls[i].length, fromMemory.calls[i].length) << i;
    }
}

TEST_F(FileLoad, FileFaults) {
    qeltest::writeFile(dir.file("five"), Bytes{'Z', 'X', 'S', 'T', 1});
    qeltest::writeFile(dir.file("empty"), {});
    // Twelve bytes are enough for a header, so this one fails on its magic, unlike the two files
    // above, which are too short.
    qeltest::writeFile(dir.file("not a snapshot"), Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    // The chunk still claims 8 bytes of data but only 7 remain, so the fault appears after the
    // header has passed.
    Bytes truncated = snapshotOf({chunk("SPCR", Bytes(8))});
    truncated.pop_back();
    qeltest::writeFile(dir.file("truncated"), truncated);

    expectFailure(dir.file("missing.szx"), ERR_FILE_NOT_FOUND);
    expectFailure("", ERR_FILE_NOT_FOUND);
    expectFailure(dir.file("five"), ERR_BAD_FORMAT);
    expectFailure(dir.file("empty"), ERR_BAD_FORMAT);
    expectFailure(dir.file("not a snapshot"), ERR_BAD_FORMAT);
    expectFailure(dir.file("."), ERR_BAD_FORMAT); // found, but not readable as a file
    SetQELLastError(0);
    EXPECT_EQ(LoadQELStateFromFile(nullptr, CallRecorder::callback), 0);
    EXPECT_EQ(GetQELLastError(), ERR_FILE_NOT_FOUND);

    // Not a case for expectFailure: the header is handed over before the short chunk is found, so
    // one call is expected.
    CallRecorder recorder;
    EXPECT_EQ(recorder.loadFile(dir.file("truncated")), 0);
    EXPECT_EQ(GetQELLastError(), ERR_BAD_FORMAT);
    EXPECT_EQ(recorder.ids(), (std::vector<std::string>{"ZXST"}));
}

TEST_F(FileLoad, CallbackResultSurvivesFreeingTheFileBuffer) {
    const std::string path = dir.file("b.szx");
    qeltest::writeFile(path, snapshotOf({chunk("Z80R", Bytes(37)), chunk("SPCR", Bytes(8))}));
    CallRecorder recorder;
    recorder.stopAtCall = 1;
    // One past ERR_BLOCK_SIZE, so the value read back can only be the callback's own result and
    // not a library code set during cleanup.
    recorder.stopResult = 0x20000005 + 1;
    EXPECT_EQ(recorder.loadFile(path), 0);
    EXPECT_EQ(GetQELLastError(), 0x20000006u);
    EXPECT_EQ(recorder.calls.size(), 2u);
}

} // namespace
