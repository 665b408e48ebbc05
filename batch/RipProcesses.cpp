#include "batch/RipProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <system_error>

#include "tzx/SafeFileOutput.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The rips running, where a signal handler can find them; a slot is 0 when free.
constexpr size_t kMaxRunning = 4096;
std::array<std::atomic<pid_t>, kMaxRunning> runningRips{};

void noteRunning(pid_t pid) {
    for (std::atomic<pid_t>& slot : runningRips) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, pid))
            return;
    }
}

void noteEnded(pid_t pid) {
    for (std::atomic<pid_t>& slot : runningRips) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

// The signals that end the batch: they are held back while a rip starts, so that no rip can start
// unnoted and outlive the batch.
sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&set, signalNumber);
    return set;
}

// An argument vector for exec that lives as long as its strings.
std::vector<char*> argumentVector(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // exec finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    return argv;
}

// Starts the program with standard input from `inFd` and standard output and error into `outFd`, with
// the signal mask `childMask`. Returns the process ID, or -1 with `error` set.
pid_t spawnProgram(const std::vector<std::string>& args, int inFd, int outFd, const sigset_t& childMask,
                   int& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &childMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv = argumentVector(args);
    pid_t pid = -1;
    error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Starts the program as spawnProgram does and notes it among the running ones, with the ending signals
// held back until it is noted (so that their handler cannot miss it); the program starts with the
// signal mask the caller had.
pid_t spawnNoted(const std::vector<std::string>& args, int inFd, int outFd, int& error) {
    const sigset_t ending = endingSignals();
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &ending, &previousMask);
    const pid_t pid = spawnProgram(args, inFd, outFd, previousMask, error);
    if (pid > 0)
        noteRunning(pid);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return pid;
}

// Waits for this one child and starts again when a signal interrupts the wait.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd = other.fd;
            other.fd = -1;
        }
        return *this;
    }
    int get() const { return fd; }
    void reset() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

private:
    int fd;
};

// Which file a name stands for at a moment: a report rewritten through the safe file output is a
// new file, so an identity that did not change means nobody wrote it.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    timespec modified;

    static std::optional<FileIdentity> of(const std::string& fileName) {
        struct stat info {};
        if (stat(fileName.c_str(), &info) != 0)
            return std::nullopt;
        return FileIdentity{info.st_dev, info.st_ino, info.st_mtim};
    }
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Why a file of that name cannot be made in its folder, when its name is longer than the folder's
// file system takes; empty otherwise.
std::string nameTooLong(const std::string& what, const std::string& fileName) {
    const fs::path path(fileName);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0 || path.filename().string().size() <= static_cast<size_t>(longest))
        return {};
    return "cannot write the " + what + " " + fileName + ": " + std::strerror(ENAMETOOLONG);
}

// One rip on its way: its output comes through a pipe into its log, which is renamed into place
// when the rip has ended.
struct RunningRip {
    size_t job = 0;
    FileDescriptor output;
    std::unique_ptr<SafeFileOutput> log;
    std::optional<FileIdentity> earlierReport;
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
    // Copies what the rips printed into their logs, and ends the rips whose output ended.
    void pump();
    void finish(pid_t pid, RunningRip& rip, int status);

    const std::vector<RipJob>& jobs;
    const RipCommand& command;
    const std::function<void(size_t)>& onFinished;
    std::vector<RipOutcome> outcomes;
    std::map<pid_t, RunningRip> running;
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
        if (!running.empty())
            pump();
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
    for (const auto& [what, file] :
         {std::pair{"tape", &job.tsx}, {"log", &job.log}, {"report", &job.report}, {"page", &job.page}}) {
        outcome.problem = file->empty() ? std::string() : nameTooLong(what, *file);
        if (!outcome.problem.empty())
            return false;
    }
    RunningRip rip;
    rip.job = i;
    rip.log = std::make_unique<SafeFileOutput>(job.log);
    if (!rip.log->isOpen()) {
        outcome.problem = "cannot write the log " + job.log + ": " + rip.log->errorText();
        return false;
    }
    // A report left by an earlier batch must not stand for this rip, should it end before writing one;
    // it stays until then, so that a batch stopped halfway leaves it as it was.
    rip.earlierReport = FileIdentity::of(job.report);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        outcome.problem = "cannot run " + command.program + ": " + std::strerror(errno);
        return false;
    }
    rip.output = FileDescriptor(pipeEnds[0]);
    const FileDescriptor input(pipeEnds[1]);
    std::vector<std::string> args{command.program};
    args.insert(args.end(), command.switches.begin(), command.switches.end());
    args.insert(args.end(), {"-wav", job.wav, "-tsx", job.tsx, "-report", job.report});
    if (!job.page.empty())
        args.insert(args.end(), {"-html", job.page});

    int spawnError = 0;
    const pid_t pid = spawnNoted(args, devNull.get(), input.get(), spawnError);
    if (pid < 0) {
        outcome.problem = "cannot run " + command.program + ": " + std::strerror(spawnError);
        return false;
    }
    outcome.started = true;
    running.emplace(pid, std::move(rip));
    return true;
}

