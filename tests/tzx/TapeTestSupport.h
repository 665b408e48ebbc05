#pragma once

// Helpers of the tape model tests: byte strings of tapes and blocks, and a capture of standard output
// with the formatting the program sets at start-up.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tzx/Block.h"

namespace tzx_test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes textBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes tapeHeader(uint8_t major = 1, uint8_t minor = 21) {
    return textBytes("ZXTape!\x1A") + bytes({major, minor});
}

inline Bytes imageOf(const TZX_Blocks::Block& block) {
    return Bytes(block.getData(), block.getData() + block.getSize());
}

// Standard output goes to a string while the capture lives, with the program's start-up formatting.
class CoutCapture {
public:
    CoutCapture() : saved(std::cout.rdbuf(captured.rdbuf())), flags(std::cout.flags()) {
        std::cout << std::fixed << std::setprecision(4) << std::uppercase << std::dec;
    }
    ~CoutCapture() {
        std::cout.rdbuf(saved);
        std::cout.flags(flags);
    }
    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* saved;
    std::ios::fmtflags flags;
};

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    Bytes content(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return content;
}

// A file in the test's temporary folder that is removed afterwards.
class TempFile {
public:
    explicit TempFile(const std::string& name)
        : path((std::filesystem::temp_directory_path() /
                ("casrip_tzx_" + std::to_string(::getpid()) + "_" + name))
                   .string()) {
        std::filesystem::remove(path);
    }
    TempFile(const std::string& name, const Bytes& content) : TempFile(name) { write(content); }
    ~TempFile() { std::filesystem::remove(path); }
    void write(const Bytes& content) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()),
                  static_cast<std::streamsize>(content.size()));
    }
    Bytes read() const { return readFile(path); }
    const std::string path;
};

inline std::string hex(const Bytes& data) {
    std::ostringstream out;
    for (uint8_t b : data)
        out << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << unsigned{b} << ' ';
    return out.str();
}

} // namespace tzx_test
