#include "wav/ParallelChunks.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "wav/WorkerThreads.h"

namespace {

// Long enough that the work of a chunk outweighs taking it, short enough that the threads finish together
// and that the scratch memory of the passes with carried state stays small.
constexpr uint64_t kDefaultChunkSamples = 1 << 17;

// Runs `body` on up to `threads` threads, the calling one among them, and waits for all. Each body
// works until nothing is left, so fewer threads than asked for (when no more can be had) only take
// longer.
void onThreads(unsigned threads, const std::function<void()>& body) {
    WorkerThreads::run(threads, threads, [&](size_t) { body(); });
}

} // namespace

unsigned ChunkPlan::threadCount() const {
    return threads != 0 ? threads : WorkerThreads::count();
}

uint64_t ChunkPlan::chunkLength(uint64_t alignment) const {
    alignment = std::max<uint64_t>(alignment, 1);
    const uint64_t wanted = chunkSamples != 0 ? chunkSamples : kDefaultChunkSamples;
    return std::max<uint64_t>(1, (wanted + alignment - 1) / alignment) * alignment;
}

uint64_t ChunkPlan::chunkCount(uint64_t count, uint64_t alignment) const {
    const uint64_t length = chunkLength(alignment);
    return (count + length - 1) / length;
}

namespace ParallelChunks {

void forEachChunk(const ChunkPlan& plan, uint64_t chunkCount,
                  const std::function<void(uint64_t chunk)>& work) {
    WorkerThreads::run(chunkCount, plan.threadCount(), work);
}

void forEach(const ChunkPlan& plan, uint64_t count, uint64_t alignment,
             const std::function<void(uint64_t chunk, uint64_t begin, uint64_t end)>& work) {
    const uint64_t length = plan.chunkLength(alignment);
    forEachChunk(plan, plan.chunkCount(count, alignment),
                 [&](uint64_t chunk) { work(chunk, chunk * length, std::min(count, (chunk + 1) * length)); });
}

unsigned slotCount(const ChunkPlan& plan) {
    return 2 * plan.threadCount();
}

void inOrder(const ChunkPlan& plan, uint64_t chunkCount,
             const std::function<void(uint64_t chunk, unsigned slot)>& work,
             const std::function<void(uint64_t chunk, unsigned slot)>& commit) {
    const unsigned slots = slotCount(plan);
    const auto slotOf = [slots](uint64_t chunk) { return static_cast<unsigned>(chunk % slots); };
    const unsigned threads = static_cast<unsigned>(std::min<uint64_t>(plan.threadCount(), chunkCount));
    if (threads <= 1) {
        for (uint64_t chunk = 0; chunk < chunkCount; ++chunk) {
            work(chunk, slotOf(chunk));
            commit(chunk, slotOf(chunk));
        }
        return;
    }

    std::mutex mutex;
    std::condition_variable slotFreed;
    uint64_t nextClaim = 0;
    uint64_t committed = 0;
    std::vector<bool> finished(slots, false);
    bool committing = false;
    // Set when a work or a commit has thrown: nothing more is claimed or committed, the threads waiting
    // for a slot leave, and WorkerThreads carries the exception to the caller.
    bool failed = false;
    onThreads(threads, [&] {
        try {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                slotFreed.wait(
                    lock, [&] { return failed || nextClaim >= chunkCount || nextClaim < committed + slots; });
                if (failed || nextClaim >= chunkCount)
                    return;
                const uint64_t chunk = nextClaim++;
                lock.unlock();
                work(chunk, slotOf(chunk));
                lock.lock();
                finished[slotOf(chunk)] = true;
                if (committing)
                    continue;
                // The thread that finds the oldest uncommitted chunk finished commits it and every
                // finished chunk after it; the others go on working meanwhile.
                committing = true;
                while (!failed && committed < chunkCount && finished[slotOf(committed)]) {
                    const uint64_t oldest = committed;
                    lock.unlock();
                    commit(oldest, slotOf(oldest));
                    lock.lock();
                    finished[slotOf(oldest)] = false;
                    ++committed;
                    slotFreed.notify_all();
                }
                committing = false;
            }
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                failed = true;
            }
            slotFreed.notify_all();
            throw;
        }
    });
}

} // namespace ParallelChunks
