// End-to-end case runner: runs the program once on a case folder and compares everything it produced
// with the golden files of the case.
//
// A case folder holds:
//   args    the arguments, one per line
//   stdout  the whole expected standard output, byte for byte
//   code    the expected exit code (0 when the file is missing)
//   stdin   optional: fed to standard input (otherwise standard input is empty)
//   setup   optional: shell commands run in the work folder before the program, one per line, with
//           CASRIP_BUILD and CASRIP_SOURCE set to the build and source trees
//   in/     optional: files copied into the work folder before the run
//   out/    optional: files that must exist in the work folder afterwards with exactly these bytes
//   absent  optional: names of files that must not exist in the work folder afterwards
//   unprivileged  optional, empty: run as the user nobody when the runner is root, so permissions bind
//   address_space optional: the program's address space in MiB, for cases that run out of memory;
//                 such cases are skipped (exit code 77) where AddressSanitizer is on, which reserves
//                 terabytes of shadow memory
// Standard error must always be empty.
//
// With CASRIP_UPDATE_GOLDEN=1 in the environment, stdout, code and the files of out/ are rewritten
// from what the run produced, to be checked by hand before they are committed.
//
// Usage: e2e_runner PROGRAM CASE_DIR WORK_DIR BUILD_DIR SOURCE_DIR

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/CaseFolder.h"
#include "tests/e2e/RunProgram.h"
#include "tests/support/AddressSpaceLimit.h"

namespace fs = std::filesystem;
using e2e::readFile;
using e2e::runSetup;
using e2e::splitLines;

namespace {

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Shows control characters and bytes above 126 as escapes, so two lines that differ only there can be
// told apart.
std::string visible(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == 27)
            out += "\\e";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// Splits text into lines that keep their line ends, so a missing final line end is a difference too.
std::vector<std::string> linesWithEnds(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        else
            ++end;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

void reportTextDifference(const std::string& what, const std::string& expected, const std::string& actual) {
    auto expectedLines = linesWithEnds(expected);
    auto actualLines = linesWithEnds(actual);
    size_t n = 0;
    while (n < expectedLines.size() && n < actualLines.size() && expectedLines[n] == actualLines[n])
        ++n;
    std::cout << what << " differs at line " << (n + 1) << ":\n";
    std::cout << "  expected: " << (n < expectedLines.size() ? visible(expectedLines[n]) : "<end of output>")
              << "\n";
    std::cout << "  actual:   " << (n < actualLines.size() ? visible(actualLines[n]) : "<end of output>")
              << "\n";
    std::cout << "  (expected " << expected.size() << " bytes in " << expectedLines.size() << " lines, got "
              << actual.size() << " bytes in " << actualLines.size() << " lines)\n";
}

void reportBinaryDifference(const std::string& what, const std::string& expected, const std::string& actual) {
    size_t n = 0;
    while (n < expected.size() && n < actual.size() && expected[n] == actual[n])
        ++n;
    std::cout << what << " differs at byte offset " << n << " (0x" << std::hex << std::uppercase << n
              << std::dec << "): expected " << expected.size() << " bytes, got " << actual.size() << "\n";
    auto window = [n](const std::string& bytes) {
        std::string out;
        size_t from = n >= 8 ? n - 8 : 0;
        for (size_t i = from; i < bytes.size() && i < n + 16; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, i == n ? "[%02X]" : " %02X ",
                          static_cast<unsigned char>(bytes[i]));
            out += hex;
        }
        return out;
    };
    std::cout << "  expected: " << window(expected) << "\n";
    std::cout << "  actual:   " << window(actual) << "\n";
}

// The exit code of a case that cannot run in this build; CTest reports it as skipped.
constexpr int kSkipped = 77;

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cout << "usage: e2e_runner PROGRAM CASE_DIR WORK_DIR BUILD_DIR SOURCE_DIR\n";
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const fs::path caseDir = fs::absolute(argv[2]);
    const fs::path workDir = fs::absolute(argv[3]);
    const bool update =
        std::getenv("CASRIP_UPDATE_GOLDEN") && std::string(std::getenv("CASRIP_UPDATE_GOLDEN")) == "1";

    std::optional<uint64_t> addressSpaceBytes;
    if (auto text = readFile(caseDir / "address_space")) {
#if defined(CASRIP_ADDRESS_SANITIZER)
        std::cout << "skipped: the address space of a sanitized program cannot be bounded\n";
        return kSkipped;
#endif
        addressSpaceBytes = std::strtoull(text->c_str(), nullptr, 10) << 20;
    }

    std::error_code ec;
    fs::remove_all(workDir, ec);
    fs::create_directories(workDir);
    if (fs::is_directory(caseDir / "in"))
        fs::copy(caseDir / "in", workDir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (!runSetup(caseDir / "setup", workDir, argv[4], argv[5]))
        return 1;

    std::vector<std::string> args;
    if (auto text = readFile(caseDir / "args"))
        args = splitLines(*text);
    std::optional<fs::path> stdinFile;
    if (fs::exists(caseDir / "stdin"))
        stdinFile = caseDir / "stdin";

    const bool unprivileged = fs::exists(caseDir / "unprivileged");
    auto result = e2e::runProgram(program, args, workDir, stdinFile, unprivileged, addressSpaceBytes);
    if (!result) {
        std::cout << "could not run " << program << "\n";
        return 1;
    }

    if (update) {
        writeFile(caseDir / "stdout", result->out);
        writeFile(caseDir / "code", std::to_string(result->exitCode) + "\n");
        if (fs::is_directory(caseDir / "out")) {
            for (const auto& entry : fs::directory_iterator(caseDir / "out")) {
                auto produced = readFile(workDir / entry.path().filename());
                if (produced)
                    writeFile(entry.path(), *produced);
            }
        }
        std::cout << "golden files rewritten for " << caseDir.filename() << "\n";
    }

    bool ok = true;
    const std::string expectedOut = readFile(caseDir / "stdout").value_or("");
    if (result->out != expectedOut) {
        reportTextDifference("standard output", expectedOut, result->out);
        ok = false;
    }
    if (!result->err.empty()) {
        std::cout << "standard error is not empty; it starts with: " << visible(result->err.substr(0, 300))
                  << "\n";
        ok = false;
    }
    int expectedCode = 0;
    if (auto text = readFile(caseDir / "code"))
        expectedCode = std::atoi(text->c_str());
    if (result->exitCode != expectedCode) {
        std::cout << "exit code: expected " << expectedCode << ", got " << result->exitCode << "\n";
        ok = false;
    }
    if (fs::is_directory(caseDir / "out")) {
        for (const auto& entry : fs::directory_iterator(caseDir / "out")) {
            const auto name = entry.path().filename();
            auto produced = readFile(workDir / name);
            auto expected = readFile(entry.path()).value_or("");
            if (!produced) {
                std::cout << "output file " << name << " was not written\n";
                ok = false;
            } else if (*produced != expected) {
                reportBinaryDifference("output file " + name.string(), expected, *produced);
                ok = false;
            }
        }
    }
    if (auto text = readFile(caseDir / "absent")) {
        for (const auto& name : splitLines(*text)) {
            if (!name.empty() && fs::exists(workDir / name)) {
                std::cout << "file " << name << " should not exist after the run\n";
                ok = false;
            }
        }
    }
    if (ok)
        fs::remove_all(workDir, ec);
    return ok ? 0 : 1;
}
