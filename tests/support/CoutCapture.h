#pragma once

#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

namespace test_support {

// Collects what is printed to std::cout while it lives, with the stream formatted as the program's
// entry sets it (fixed, four decimals, upper-case hexadecimal, decimal base). The previous buffer and
// format come back on destruction.
class CoutCapture {
public:
    CoutCapture()
        : previous(std::cout.rdbuf(captured.rdbuf())), previousFlags(std::cout.flags()),
          previousPrecision(std::cout.precision()) {
        std::cout << std::dec << std::fixed << std::setprecision(4) << std::uppercase;
    }
    ~CoutCapture() {
        std::cout.rdbuf(previous);
        std::cout.flags(previousFlags);
        std::cout.precision(previousPrecision);
    }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
    std::ios::fmtflags previousFlags;
    std::streamsize previousPrecision;
};

} // namespace test_support
