#include "snapshot/qel.h"

#include <cstdint>

namespace {
// The only value that outlives a call; each thread reads back its own.
thread_local std::uint32_t threadLastError = 0;
} // namespace

extern "C" {

uint32_t QEL_CALL GetQELLastError(void) {
    return threadLastError;
}

void QEL_CALL SetQELLastError(uint32_t code) {
    threadLastError = code;
}

} // extern "C"
