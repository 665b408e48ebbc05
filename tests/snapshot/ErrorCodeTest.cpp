/*
 * Pins down the library's error reporting: the text and number behind each code, and the rules for
 * the last-error value. The first two tests compare codes with literal texts and numbers, so a
 * renumbered or reworded code fails here. The others store a marker with SetQELLastError, make
 * calls that fail or succeed, and read the value back with GetQELLastError on the same thread. A
 * failure replaces the marker on its own thread only, while a successful call leaves it in place.
 * Setting the marker before the call is what makes both outcomes visible.
 */
#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace {

TEST(ErrorCode, EveryCodeHasItsText) {
    // The unknown codes probe the edges of the lookup: 0x1FFFFFFF is one below the first code,
    // 0x20000006 one above the last. 0 and 7 would show a lookup that takes a bare index, and
    // 0xA0000000 is the first code with the top bit set as well.
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {ERR_OUT_OF_MEMORY, "Out of memory"},
        {ERR_FILE_NOT_FOUND, "File does not exist"},
        {ERR_FILE_EXISTS, "File already exists"},
        {ERR_BAD_FORMAT, "Invalid QEL file format"},
        {ERR_ZLIB, "ZLib (de)compression error"},
        {ERR_BLOCK_SIZE, "QEL block has incorrect data size"},
        {0x1FFFFFFF, "Undefined error"},
        {0x20000006, "Undefined error"},
        {0, "Undefined error"},
        {7, "Undefined error"},
        {0xFFFFFFFF, "Undefined error"},
        {0xA0000000, "Undefined error"},
    };
    for (const auto& c : cases) {
        const char* text = GetQELErrorString(c.code);
        ASSERT_NE(text, nullptr) << std::hex << c.code;
        EXPECT_STREQ(text, c.text) << std::hex << c.code;
    }
}

TEST(ErrorCode, CodesAreTheApplicationRangePlusAnIndex) {
    EXPECT_EQ(ERR_OUT_OF_MEMORY, 0x20000000u);
    EXPECT_EQ(ERR_FILE_NOT_FOUND, 0x20000001u);
    EXPECT_EQ(ERR_FILE_EXISTS, 0x20000002u);
    EXPECT_EQ(ERR_BAD_FORMAT, 0x20000003u);
    EXPECT_EQ(ERR_ZLIB, 0x20000004u);
    EXPECT_EQ(ERR_BLOCK_SIZE, 0x20000005u);
}

// Each thread keeps its own value: a failure on one thread is not seen on the other.
TEST(LastError, IsKeptPerThread) {
    // Neither 0 nor one of the library's codes, so it can't be confused with a fresh thread's
    // value or with the failure below.
    SetQELLastError(0x11111111);
    std::uint32_t seenByOther = 0;
    std::uint32_t otherAfterFailure = 0;
    std::thread other([&] {
        seenByOther = GetQELLastError(); // a new thread starts without the main thread's value
        // The magic is right, but four bytes are fewer than the eight of a file header, so the
        // load fails on length.
        const std::uint8_t tooShort[4] = {'Z', 'X', 'S', 'T'};
        EXPECT_EQ(LoadQELStateFromMemory(tooShort, sizeof tooShort, nullptr), 0);
        otherAfterFailure = GetQELLastError();
    });
    // The thread writes both locals by reference, so they may be read only after the join.
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(otherAfterFailure, ERR_BAD_FORMAT);
    EXPECT_EQ(GetQELLastError(), 0x11111111u);
}

// Two threads failing over and over with different reasons always read back their own.
TEST(LastError, ConcurrentFailuresDoNotMix) {
    // Each round moves the value through three states: the thread's own number, then file not
    // found, then bad format. A value leaking over from the other thread shows up as a mismatch at
    // one of the reads.
    auto hammer = [](const char* missingFile, std::uint32_t own, bool& allOwn) {
        allOwn = true;
        for (int i = 0; i < 2000; ++i) {
            SetQELLastError(own);
            if (GetQELLastError() != own) {
                allOwn = false;
            }
            if (LoadQELStateFromFile(missingFile, nullptr) != 0 || GetQELLastError() != ERR_FILE_NOT_FOUND) {
                allOwn = false;
            }
            // Eight bytes are long enough for a header, so here the wrong fourth letter is what
            // fails.
            const std::uint8_t notASnapshot[8] = {'Z', 'X', 'S', 'X', 0, 0, 0, 0};
            if (LoadQELStateFromMemory(notASnapshot, 8, nullptr) != 0 ||
                GetQELLastError() != ERR_BAD_FORMAT) {
                allOwn = false;
            }
        }
    };
    // Starting at false means a thread that never ran its loop fails the test, since only the
    // lambda sets the flag to true.
    bool firstOwn = false;
    bool secondOwn = false;
    // std::thread copies its arguments; std::ref is needed for the result to reach the local flag.
    std::thread first(hammer, "/nonexistent/qel/a.szx", 0x1234u, std::ref(firstOwn));
    std::thread second(hammer, "/nonexistent/qel/b.szx", 0x5678u, std::ref(secondOwn));
    first.join();
    second.join();
    EXPECT_TRUE(firstOwn);
    EXPECT_TRUE(secondOwn);
}

// Every exported call that succeeds, each through its file, inflate or deflate path, keeps the value the
// host left.
TEST(LastError, SuccessLeavesTheValueAlone) {
    qeltest::TempDir dir;
    const qeltest::Bytes page = qeltest::ramp(16384);
    const qeltest::Bytes packed = qeltest::deflated(page);
    const qeltest::Bytes snapshot = qeltest::snapshotOf(
        {qeltest::chunk("RAMP", qeltest::fixedFields(3, {{8, 2, 1}}), packed), qeltest::chunk("SPCR", {})});
    const std::string snapshotPath = dir.file("ok.szx");
    qeltest::writeFile(snapshotPath, snapshot);
    qeltest::SaveTarget target(dir.file("out.szx"));
    const auto goOn = [](const void*, const void*, std::uint32_t) -> std::int32_t { return 0; };

    const std::function<std::int32_t()> calls[] = {
        [&] { return LoadQELStateFromMemory(snapshot.data(), std::uint32_t(snapshot.size()), goOn); },
        [&] { return LoadQELStateFromFile(snapshotPath.c_str(), goOn); },
        [&] {
            qeltest::Bytes ramp = qeltest::record("RAMP", 12);
            ramp[8] = 1;
            return target.save(ramp, page);
        },
        [&] {
            // The output buffer is exactly as long as the page deflated by the test helper, so a
            // library result even one byte longer would not fit.
            qeltest::Bytes out(packed.size());
            return ZLIB_CompressBlock(page.data(), std::uint32_t(page.size()), out.data(),
                                      std::uint32_t(out.size()));
        },
        [&] {
            qeltest::Bytes out(page.size());
            return ZLIB_DecompressBlock(packed.data(), std::uint32_t(packed.size()), out.data(),
                                        std::uint32_t(out.size()));
        },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        // Set again for each call, so one call that changes the value can't spoil the check of the
        // next.
        SetQELLastError(0x42);
        EXPECT_GT(calls[i](), 0);
        EXPECT_EQ(GetQELLastError(), 0x42u);
    }
}

} // namespace
