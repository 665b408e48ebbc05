#pragma once

// The Debian tools that some tests run beside the program (tape2wav, sox, castool, openmsx...).

#include <cstdlib>
#include <string>

namespace test_tools {

// Whether a command of that name is on the PATH; the tests that need it skip without it.
inline bool available(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command with its output thrown away; true when it ends with exit code 0.
inline bool runQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace test_tools
