/*
 * Each recording is ripped by casRIP in a child process, with its output sent to a log file, and
 * the caller waits until it ends. Success is judged by the exit status alone; the report is opened
 * here only to explain a failure. The scratch folder ties its files to the life of one object.
 */
#include "merge/TakeRips.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "report/JsonReport.h"

extern char** environ;

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::error_code error;
    // mkdtemp writes the unique name over the X's in place, so it needs a string it may change.
    // The member is set only on success, so the destructor removes nothing that was not made here.
    std::string name = (fs::temp_directory_path(error) / "casrip-merge.XXXXXX").string();
    if (!error && mkdtemp(name.data()))
        folder = name;
}

ScratchFolder::~ScratchFolder() {
    if (folder.empty())
        return;
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code error;
    fs::remove_all(folder, error);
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
    // These pointers lead into the strings of `args`, which must not change or go away before the
    // spawn; the null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The empty input keeps casRIP from waiting on the terminal. Close-on-exec drops both
    // descriptors in the child, while the copies made by dup2 on 0, 1 and 2 stay open.
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, so the result is kept for the
    // message below.
    const int spawnError =
        (in < 0 || out < 0) ? EBADF : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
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
    // A signal can interrupt the wait while the child still runs, so only EINTR leads to another
    // try.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // The reason casRIP wrote into its report says more than an exit code, so it comes first when
    // there is one.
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
