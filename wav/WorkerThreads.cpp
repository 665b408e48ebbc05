#include "wav/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace WorkerThreads {

unsigned count() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void run(size_t tasks, unsigned threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    // Nothing leaves a worker: a thread that an exception ended would take the process with it, and the
    // calling thread must not unwind past threads that are still running.
    const auto worker = [&]() noexcept {
        try {
            for (size_t i = next++; i < tasks; i = next++)
                work(i);
        } catch (...) {
            next = tasks;
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    const size_t helpers = tasks == 0 ? 0 : std::min<size_t>(std::max(threads, 1u), tasks) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t t = 0; t < helpers; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (...) {
            // No more threads to be had: the ones started and this one share the tasks.
            break;
        }
    }
    worker();
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace WorkerThreads
