#include "tzx/SafeFileOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Creates an empty file with a short name of its own in `directory`, with the given permissions;
// nothing when that fails. The name does not grow with the target's, so a long target name still fits.
std::optional<fs::path> createTemporaryIn(const fs::path& directory, mode_t mode) {
    std::string pattern = (directory / ".casRIP-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return std::nullopt;
    const bool ok = fchmod(fd, mode) == 0;
    close(fd);
    if (!ok) {
        std::remove(pattern.c_str());
        return std::nullopt;
    }
    return fs::path(pattern);
}

// Writes the bytes into the named file through a stream whose state is checked after it is closed,
// so a write error (a full disk, a device that refuses) counts as a failure.
bool writeThrough(const std::string& fileName, const std::function<bool(std::ostream&)>& write) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const bool complete = write(out);
    out.close();
    return complete && !out.fail();
}

// Where a chain of symbolic links ends, also when its last link names a file not made yet.
fs::path followLinks(fs::path path) {
    std::error_code error;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
        const fs::path next = fs::read_symlink(path, error);
        if (error)
            break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

mode_t plainFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool writeFileReplacing(const std::string& fileName, const std::function<bool(std::ostream&)>& write) {
    std::error_code error;
    fs::path target = fileName;
    struct stat existing {};
    const bool exists = stat(fileName.c_str(), &existing) == 0; // follows symbolic links
    if (exists && !S_ISREG(existing.st_mode))
        return writeThrough(fileName, write);
    if (!exists) {
        target = followLinks(target); // a dangling link: make the file it names, keep the link
    } else {
        // A file we may not write is not replaced behind its owner's back.
        if (access(fileName.c_str(), W_OK) != 0)
            return false;
        target = fs::canonical(target, error);
        if (error)
            return false;
    }
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const auto temporary = createTemporaryIn(directory, exists ? existing.st_mode & 07777 : plainFileMode());
    if (!temporary)
        return false;
    if (writeThrough(temporary->string(), write)) {
        fs::rename(*temporary, target, error);
        if (!error)
            return true;
    }
    fs::remove(*temporary, error);
    return false;
}
