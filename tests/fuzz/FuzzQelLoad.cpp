// Fuzz target: a snapshot in memory through the load walk; every byte handed to the callback is read,
// and a failure must carry one of the library's load errors.
#include "snapshot/qel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Reads every byte handed over, so the sanitizers see any pointer or length that is off.
std::int32_t QEL_CALL touchChunk(const void* chunk, const void* data, std::uint32_t length) {
    volatile std::uint8_t sum = static_cast<const std::uint8_t*>(chunk)[0];
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; bytes && i < length; ++i) {
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* snapshot, std::size_t size) {
    if (size > UINT32_MAX) {
        return 0;
    }
    SetQELLastError(0);
    const std::int32_t result =
        LoadQELStateFromMemory(snapshot, static_cast<std::uint32_t>(size), touchChunk);
    const std::uint32_t error = GetQELLastError();
    const bool sensible = result == 1 ? error == 0
                                      : result == 0 && (error == ERR_BAD_FORMAT || error == ERR_BLOCK_SIZE ||
                                                        error == ERR_ZLIB || error == ERR_OUT_OF_MEMORY);
    if (!sensible) {
        std::abort();
    }
    return 0;
}
