#pragma once

#include <sys/resource.h>

#include <cstdint>

// Tests that a piece of work fits in a bounded address space run it in a death-test child under
// limitAddressSpace(). AddressSanitizer reserves terabytes of shadow memory, so such tests are skipped
// where it is on.
#if defined(__SANITIZE_ADDRESS__)
#define CASRIP_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CASRIP_ADDRESS_SANITIZER 1
#endif
#endif

inline void limitAddressSpace(uint64_t bytes) {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}
