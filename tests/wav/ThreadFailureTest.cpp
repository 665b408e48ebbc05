// An exception thrown on any thread of a pass reaches the caller once every thread has stopped, and no
// work is handed out after it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "wav/ParallelChunks.h"
#include "wav/WorkerThreads.h"

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Waits until `flag` is set or the time is past `until` (a test that goes wrong fails rather than hangs).
void waitFor(const std::atomic<bool>& flag, std::chrono::steady_clock::time_point until) {
    while (!flag && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

// The message of what run() threw, or "nothing".
template <class Run> std::string thrownBy(const Run& run) {
    try {
        run();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "nothing";
}

} // namespace

// The first task on one side throws while the tasks on the other side are still running: they finish,
// and the exception reaches the caller once they have. A throw on the calling thread used to unwind
// past the running helpers, one on a helper to end the process. The tasks that wait for the throw take
// a millisecond after it, so that handing out all the others would take far longer than stopping.
TEST(ThreadFailure, AnExceptionOnEitherSideReachesTheCallerAfterTheRunningTasks) {
    for (const bool onCaller : {true, false}) {
        SCOPED_TRACE(onCaller ? "thrown on the calling thread" : "thrown on a helper thread");
        const std::thread::id caller = std::this_thread::get_id();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const size_t tasks = 1000;
        std::atomic<bool> thrown{false};
        std::atomic<size_t> started{0}, finished{0};
        const std::string message = thrownBy([&] {
            WorkerThreads::run(tasks, 4, [&](size_t) {
                ++started;
                if ((std::this_thread::get_id() == caller) == onCaller && !thrown.exchange(true))
                    throw Failure("task failed");
                waitFor(thrown, until);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++finished;
            });
        });
        EXPECT_EQ(message, "task failed");
        EXPECT_EQ(finished, started - 1);
        EXPECT_LT(started, tasks);
    }
}

TEST(ThreadFailure, ChunkPassesStopAndRethrow) {
    const uint64_t chunks = 300;
    const uint64_t failing = 7;
    struct Case {
        const char* name;
        unsigned threads;
        bool inCommit;
        // Whether every chunk before the failing one is committed: so when the commits come in order
        // up to it, or on one thread; otherwise a work that throws early stops the commits earlier.
        bool allBefore;
    };
    for (const Case& c :
         {Case{"work on one thread", 1, false, true}, Case{"commit on one thread", 1, true, true},
          Case{"work on six threads", 6, false, false}, Case{"commit on six threads", 6, true, true}}) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::vector<uint64_t> committed;
        const std::string message = thrownBy([&] {
            ParallelChunks::inOrder(
                ChunkPlan{c.threads, 1}, chunks,
                [&](uint64_t chunk, unsigned) {
                    if (!c.inCommit && chunk == failing)
                        throw Failure("work failed");
                },
                [&](uint64_t chunk, unsigned) {
                    if (c.inCommit && chunk == failing)
                        throw Failure("commit failed");
                    const std::lock_guard<std::mutex> lock(mutex);
                    committed.push_back(chunk);
                });
        });
        EXPECT_EQ(message, c.inCommit ? "commit failed" : "work failed");
        // The chunks are committed in order, none from the failing one on.
        ASSERT_LE(committed.size(), failing);
        if (c.allBefore) {
            EXPECT_EQ(committed.size(), failing);
        }
        for (uint64_t k = 0; k < committed.size(); ++k)
            EXPECT_EQ(committed[k], k);
    }

    for (const unsigned threads : {1u, 6u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, each chunk on its own");
        EXPECT_EQ(thrownBy([&] {
                      ParallelChunks::forEachChunk(ChunkPlan{threads, 1}, chunks, [&](uint64_t chunk) {
                          if (chunk == failing)
                              throw Failure("chunk failed");
                      });
                  }),
                  "chunk failed");
    }
}
