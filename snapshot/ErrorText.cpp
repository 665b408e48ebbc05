#include "snapshot/qel.h"

#include <cstdint>
#include <iterator>

namespace {

// Indexed by code - ERR_OUT_OF_MEMORY.
constexpr const char* kErrorTexts[] = {
    "Out of memory",           "File does not exist",        "File already exists",
    "Invalid QEL file format", "ZLib (de)compression error", "QEL block has incorrect data size",
};

} // namespace

extern "C" const char* QEL_CALL GetQELErrorString(uint32_t code) {
    const std::uint32_t index = code - ERR_OUT_OF_MEMORY; // wraps around for codes below the range
    return index < std::size(kErrorTexts) ? kErrorTexts[index] : "Undefined error";
}
