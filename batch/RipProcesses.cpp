#include "batch/RipProcesses.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <system_error>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// An argument vector for exec that lives as long as its strings.
std::vector<char*> argumentVector(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts the program with standard input from `inFd` and standard output and error into `outFd`.
// Returns the process ID, or -1 with `error` set.
pid_t spawnProgram(const std::vector<std::string>& args, int inFd, int outFd, int& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    std::vector<char*> argv = argumentVector(args);
    pid_t pid = -1;
    error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0)
            close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

class RipScheduler {
public:
    RipScheduler(const std::vector<RipJob>& jobs, const RipCommand& command,
                 const std::function<void(size_t)>& onFinished)
        : jobs(jobs), command(command), onFinished(onFinished), outcomes(jobs.size()),
          devNull(open("/dev/null", O_RDONLY | O_CLOEXEC)) {}

    std::vector<RipOutcome> run(unsigned parallel);

private:
    // Starts the rip of job i; false when it could not start (its outcome says why).
    bool start(size_t i);
    void finish(pid_t pid, int status);

    const std::vector<RipJob>& jobs;
    const RipCommand& command;
    const std::function<void(size_t)>& onFinished;
    std::vector<RipOutcome> outcomes;
    std::map<pid_t, size_t> running;
    FileDescriptor devNull;
};

std::vector<RipOutcome> RipScheduler::run(unsigned parallel) {
    // The longest rips first, so that no long one starts last while the others sit idle.
    std::vector<size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return jobs[a].sizeBytes > jobs[b].sizeBytes; });
    size_t next = 0;
    while (next < order.size() || !running.empty()) {
        while (next < order.size() && running.size() < parallel) {
            const size_t i = order[next++];
            if (!start(i))
                onFinished(i);
        }
        if (running.empty())
            continue;
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            break; // no child left to wait for: nothing would ever end
        }
        finish(pid, status);
    }
    return std::move(outcomes);
}

bool RipScheduler::start(size_t i) {
    const RipJob& job = jobs[i];
    RipOutcome& outcome = outcomes[i];
    if (!job.problem.empty())
        return false;
    std::error_code error;
    const fs::path folder = fs::path(job.tsx).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error) {
            outcome.problem = "cannot create the folder " + folder.string() + ": " + error.message();
            return false;
        }
    }
    FileDescriptor log(open(job.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (log.get() < 0) {
        outcome.problem = "cannot write the log " + job.log + ": " + std::strerror(errno);
        return false;
    }
    // A report left by an earlier batch must not stand for this rip, should it end before writing one.
    fs::remove(job.report, error);
    std::vector<std::string> args{command.program};
    args.insert(args.end(), command.switches.begin(), command.switches.end());
    args.insert(args.end(), {"-wav", job.wav, "-tsx", job.tsx, "-report", job.report});
    if (!job.page.empty())
        args.insert(args.end(), {"-html", job.page});
    int spawnError = 0;
    const pid_t pid = spawnProgram(args, devNull.get(), log.get(), spawnError);
    if (pid < 0) {
        outcome.problem = "cannot run " + command.program + ": " + std::strerror(spawnError);
        return false;
    }
    outcome.started = true;
    running.emplace(pid, i);
    return true;
}

void RipScheduler::finish(pid_t pid, int status) {
    const auto it = running.find(pid);
    if (it == running.end())
        return;
    const size_t i = it->second;
    running.erase(it);
    RipOutcome& outcome = outcomes[i];
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    onFinished(i);
}

} // namespace

std::vector<RipOutcome> runRips(const std::vector<RipJob>& jobs, const RipCommand& command, unsigned parallel,
                                const std::function<void(size_t)>& onFinished) {
    return RipScheduler(jobs, command, onFinished).run(std::max(1u, parallel));
}

bool runQuietly(const std::string& program, const std::vector<std::string>& args, int& exitCode) {
    FileDescriptor devNullIn(open("/dev/null", O_RDONLY | O_CLOEXEC));
    FileDescriptor devNullOut(open("/dev/null", O_WRONLY | O_CLOEXEC));
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    int error = 0;
    const pid_t pid = spawnProgram(all, devNullIn.get(), devNullOut.get(), error);
    if (pid < 0)
        return false;
    const int status = waitFor(pid);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool runLogged(const std::string& program, const std::vector<std::string>& args, const std::string& log,
               int& exitCode) {
    FileDescriptor devNullIn(open("/dev/null", O_RDONLY | O_CLOEXEC));
    FileDescriptor out(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0)
        return false;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    int error = 0;
    const pid_t pid = spawnProgram(all, devNullIn.get(), out.get(), error);
    if (pid < 0)
        return false;
    const int status = waitFor(pid);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

std::string casripBesideThisProgram() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return "casRIP";
    return (self.parent_path() / "casRIP").string();
}
