#include "merge/TakeRips.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "console/TemporaryFiles.h"
#include "report/JsonReport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The casRIP that rips a take now, for the handler of an ending signal.
std::atomic<pid_t> runningTake{0};

} // namespace

ScratchFolder::ScratchFolder() {
    std::error_code error;
    std::string name = (fs::temp_directory_path(error) / "casrip-merge.XXXXXX").string();
    if (!error && mkdtemp(name.data())) {
        folder = name;
        slots.push_back(TemporaryFiles::add(folder));
    }
}

ScratchFolder::~ScratchFolder() {
    for (const int slot : slots)
        TemporaryFiles::release(slot);
    if (folder.empty())
        return;
    std::error_code error;
    fs::remove_all(folder, error);
}

std::string ScratchFolder::fileNamed(const std::string& name) {
    files.push_back((fs::path(folder) / name).string());
    slots.push_back(TemporaryFiles::add(files.back()));
    return files.back();
}

void stopRunningTake(int) {
    const pid_t pid = runningTake.load();
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string casripBesideMerge() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return "casRIP";
    return (self.parent_path() / "casRIP").string();
}

bool ripTake(const std::string& casrip, const std::vector<std::string>& switches,
             const std::string& recording, const std::string& tape, const std::string& report,
             const std::string& log, std::string& problem) {
    std::vector<std::string> args{casrip, "-di"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.insert(args.end(), {"-wav", recording, "-tsx", tape, "-report", report});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
    // The ending signals are held back from the spawn until the rip is noted, so that their handler
    // cannot miss it; the rip itself starts with none held back.
    sigset_t ending, previous, none;
    sigemptyset(&ending);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&ending, signalNumber);
    sigemptyset(&none);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    pid_t pid = -1;
    const int spawnError =
        (in < 0 || out < 0) ? EBADF : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (spawnError == 0)
        runningTake.store(pid);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
    if (spawnError != 0) {
        problem = " Cannot run " + casrip + ": " + std::strerror(spawnError) + "...";
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    runningTake.store(0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    const std::optional<JsonReport::Summary> summary = JsonReport::readSummary(report);
    if (summary && !summary->error.empty())
        problem = " casRIP cannot rip '" + recording + "': " + summary->error;
    else if (WIFEXITED(status))
        problem = " casRIP cannot rip '" + recording + "': exit code " + std::to_string(WEXITSTATUS(status)) +
                  "...";
    else
        problem = " casRIP cannot rip '" + recording + "': ended by signal " +
                  std::to_string(WTERMSIG(status)) + "...";
    return false;
}
