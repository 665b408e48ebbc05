#include "tzx/TemporaryFiles.h"

#include <signal.h>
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

void onSignal(int signalNumber) {
    const int savedErrno = errno;
    if (hook)
        hook(signalNumber);
    removeAll();
    // The handler was installed to run once (SA_RESETHAND): the signal raised again, once the
    // handler returns, ends the program with its default action.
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
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int signalNumber : kSignals)
            sigaddset(&action.sa_mask, signalNumber);
        for (const int signalNumber : kSignals) {
            struct sigaction previous {};
            if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
                continue;
            sigaction(signalNumber, &action, nullptr);
        }
    });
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
