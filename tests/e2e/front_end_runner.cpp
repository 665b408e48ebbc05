// Runs an end-to-end case with a front end's switches put before its arguments and checks that the
// tapes it writes are those of the case's golden files: the exit code is the case's, standard error
// stays empty, and every TSX/TZX file of out/ compares
//   bytes   byte for byte, or
//   blocks  block for block: the same kinds in the same order, data blocks (#10, #11, #14, #4B) with
//           the same data, information blocks (#30, #32, #35) the same bytes; the timings (pilot
//           lengths and counts, pauses, the pulses of #12, #13 and #20 blocks) may differ.
// Standard output is not compared, since the front end announces itself there.
//
// With --as FORMAT first among the switches, the recording of the case (the file after -wav) is
// converted into that audio format by tests/e2e/convert_audio.sh after the setup, and the program rips
// the converted file instead; a converter that is missing skips the case (exit code 77).
//
// Usage: front_end_runner PROGRAM CASE_DIR WORK_DIR BUILD_DIR SOURCE_DIR bytes|blocks [--as FORMAT]
//        SWITCH...

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/e2e/CaseFolder.h"
#include "tests/e2e/RunProgram.h"
#include "tzx/BlockKinds.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"

namespace fs = std::filesystem;

namespace {

// The exit code of a case that cannot run here; CTest reports it as skipped.
constexpr int kSkipped = 77;

bool isTape(const fs::path& path) {
    return path.extension() == ".tsx" || path.extension() == ".tzx";
}

std::string blockBytes(const TZX_Blocks::Block& block, uint64_t from) {
    return std::string(reinterpret_cast<const char*>(block.getData()) + from,
                       reinterpret_cast<const char*>(block.getData()) + block.getSize());
}

// Empty when the tapes agree block for block; otherwise what differs first.
std::string blockDifference(const fs::path& expectedPath, const fs::path& actualPath) {
    namespace Id = TZX_Blocks::BlockId;
    TZX_Class expected, actual;
    if (!expected.loadFromFile(expectedPath.string()) || !actual.loadFromFile(actualPath.string()))
        return "a tape does not load";
    if (expected.getNumBlocks() != actual.getNumBlocks())
        return std::to_string(expected.getNumBlocks()) + " blocks expected, " +
               std::to_string(actual.getNumBlocks()) + " written";
    for (uint64_t i = 0; i < expected.getNumBlocks(); ++i) {
        const TZX_Blocks::Block& e = *expected.getBlock(i);
        const TZX_Blocks::Block& a = *actual.getBlock(i);
        const uint8_t id = e.getId();
        const std::string where = "block " + std::to_string(i) + ": ";
        if (a.getId() != id)
            return where + "another kind";
        const bool data = id == Id::StandardSpeed || id == Id::TurboSpeed || id == Id::PureData ||
                          id == Id::KansasCityStandard;
        const bool information = id == Id::TextDescription || id == Id::ArchiveInfo || id == Id::CustomInfo;
        if (data && blockBytes(e, e.getHeaderLength()) != blockBytes(a, a.getHeaderLength()))
            return where + "other data";
        if (information && blockBytes(e, 0) != blockBytes(a, 0))
            return where + "other bytes";
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 6 ? argv[6] : "";
    if (argc < 8 || (mode != "bytes" && mode != "blocks")) {
        std::cout << "usage: front_end_runner PROGRAM CASE_DIR WORK_DIR BUILD_DIR SOURCE_DIR bytes|blocks "
                     "SWITCH...\n";
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const fs::path caseDir = fs::absolute(argv[2]);
    const fs::path workDir = fs::absolute(argv[3]);

    std::error_code ec;
    fs::remove_all(workDir, ec);
    fs::create_directories(workDir);
    if (fs::is_directory(caseDir / "in"))
        fs::copy(caseDir / "in", workDir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (!e2e::runSetup(caseDir / "setup", workDir, argv[4], argv[5]))
        return 1;

    std::vector<std::string> args(argv + 7, argv + argc);
    std::string format;
    if (args.size() >= 2 && args[0] == "--as") {
        format = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (auto text = e2e::readFile(caseDir / "args"))
        for (const std::string& arg : e2e::splitLines(*text))
            args.push_back(arg);
    if (!format.empty()) {
        const auto wav = std::find(args.begin(), args.end(), "-wav");
        if (wav == args.end() || wav + 1 == args.end()) {
            std::cout << "the case names no recording to convert\n";
            return 1;
        }
        const std::string converted = *(wav + 1) + "." + format;
        const std::string command = "cd '" + workDir.string() + "' && '" + argv[5] +
                                    "/tests/e2e/convert_audio.sh' " + format + " '" + *(wav + 1) + "' '" +
                                    converted + "'";
        const int status = std::system(command.c_str());
        if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped)
            return kSkipped;
        if (status != 0) {
            std::cout << "the conversion to " << format << " failed\n";
            return 1;
        }
        *(wav + 1) = converted;
    }
    std::optional<fs::path> stdinFile;
    if (fs::exists(caseDir / "stdin"))
        stdinFile = caseDir / "stdin";
    const auto result =
        e2e::runProgram(program, args, workDir, stdinFile, fs::exists(caseDir / "unprivileged"));
    if (!result) {
        std::cout << "could not run " << program << "\n";
        return 1;
    }

    bool ok = true;
    const int expectedCode = std::atoi(e2e::readFile(caseDir / "code").value_or("0").c_str());
    if (result->exitCode != expectedCode) {
        std::cout << "exit code: expected " << expectedCode << ", got " << result->exitCode << "\n";
        ok = false;
    }
    if (!result->err.empty()) {
        std::cout << "standard error is not empty\n";
        ok = false;
    }
    if (fs::is_directory(caseDir / "out")) {
        for (const auto& entry : fs::directory_iterator(caseDir / "out")) {
            if (!isTape(entry.path()))
                continue;
            const fs::path written = workDir / entry.path().filename();
            std::string difference;
            if (!fs::exists(written))
                difference = "not written";
            else if (mode == "bytes")
                difference = e2e::readFile(entry.path()) == e2e::readFile(written) ? "" : "other bytes";
            else
                difference = blockDifference(entry.path(), written);
            if (!difference.empty()) {
                std::cout << "tape " << entry.path().filename() << ": " << difference << "\n";
                ok = false;
            }
        }
    }
    if (ok)
        fs::remove_all(workDir, ec);
    return ok ? 0 : 1;
}
