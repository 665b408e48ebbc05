// A quiet stretch prints nothing and leaves the stream as printing would have left it.

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>

#include "console/Console.h"
#include "tests/support/CoutCapture.h"

namespace {

TEST(ConsoleQuiet, PrintsNothingAndLeavesTheStreamAsPrintingWould) {
    test_support::CoutCapture out;
    std::cout << "before ";
    {
        const Console::Quiet quiet;
        Console::printWarningTag();
        Console::printSeconds(1.5f);
        std::cout << ": value " << std::hex << 255 << " " << std::setw(6) << 7 << '\n';
        std::cout.flush();
    }
    EXPECT_TRUE(std::cout.good());
    EXPECT_EQ(std::cout.width(), 0);
    // The base set inside stays, as after printing; a width set inside is not left behind.
    std::cout << 255 << "|" << 7 << std::dec << "\n";
    EXPECT_EQ(out.text(), "before FF|7\n");
}

TEST(ConsoleQuiet, AStreamThatFailedBeforeStaysFailed) {
    test_support::CoutCapture out;
    std::cout.setstate(std::ios::failbit);
    { const Console::Quiet quiet; }
    EXPECT_TRUE(std::cout.fail());
    std::cout.clear();
    std::cout << "after";
    EXPECT_EQ(out.text(), "after");
}

} // namespace
