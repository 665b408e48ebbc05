#pragma once

#include <cstddef>
#include <functional>

// Threads for the stages that split a recording into chunks.
namespace WorkerThreads {

// The cores of the machine, or CASRIP_THREADS when it holds a number from 1 on (1 to compare a run
// on one thread with one on many, or to debug).
unsigned count();

// Runs work(i) once for every i below `tasks`, on up to `threads` threads (the calling one among them),
// and returns when all are done. Tasks are handed out in order as threads become free.
void run(size_t tasks, unsigned threads, const std::function<void(size_t)>& work);

} // namespace WorkerThreads
