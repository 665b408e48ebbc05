#include "wav/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace WorkerThreads {

unsigned count() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void run(size_t tasks, unsigned threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t i = next++; i < tasks; i = next++)
            work(i);
    };
    const size_t helpers = tasks == 0 ? 0 : std::min<size_t>(std::max(threads, 1u), tasks) - 1;
    std::vector<std::thread> pool;
    try {
        for (size_t t = 0; t < helpers; ++t)
            pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share the tasks.
    }
    worker();
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace WorkerThreads
