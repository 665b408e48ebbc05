#pragma once

#include <cstdint>
#include <istream>
#include <optional>

// Bytes from the current position of the stream to its end, the position kept; nullopt for a stream
// that cannot seek (a pipe), whose length only reading tells. The WAV readers take no more samples
// than this, whatever a header's size fields claim.
inline std::optional<uint64_t> bytesLeft(std::istream& in) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1))
        return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.clear();
    in.seekg(here);
    if (end == std::streampos(-1) || end < here)
        return std::nullopt;
    return static_cast<uint64_t>(end - here);
}
