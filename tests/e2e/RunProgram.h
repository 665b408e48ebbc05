#pragma once

// Running the program under test for the end-to-end checks: its standard streams go to files, and
// it can be run as an unprivileged user.

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

inline std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The user "nobody" of Debian, for runs that must not have root's rights.
constexpr uid_t kUnprivilegedId = 65534;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program in the work folder; standard output and error go to files so neither pipe can fill.
// With `unprivileged`, a runner that is root drops to the user nobody before the program starts, so
// file permissions bind it as they bind any user; other users run it as themselves. With
// `addressSpaceBytes`, the program's address space is bounded to that many bytes.
inline std::optional<RunResult> runProgram(const std::string& program, const std::vector<std::string>& args,
                                           const fs::path& workDir, const std::optional<fs::path>& stdinFile,
                                           bool unprivileged = false,
                                           std::optional<uint64_t> addressSpaceBytes = std::nullopt) {
    fs::path outPath = workDir / ".e2e_stdout";
    fs::path errPath = workDir / ".e2e_stderr";
    pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
        std::FILE* in = std::fopen(stdinFile ? stdinFile->c_str() : "/dev/null", "rb");
        std::FILE* out = std::fopen(outPath.c_str(), "wb");
        std::FILE* err = std::fopen(errPath.c_str(), "wb");
        if (!in || !out || !err)
            _exit(126);
        dup2(fileno(in), 0);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        if (unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)
                _exit(126);
        }
        if (addressSpaceBytes) {
            const rlimit limit{*addressSpaceBytes, *addressSpaceBytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    RunResult result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    result.out = readFile(outPath).value_or("");
    result.err = readFile(errPath).value_or("");
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

} // namespace e2e
