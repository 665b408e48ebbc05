#include "wav/LargeArray.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Huge pages are 2 MiB on the usual systems; an allocation only asks for them from twice that on.
constexpr size_t kHugePage = size_t{2} << 20;

} // namespace

namespace LargeMemory {

void* allocate(size_t bytes) {
    if (bytes == 0)
        return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= 2 * kHugePage && bytes <= SIZE_MAX - kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (void* memory = std::aligned_alloc(kHugePage, rounded)) {
            // Only a hint: without huge pages the memory works the same, in small pages. The last,
            // partly used page stays small, so that no memory past the end is ever made resident.
            madvise(memory, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
            return memory;
        }
        throw std::bad_alloc();
    }
#endif
    if (void* memory = std::malloc(bytes))
        return memory;
    throw std::bad_alloc();
}

void release(void* memory) noexcept {
    std::free(memory);
}

void preferHugePages(void* memory, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only the whole huge pages inside the range can be asked for.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(memory) + kHugePage - 1) / kHugePage * kHugePage;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) / kHugePage * kHugePage;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

} // namespace LargeMemory