void RipScheduler::pump() {
    std::vector<pollfd> waiting;
    std::vector<pid_t> pids;
    for (const auto& [pid, rip] : running) {
        waiting.push_back({rip.output.get(), POLLIN, 0});
        pids.push_back(pid);
    }
    if (poll(waiting.data(), waiting.size(), -1) < 0) {
        // Interrupted: look again; short of memory for a moment: after a pause.
        if (errno != EINTR)
            usleep(10000);
        return;
    }
    static char buffer[1 << 16];
    for (size_t k = 0; k < waiting.size(); ++k) {
        if (waiting[k].revents == 0)
            continue;
        RunningRip& rip = running.at(pids[k]);
        const ssize_t n = read(rip.output.get(), buffer, sizeof buffer);
        if (n > 0) {
            rip.log->stream().write(buffer, n); // a log that fails is noted when it is committed
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // The end of its output: the rip has closed it, so it is ending.
        rip.output.reset();
        finish(pids[k], rip, waitFor(pids[k]));
    }
}

void RipScheduler::finish(pid_t pid, RunningRip& rip, int status) {
    noteEnded(pid);
    const size_t i = rip.job;
    const RipJob& job = jobs[i];
    RipOutcome& outcome = outcomes[i];
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (!rip.log->commit())
        outcome.logProblem = "cannot write the log " + job.log + ": " + rip.log->errorText();
    if (rip.earlierReport && FileIdentity::of(job.report) == rip.earlierReport)
        unlink(job.report.c_str());
    running.erase(pid);
    onFinished(i);
}

} // namespace

std::vector<RipOutcome> runRips(const std::vector<RipJob>& jobs, const RipCommand& command, unsigned parallel,
                                const std::function<void(size_t)>& onFinished) {
    parallel = std::max(1u, parallel);
    // Each rip running holds its pipe and its log open: as many descriptors as that, where the
    // system allows.
    rlimit files{};
    const rlim_t needed = 2 * rlim_t{parallel} + 64;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < needed) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : std::min(files.rlim_max, needed);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    return RipScheduler(jobs, command, onFinished).run(parallel);
}

void stopRunningRips(int) {
    for (std::atomic<pid_t>& slot : runningRips)
        if (const pid_t pid = slot.load(); pid > 0)
            kill(pid, SIGTERM);
    // Each rip removes its own temporary files as it ends; one that does not end within two seconds
    // is killed.
    constexpr int kPolls = 200;
    const timespec pause{0, 10 * 1000 * 1000};
    for (int poll = 0; poll <= kPolls; ++poll) {
        bool anyLeft = false;
        for (std::atomic<pid_t>& slot : runningRips) {
            const pid_t pid = slot.load();
            if (pid <= 0)
                continue;
            if (poll == kPolls)
                kill(pid, SIGKILL);
            const pid_t ended = waitpid(pid, nullptr, poll == kPolls ? 0 : WNOHANG);
            if (ended == pid || (ended < 0 && errno == ECHILD))
                slot.store(0);
            else
                anyLeft = true;
        }
        if (!anyLeft)
            return;
        nanosleep(&pause, nullptr);
    }
}

bool runQuietly(const std::string& program, const std::vector<std::string>& args, int& exitCode) {
    FileDescriptor devNullIn(open("/dev/null", O_RDONLY | O_CLOEXEC));
    FileDescriptor devNullOut(open("/dev/null", O_WRONLY | O_CLOEXEC));
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    int error = 0;
    const pid_t pid = spawnNoted(all, devNullIn.get(), devNullOut.get(), error);
    if (pid < 0)
        return false;
    const int status = waitFor(pid);
    noteEnded(pid);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool runLogged(const std::string& program, const std::vector<std::string>& args, const std::string& log,
               int& exitCode, std::string& problem) {
    // The output comes through a pipe into the log's safe output, so that an old log stays whole
    // until the new one is.
    SafeFileOutput output(log);
    if (!output.isOpen()) {
        problem = "cannot write the log " + log + ": " + output.errorText();
        return false;
    }
    FileDescriptor devNullIn(open("/dev/null", O_RDONLY | O_CLOEXEC));
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        problem = "cannot run " + program + ": " + std::strerror(errno);
        return false;
    }
    const FileDescriptor fromProgram(pipeEnds[0]);
    FileDescriptor toLog(pipeEnds[1]);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    int error = 0;
    const pid_t pid = spawnNoted(all, devNullIn.get(), toLog.get(), error);
    toLog.reset();
    if (pid < 0) {
        problem = "cannot run " + program + ": " + std::strerror(error);
        return false;
    }
    static char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fromProgram.get(), buffer, sizeof buffer);
        if (n > 0)
            output.stream().write(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    const int status = waitFor(pid);
    noteEnded(pid);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!output.commit()) {
        problem = "cannot write the log " + log + ": " + output.errorText();
        return false;
    }
    return true;
}

std::string casripBesideThisProgram() {
    std::error_code error;
    // On Linux this link names the running executable, so /opt/rip/batch leads to /opt/rip/casRIP.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return "casRIP";
    return (self.parent_path() / "casRIP").string();
}
