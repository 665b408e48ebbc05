#pragma once

#include <cstddef>
#include <functional>

// Threads for the stages that share out their work: the chunks of a recording, the bursts of -decode.
namespace WorkerThreads {

// The hardware threads of the machine (at least 1). The -threads switch of the ripping mode can ask
// for another number.
unsigned count();

// Runs work(i) once for every i below `tasks`, on up to `threads` threads (the calling one among them),
// and returns when all are done. Tasks are handed out in order as threads become free. When a task
// throws, on any thread, no task is handed out after it; the tasks already running finish, every
// thread is joined, and the first exception is thrown again on the calling thread.
void run(size_t tasks, unsigned threads, const std::function<void(size_t)>& work);

} // namespace WorkerThreads
