/*
 * Does the library's file access with plain POSIX calls: a size lookup by name, a read of a whole
 * file into a heap block, and a write of several pieces to the caller's descriptor. Reads and
 * writes loop because one call may move fewer bytes than asked, and they try again after a signal
 * interrupts them. Failures come back as values.
 */
#include "snapshot/PlatformFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel::platform {

namespace {

// Owns an open descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    int fd_;
};

// Writes all bytes of one piece; 0 or the errno value.
int writePiece(int fd, std::span<const std::uint8_t> piece, std::size_t& written) {
    while (!piece.empty()) {
        const ssize_t count = ::write(fd, piece.data(), piece.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return EIO; // no progress and no reason given
        }
        written += static_cast<std::size_t>(count);
        piece = piece.subspan(static_cast<std::size_t>(count));
    }
    return 0;
}

} // namespace

// Does not open the file, so getting a size does not mean that it can be read.
std::optional<std::uint64_t> findFile(const char* name) {
    struct stat info {};
    if (name == nullptr || ::stat(name, &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

FileContents readWholeFile(const char* name, std::uint64_t maxBytes) {
    FileContents contents;
    const Descriptor file(::open(name, O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        contents.status = ReadStatus::OpenFailed;
        return contents;
    }
    // Asks the open descriptor, not the name, so the size belongs to the file being read even if
    // the name is replaced meanwhile.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        contents.status = ReadStatus::ReadFailed;
        return contents;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        contents.status = ReadStatus::TooLarge;
        return contents;
    }
    // An empty file still gets a non-null block, so null here means that the allocation failed.
    contents.block = HeapBlock(static_cast<std::size_t>(info.st_size));
    if (!contents.block) {
        contents.status = ReadStatus::OutOfMemory;
        return contents;
    }
    std::span<std::uint8_t> rest = contents.block.bytes();
    while (!rest.empty()) {
        const ssize_t count = ::read(file.get(), rest.data(), rest.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            contents.status = ReadStatus::ReadFailed;
            return contents;
        }
        // The file ended before the block was full; the status stays Ok and bytesRead holds the
        // true length.
        if (count == 0) {
            break;
        }
        contents.bytesRead += static_cast<std::size_t>(count);
        rest = rest.subspan(static_cast<std::size_t>(count));
    }
    return contents;
}

int writeAll(int fd, std::initializer_list<std::span<const std::uint8_t>> pieces) {
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    // A pipe gives start = -1 and is not rolled back. Neither is a write in the middle of a file,
    // where cutting would lose older bytes after start.
    const bool appending =
        start >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == start;
    std::size_t written = 0;
    for (const std::span<const std::uint8_t> piece : pieces) {
        if (const int error = writePiece(fd, piece, written)) {
            // With start at 100, an 11-byte record and 5 data bytes written, the file is cut from
            // 116 back to 100. ftruncate does not move the position, so that is reset too;
            // otherwise the next write would leave a gap.
            if (written > 0 && appending && ::ftruncate(fd, start) == 0) {
                ::lseek(fd, start, SEEK_SET);
            }
            return error;
        }
    }
    return 0;
}

} // namespace qel::platform
