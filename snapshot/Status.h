#pragma once

#include "snapshot/qel.h"

#include <cstdint>

namespace qel {

// The outcome of a step: 0 for success, else the value that becomes the thread's last-error value (one
// of the library's codes, a callback's result or an errno value).
using Status = std::uint32_t;
inline constexpr Status kOk = 0;

// Ends an exported call that failed: the reason becomes the last-error value and the result is 0.
inline std::int32_t failWith(Status reason) {
    SetQELLastError(reason);
    return 0;
}

} // namespace qel
