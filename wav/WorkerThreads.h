#pragma once

#include <cstddef>
#include <functional>

// Threads for the stages that split a recording into chunks.
namespace WorkerThreads {

// The hardware threads of the machine (at least 1). The -threads switch of the ripping mode can ask
// for another number.
unsigned count();

// Runs work(i) once for every i below `tasks`, on up to `threads` threads (the calling one among them),
// and returns when all are done. Tasks are handed out in order as threads become free.
void run(size_t tasks, unsigned threads, const std::function<void(size_t)>& work);

} // namespace WorkerThreads
