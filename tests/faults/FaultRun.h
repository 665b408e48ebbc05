#pragma once

// Running the programs under test for the fault cases: which build they come from, their work
// folders, a full disk to run them on, and what they must leave behind.

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/RunProgram.h"

namespace faults {

namespace fs = std::filesystem;

// The programs under test come from this build, or from the build CASRIP_FAULTS_BUILD names (to
// run the same cases on an older build); the generators of the fixtures always come from this one.
inline std::string programsDir() {
    const char* other = std::getenv("CASRIP_FAULTS_BUILD");
    return other && *other ? other : CASRIP_BUILD_DIR;
}

inline std::string program(const std::string& name) {
    return programsDir() + "/" + name;
}

// A fresh work folder for one test.
inline fs::path freshWorkDir(const std::string& name) {
    const fs::path work = fs::path(CASRIP_FAULTS_WORK_DIR) / name;
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(work);
    return work;
}

// Runs shell commands in `work`, with CASRIP_BUILD (the generators) and CASRIP_SOURCE set.
inline bool shell(const fs::path& work, const std::string& commands) {
    if (commands.empty())
        return true;
    const std::string line = "cd '" + work.string() +
                             "' && export CASRIP_BUILD='" CASRIP_BUILD_DIR
                             "' CASRIP_SOURCE='" CASRIP_SOURCE_DIR "' && " +
                             commands;
    return std::system(line.c_str()) == 0;
}

// The files a safe output leaves while it writes; none may stay once a program has ended by itself
// or by SIGINT or SIGTERM.
inline std::vector<std::string> temporaryFilesUnder(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".casRIP-", 0) == 0)
            found.push_back(it->path().string());
    }
    return found;
}

// Runs the program with its working folder `cwd` and its standard streams into files in `work` (which
// stays writable when `cwd` is a full disk); with `unprivileged` as the user nobody when the runner is
// root; with `addressSpaceBytes` (when not 0) under that limit of virtual memory, as `ulimit -v` sets.
inline std::optional<e2e::RunResult> runProgram(const std::string& programPath,
                                                const std::vector<std::string>& args, const fs::path& work,
                                                const fs::path& cwd, bool unprivileged = false,
                                                rlim_t addressSpaceBytes = 0) {
    const fs::path outPath = work / ".run_stdout";
    const fs::path errPath = work / ".run_stderr";
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        std::FILE* in = std::fopen("/dev/null", "rb");
        std::FILE* out = std::fopen(outPath.c_str(), "wb");
        std::FILE* err = std::fopen(errPath.c_str(), "wb");
        if (!in || !out || !err || chdir(cwd.c_str()) != 0)
            _exit(126);
        dup2(fileno(in), 0);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(e2e::kUnprivilegedId) != 0 ||
             setuid(e2e::kUnprivilegedId) != 0))
            _exit(126);
        const rlimit limit{addressSpaceBytes, addressSpaceBytes};
        if (addressSpaceBytes != 0 && setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(programPath.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(programPath.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    e2e::RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = e2e::readFile(outPath).value_or("");
    result.err = e2e::readFile(errPath).value_or("");
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

inline std::string contents(const fs::path& file) {
    return e2e::readFile(file).value_or("<missing>");
}

// How a full disk is made: a small tmpfs in a mount namespace of the run's own (as root where
// mounting works), else the LD_PRELOAD shim that fails writes under the folder with ENOSPC.
enum class FullDiskKind { Tmpfs, Shim };

inline const char* fullDiskName(FullDiskKind kind) {
    return kind == FullDiskKind::Tmpfs ? "a full tmpfs" : "the full-disk shim";
}

// Runs `setup` in `work`, fills the folder `work`/disk and runs the program there with its working
// folder `work`; the disk's files are then copied to `work`/after for the checks (a tmpfs is gone
// with its namespace). CASRIP_FAULTS_DISK=shim forces the shim.
inline std::optional<e2e::RunResult> runOnFullDisk(const fs::path& work, const std::string& setup,
                                                   const std::string& programPath,
                                                   const std::vector<std::string>& args, const fs::path& cwd,
                                                   FullDiskKind& kind) {
    const fs::path disk = work / "disk";
    fs::create_directories(disk);
    const char* forced = std::getenv("CASRIP_FAULTS_DISK");
    const bool shimForced = forced && std::string(forced) == "shim";
    if (!shimForced) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Mounts made here stay in this process's namespace and go with it.
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0777") != 0)
                _exit(99);
            if (!shell(work, setup))
                _exit(98);
            // Every block taken: a file of zeros written until the disk refuses, to the last byte.
            if (!shell(work, "cat /dev/zero > disk/.filler 2>/dev/null; "
                             "while printf x >> disk/.filler 2>/dev/null; do :; done; true"))
                _exit(98);
            const auto result = runProgram(programPath, args, work, cwd);
            if (!result)
                _exit(97);
            std::ofstream(work / "run.out", std::ios::binary) << result->out;
            std::ofstream(work / "run.err", std::ios::binary) << result->err;
            std::ofstream(work / "run.code") << result->exitCode;
            fs::remove(disk / ".filler");
            fs::copy(disk, work / "after", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            kind = FullDiskKind::Tmpfs;
            e2e::RunResult result;
            result.out = contents(work / "run.out");
            result.err = contents(work / "run.err");
            result.exitCode = std::atoi(contents(work / "run.code").c_str());
            return result;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 99)
            return std::nullopt;
    }
    kind = FullDiskKind::Shim;
    if (!shell(work, setup))
        return std::nullopt;
    // A sanitized program wants its runtime first among the libraries; the shim comes before it.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string previousAsanOptions = asanOptions ? asanOptions : "";
    setenv("LD_PRELOAD", CASRIP_FULL_DISK_SHIM, 1);
    setenv("CASRIP_FULL_DISK", disk.c_str(), 1);
    setenv("ASAN_OPTIONS", (previousAsanOptions + ":verify_asan_link_order=0").c_str(), 1);
    auto result = runProgram(programPath, args, work, cwd);
    unsetenv("LD_PRELOAD");
    unsetenv("CASRIP_FULL_DISK");
    if (asanOptions)
        setenv("ASAN_OPTIONS", previousAsanOptions.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    fs::copy(disk, work / "after", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return result;
}

} // namespace faults
