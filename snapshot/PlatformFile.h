#pragma once

#include "snapshot/HeapBlock.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

// The few file operations the library needs, on POSIX descriptors.
namespace qel::platform {

// The size of the named file, or nothing when it cannot be found.
std::optional<std::uint64_t> findFile(const char* name);

enum class ReadStatus { Ok, OpenFailed, ReadFailed, TooLarge, OutOfMemory };

struct FileContents {
    ReadStatus status = ReadStatus::Ok;
    HeapBlock block;           // sized as the file was when it was opened
    std::size_t bytesRead = 0; // may be less when the file shrank meanwhile
};

// Reads a whole file into a new heap block; files longer than maxBytes are not read.
FileContents readWholeFile(const char* name, std::uint64_t maxBytes);

// Writes the pieces in order at the descriptor's position, skipping empty ones. Returns 0, or the errno
// value of the write that failed. When the write started at the end of a regular file, a failure part
// way cuts the file back, so a failed write leaves nothing behind.
int writeAll(int fd, std::initializer_list<std::span<const std::uint8_t>> pieces);

} // namespace qel::platform
