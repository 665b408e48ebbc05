// The walk over a snapshot in memory: header, chunk framing, callback order and its stop result.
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

using Ids = std::vector<std::string>;

// Header, three chunks without data and an unknown one in the middle.
Bytes threeChunkSnapshot() {
    return snapshotOf({chunk("CRTR", Bytes(36, 'c')), chunk("Z80R", Bytes(37, 'z')),
                       chunk("XXXX", Bytes(5, 'x')), chunk("SPCR", Bytes(8, 's'))});
}

TEST(LoadWalk, HeaderOnlySnapshotGivesOneCallWithoutData) {
    CallRecorder recorder;
    const Bytes snapshot = qeltest::fileHeader();
    ASSERT_EQ(recorder.load(snapshot), 1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    const qeltest::Call& header = recorder.calls[0];
    EXPECT_EQ(header.chunkAddress, recorder.snapshotAddress());
    EXPECT_EQ(header.chunk, snapshot); // the four bytes after "ZXST" pass through unread
    EXPECT_EQ(header.dataAddress, nullptr);
    EXPECT_EQ(header.length, 0u);
}

TEST(LoadWalk, KnownChunksInFileOrderUnknownSkipped) {
    CallRecorder recorder;
    const Bytes snapshot = threeChunkSnapshot();
    ASSERT_EQ(recorder.load(snapshot), 1);
    EXPECT_EQ(recorder.ids(), (Ids{"ZXST", "CRTR", "Z80R", "SPCR"}));
    // Each call points at its chunk inside the snapshot: 8, 8 + 44, 8 + 44 + 45, then past the skipped one.
    const std::vector<std::size_t> offsets = {0, 8, 52, 97 + 13};
    for (std::size_t i = 0; i < recorder.calls.size(); ++i) {
        EXPECT_EQ(recorder.calls[i].chunkAddress, recorder.snapshotAddress() + offsets[i]) << i;
        EXPECT_EQ(recorder.calls[i].dataAddress, nullptr) << i;
        EXPECT_EQ(recorder.calls[i].length, 0u) << i;
    }
    EXPECT_EQ(recorder.calls[3].chunk, chunk("SPCR", Bytes(8, 's')));
}

TEST(LoadWalk, CallbackResultStopsTheWalkAndBecomesTheLastError) {
    CallRecorder recorder;
    recorder.stopAtCall = 2; // the header is call 0, so this is the second chunk
    recorder.stopResult = 7;
    SetQELLastError(0);
    EXPECT_EQ(recorder.load(threeChunkSnapshot()), 0);
    EXPECT_EQ(GetQELLastError(), 7u);
    EXPECT_STREQ(GetQELErrorString(GetQELLastError()), "Undefined error");
    EXPECT_EQ(recorder.ids(), (Ids{"ZXST", "CRTR", "Z80R"}));
}

TEST(LoadWalk, CallbackMayStopAtTheHeaderWithAnyCode) {
    for (const std::int32_t result : {1, -1, static_cast<std::int32_t>(ERR_BAD_FORMAT)}) {
        CallRecorder recorder;
        recorder.stopAtCall = 0;
        recorder.stopResult = result;
        EXPECT_EQ(recorder.load(threeChunkSnapshot()), 0);
        EXPECT_EQ(GetQELLastError(), static_cast<std::uint32_t>(result));
        EXPECT_EQ(recorder.calls.size(), 1u);
    }
}

struct FramingCase {
    const char* name;
    Bytes snapshot;
    Ids handedOver; // the calls made before the failure
};

// Framing faults: each fails with ERR_BAD_FORMAT after the chunks before it were handed over.
TEST(LoadWalk, FramingFaultsAreBadFormat) {
    Bytes lastChunkOneByteLong = snapshotOf({chunk("Z80R", Bytes(37)), chunk("SPCR", Bytes(8))});
    qeltest::putLe(lastChunkOneByteLong, 8 + 45 + 4, 4, 9);
    Bytes hugeSize = snapshotOf({chunk("Z80R", Bytes(37)), chunk("SPCR", Bytes(8))});
    qeltest::putLe(hugeSize, 8 + 45 + 4, 4, 0xFFFFFFFF); // must not wrap around when added to the offset
    Bytes sizeWrapsToStart = snapshotOf({chunk("SPCR", Bytes(8))});
    qeltest::putLe(sizeWrapsToStart, 12, 4, 0xFFFFFFF8);

    const FramingCase cases[] = {
        {"empty", {}, {}},
        {"seven bytes", Bytes{'Z', 'X', 'S', 'T', 1, 4, 0}, {}},
        {"wrong magic", Bytes{'Z', 'X', 'S', 't', 1, 4, 0, 0}, {}},
        {"SZX spelled backwards", Bytes{'T', 'S', 'X', 'Z', 1, 4, 0, 0}, {}},
        {"last chunk one byte past the end", lastChunkOneByteLong, {"ZXST", "Z80R"}},
        {"size field 0xFFFFFFFF", hugeSize, {"ZXST", "Z80R"}},
        {"size that wraps the offset", sizeWrapsToStart, {"ZXST"}},
        {"seven bytes of a chunk head left",
         qeltest::concat({snapshotOf({chunk("SPCR", Bytes(8))}), Bytes(7)}),
         {"ZXST", "SPCR"}},
        {"one byte left", qeltest::concat({qeltest::fileHeader(), Bytes{'R'}}), {"ZXST"}},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CallRecorder recorder;
        SetQELLastError(0);
        EXPECT_EQ(recorder.load(c.snapshot), 0);
        EXPECT_EQ(GetQELLastError(), ERR_BAD_FORMAT);
        EXPECT_EQ(recorder.ids(), c.handedOver);
    }
}

TEST(LoadWalk, ChunkOfSizeZeroAndUnknownChunkAtTheEnd) {
    CallRecorder recorder;
    // Chunks without data are handed over whatever their size says; the host reads their fields.
    const Bytes snapshot = snapshotOf({chunk("KEYB", {}), chunk("SPCR", Bytes(8)), chunk("ZZZZ", Bytes(3))});
    ASSERT_EQ(recorder.load(snapshot), 1);
    EXPECT_EQ(recorder.ids(), (Ids{"ZXST", "KEYB", "SPCR"}));
    EXPECT_EQ(recorder.calls[1].chunk, chunk("KEYB", {}));
}

TEST(LoadWalk, ShortIdsArePaddedWithZeroBytes) {
    CallRecorder recorder;
    Bytes notAy = chunk("AY", Bytes(18));
    notAy[3] = ' '; // "AY\0 " is no known ID
    const Bytes snapshot =
        snapshotOf({chunk("AY", Bytes(18)), chunk("JOY", Bytes(6)), chunk("+3", Bytes(2)), notAy});
    ASSERT_EQ(recorder.load(snapshot), 1);
    EXPECT_EQ(recorder.ids(), (Ids{"ZXST", "AY", "JOY", "+3"}));
}

TEST(LoadWalk, ChunkNamedLikeTheHeaderIsSkipped) {
    CallRecorder recorder;
    ASSERT_EQ(recorder.load(snapshotOf({chunk("ZXST", Bytes(4)), chunk("SPCR", Bytes(8))})), 1);
    EXPECT_EQ(recorder.ids(), (Ids{"ZXST", "SPCR"}));
}

} // namespace
