#include "snapshot/qel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace {

TEST(ErrorCode, EveryCodeHasItsText) {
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
    SetQELLastError(0x11111111);
    std::uint32_t seenByOther = 0;
    std::uint32_t otherAfterFailure = 0;
    std::thread other([&] {
        seenByOther = GetQELLastError(); // a new thread starts without the main thread's value
        const std::uint8_t tooShort[4] = {'Z', 'X', 'S', 'T'};
        EXPECT_EQ(LoadQELStateFromMemory(tooShort, sizeof tooShort, nullptr), 0);
        otherAfterFailure = GetQELLastError();
    });
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(otherAfterFailure, ERR_BAD_FORMAT);
    EXPECT_EQ(GetQELLastError(), 0x11111111u);
}

// Two threads failing over and over with different reasons always read back their own.
TEST(LastError, ConcurrentFailuresDoNotMix) {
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
            const std::uint8_t notASnapshot[8] = {'Z', 'X', 'S', 'X', 0, 0, 0, 0};
            if (LoadQELStateFromMemory(notASnapshot, 8, nullptr) != 0 ||
                GetQELLastError() != ERR_BAD_FORMAT) {
                allOwn = false;
            }
        }
    };
    bool firstOwn = false;
    bool secondOwn = false;
    std::thread first(hammer, "/nonexistent/qel/a.szx", 0x1234u, std::ref(firstOwn));
    std::thread second(hammer, "/nonexistent/qel/b.szx", 0x5678u, std::ref(secondOwn));
    first.join();
    second.join();
    EXPECT_TRUE(firstOwn);
    EXPECT_TRUE(secondOwn);
}

TEST(LastError, SuccessLeavesTheValueAlone) {
    const std::uint8_t headerOnly[8] = {'Z', 'X', 'S', 'T', 1, 4, 0, 0};
    SetQELLastError(0x42);
    EXPECT_EQ(
        LoadQELStateFromMemory(headerOnly, 8, [](const void*, const void*, std::uint32_t) { return 0; }), 1);
    EXPECT_EQ(GetQELLastError(), 0x42u);
}

} // namespace
