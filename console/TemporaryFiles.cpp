#include "console/TemporaryFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace TemporaryFiles {

namespace {

// Room for the logs of casrip-batch's most rips at once, and a few more.
constexpr size_t kSlots = 4096 + 64;
constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Each slot holds the name of a file to remove, or nothing; the handler reads them without a lock.
std::array<std::atomic<const char*>, kSlots> names{};
static_assert(std::atomic<const char*>::is_always_lock_free, "the handler reads the table without a lock");

void (*hook)(int) = nullptr;

// The signals held back while a file is made and noted, and while the handler runs.
sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kSignals)
        sigaddset(&set, signalNumber);
    return set;
}

void onSignal(int signalNumber) {
    const int savedErrno = errno;
    // On another thread the main thread could go on making files while this one removes them: the
    // signal goes to the main thread instead, which takes it as soon as it can.
    const pid_t process = getpid();
    if (static_cast<pid_t>(syscall(SYS_gettid)) != process) {
        syscall(SYS_tgkill, process, process, signalNumber);
        errno = savedErrno;
        return;
    }
    if (hook)
        hook(signalNumber);
    removeAll();
    // Raised again with its default action, the signal ends the program as soon as the handler
    // returns (it is held back until then).
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
    errno = savedErrno;
}

} // namespace

void removeOnSignals(void (*beforeRemoving)(int signal)) {
    static std::once_flag installed;
    std::call_once(installed, [beforeRemoving] {
        hook = beforeRemoving;
        struct sigaction action {};
        action.sa_handler = onSignal;
        action.sa_mask = endingSignals();
        for (const int signalNumber : kSignals) {
            struct sigaction previous {};
            if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
                continue;
            sigaction(signalNumber, &action, nullptr);
        }
    });
}

int create(std::string& pattern, int& slot) {
    const sigset_t ending = endingSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    const int savedErrno = errno;
    slot = fd >= 0 ? add(pattern) : -1;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = savedErrno;
    return fd;
}

int add(const std::string& path) {
    for (size_t slot = 0; slot < kSlots; ++slot) {
        const char* expected = nullptr;
        if (names[slot].compare_exchange_strong(expected, path.c_str()))
            return static_cast<int>(slot);
    }
    return -1;
}

void release(int slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < kSlots)
        names[static_cast<size_t>(slot)].store(nullptr);
}

void removeAll() {
    for (std::atomic<const char*>& name : names)
        if (const char* path = name.exchange(nullptr))
            unlink(path);
}

} // namespace TemporaryFiles
