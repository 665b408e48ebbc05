#include "app/RipTapeFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Size of the file that saveToFile writes: signature, end-of-text mark, two revision bytes, then every
// block's image.
constexpr uint64_t kTapeHeaderBytes = 10;

uint64_t expectedFileSize(const TZX_Class& tape) {
    uint64_t size = kTapeHeaderBytes;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i)
        size += tape.getBlock(i)->getSize();
    return size;
}

// Creates an empty file with a name of its own beside `fileName`, with the permissions a plainly
// created file gets; empty string when that fails.
std::string createTemporaryBeside(const std::string& fileName) {
    std::string pattern = fileName + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return {};
    const mode_t mask = umask(0);
    umask(mask);
    const bool ok = fchmod(fd, 0666 & ~mask) == 0;
    close(fd);
    if (!ok) {
        std::remove(name.data());
        return {};
    }
    return name.data();
}

} // namespace

bool saveTapeReplacing(const TZX_Class& tape, const std::string& fileName) {
    const std::string temporary = createTemporaryBeside(fileName);
    if (temporary.empty())
        return false;
    std::error_code error;
    // saveToFile does not see errors while writing (a full disk), so the size on disk is checked too.
    const bool written = tape.saveToFile(temporary) &&
                         std::filesystem::file_size(temporary, error) == expectedFileSize(tape) && !error;
    if (written) {
        std::filesystem::rename(temporary, fileName, error);
        if (!error)
            return true;
    }
    std::filesystem::remove(temporary, error);
    return false;
}
