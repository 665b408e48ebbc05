#pragma once

// What every fuzz target of casRIP needs: files of its own for the input and the output, a console
// that prints nowhere but keeps the program's number formatting, and standard input at its end.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace fuzz {

// A stream buffer that takes every character and keeps none.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// A file name in the temporary folder, one per process and purpose, so targets run side by side. The
// file is removed when the process ends normally (at the end of a timed run).
inline std::string temporaryPath(const std::string& purpose) {
    static std::vector<std::string> made;
    static const bool cleanup = [] {
        return std::atexit([] {
                   for (const std::string& path : made)
                       std::remove(path.c_str());
               }) == 0;
    }();
    (void)cleanup;
    const std::string path = "/tmp/casrip_fuzz_" + std::to_string(::getpid()) + "_" + purpose;
    made.push_back(path);
    return path;
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Standard output goes nowhere from here on, standard input is at its end (every question of a ripper
// reads the end of input), and the console formatting is the program's own. Call once per input: the
// program's formatting persists between prints, so an input starts with what the program sets at start.
inline void quietConsole() {
    static NullBuffer sink;
    static const bool once = [] {
        std::cout.rdbuf(&sink);
        return std::freopen("/dev/null", "rb", stdin) != nullptr;
    }();
    (void)once;
    std::cout.flags(std::ios::fixed | std::ios::uppercase | std::ios::dec | std::ios::skipws);
    std::cout.precision(4);
    std::cout.fill(' ');
    std::cout.clear();
    std::cin.clear();
}

} // namespace fuzz
