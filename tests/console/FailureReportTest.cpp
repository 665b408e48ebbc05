// What a program's main ends in when an exception leaves its body: the error line on standard output
// and exit code 1, or the body's own exit code when nothing is thrown.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "console/Console.h"
#include "tests/support/CoutCapture.h"

TEST(FailureReport, AnExceptionEndsInTheErrorLineAndExitCodeOne) {
    struct Case {
        const char* name;
        std::function<int()> body;
        const char* messageEnd;
        std::string output;
        int exitCode;
    };
    const Case cases[] = {
        {"no exception", [] { return 3; }, "...", "", 3},
        {"out of memory", []() -> int { throw std::bad_alloc(); }, "...",
         "\x1b[0;31m\x1b[5m[ERROR]\x1b[0m Out of memory...\n\n", 1},
        {"out of memory, messages without dots", []() -> int { throw std::bad_alloc(); }, "",
         "\x1b[0;31m\x1b[5m[ERROR]\x1b[0m Out of memory\n\n", 1},
        {"another exception", []() -> int { throw std::runtime_error("no more handles"); }, "...",
         "\x1b[0;31m\x1b[5m[ERROR]\x1b[0m Unexpected error: no more handles...\n\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::CoutCapture capture;
        EXPECT_EQ(Console::runReportingFailures(c.body, c.messageEnd), c.exitCode);
        EXPECT_EQ(capture.text(), c.output);
    }
}

// A body that had standard output redirected when it threw (a rip on the side with its console
// silenced): the error line still reaches the stream the program prints on.
TEST(FailureReport, TheErrorLineGoesToTheStreamOfTheStart) {
    test_support::CoutCapture capture;
    std::ostringstream silenced;
    const int code = Console::runReportingFailures(
        [&]() -> int {
            std::cout.rdbuf(silenced.rdbuf());
            std::cout << "said on the side";
            throw std::bad_alloc();
        },
        "...");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(silenced.str(), "said on the side");
    EXPECT_EQ(capture.text(), "\x1b[0;31m\x1b[5m[ERROR]\x1b[0m Out of memory...\n\n");
}
