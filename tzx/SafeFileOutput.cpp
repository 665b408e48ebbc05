#include "tzx/SafeFileOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <string>
#include <vector>

#include "console/TemporaryFiles.h"

namespace {

// A stream buffer that writes to a file descriptor and keeps the errno value of the first write that
// failed; after that every write fails.
class DescriptorBuffer : public std::streambuf {
public:
    DescriptorBuffer() : buffer(kBufferBytes) { setp(buffer.data(), buffer.data() + buffer.size()); }

    void attach(int descriptor) { fd = descriptor; }
    int failure() const { return error; }

protected:
    int_type overflow(int_type c) override {
        if (!drain())
            return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* bytes, std::streamsize n) override {
        // What does not fit in the buffer goes out in one write, without a copy.
        if (n <= epptr() - pptr()) {
            std::memcpy(pptr(), bytes, static_cast<size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        if (!drain() || !writeAll(bytes, static_cast<size_t>(n)))
            return 0;
        return n;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    static constexpr size_t kBufferBytes = 1 << 16;

    bool drain() {
        const size_t used = static_cast<size_t>(pptr() - pbase());
        setp(buffer.data(), buffer.data() + buffer.size());
        return writeAll(buffer.data(), used);
    }

    bool writeAll(const char* bytes, size_t n) {
        if (error != 0 || fd < 0)
            return n == 0 && error == 0;
        while (n > 0) {
            const ssize_t written = write(fd, bytes, n);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return false;
            }
            if (written == 0) {
                error = EIO;
                return false;
            }
            bytes += written;
            n -= static_cast<size_t>(written);
        }
        return true;
    }

    std::vector<char> buffer;
    int fd = -1;
    int error = 0;
};

mode_t plainFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a chain of symbolic links ends when its last link names a file not made yet (a name that is
// no link is its own end).
std::string danglingLinkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        std::vector<char> next(static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 1);
        const ssize_t length = readlink(path.c_str(), next.data(), next.size());
        if (length < 0 || static_cast<size_t>(length) >= next.size())
            break;
        const std::string target(next.data(), static_cast<size_t>(length));
        path = target.front() == '/' ? target : parentOf(path) + "/" + target;
    }
    return path;
}

} // namespace

struct SafeFileOutput::State {
    std::string target;    // the file that ends up with the bytes
    std::string temporary; // empty when the bytes go to the target directly
    int fd = -1;
    int slot = -1; // in the table of temporary files
    int error = 0;
    bool finished = false;
    DescriptorBuffer buffer;
    std::ostream out{&buffer};

    explicit State(const std::string& fileName);
    ~State() { close(false); }
    bool open(const std::string& fileName);
    bool openTemporary(mode_t mode);
    bool close(bool keep);
    void fail(int errorNumber) {
        if (error == 0)
            error = errorNumber;
    }
};

SafeFileOutput::State::State(const std::string& fileName) {
    if (!open(fileName)) {
        fail(errno != 0 ? errno : EIO);
        out.setstate(std::ios::badbit);
        return;
    }
    buffer.attach(fd);
}

bool SafeFileOutput::State::open(const std::string& fileName) {
    errno = 0;
    struct stat existing {};
    if (stat(fileName.c_str(), &existing) == 0) { // follows symbolic links
        if (!S_ISREG(existing.st_mode)) {
            target = fileName;
            fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            return fd >= 0;
        }
        // A file we may not write is not replaced behind its owner's back.
        if (access(fileName.c_str(), W_OK) != 0)
            return false;
        char* resolved = realpath(fileName.c_str(), nullptr);
        if (!resolved)
            return false;
        target = resolved;
        std::free(resolved);
        return openTemporary(existing.st_mode & 07777);
    }
    // A name that cannot be looked up (a link loop, a name too long, a folder we may not search) is
    // refused; a name not taken yet, or a link to one, is made.
    if (errno != ENOENT)
        return false;
    target = danglingLinkTarget(fileName);
    return openTemporary(plainFileMode());
}

bool SafeFileOutput::State::openTemporary(mode_t mode) {
    // The name does not grow with the target's, so a long target name still fits.
    // The table of temporary files holds this very string from here on.
    temporary = parentOf(target) + "/.casRIP-XXXXXX";
    fd = TemporaryFiles::create(temporary, slot);
    if (fd < 0) {
        temporary.clear();
        return false;
    }
    if (fchmod(fd, mode) != 0) {
        const int saved = errno;
        close(false);
        errno = saved;
        return false;
    }
    return true;
}

bool SafeFileOutput::State::close(bool keep) {
    if (finished)
        return false;
    finished = true;
    if (fd >= 0) {
        if (keep && !temporary.empty() && fsync(fd) != 0)
            fail(errno);
        if (::close(fd) != 0 && keep)
            fail(errno);
        fd = -1;
    }
    bool kept = false;
    if (!temporary.empty()) {
        if (keep && error == 0) {
            if (rename(temporary.c_str(), target.c_str()) == 0)
                kept = true;
            else
                fail(errno);
        }
        if (!kept)
            unlink(temporary.c_str());
        TemporaryFiles::release(slot);
        slot = -1;
    } else {
        kept = keep && error == 0;
    }
    return kept;
}

SafeFileOutput::SafeFileOutput(const std::string& fileName) : state(std::make_unique<State>(fileName)) {}

SafeFileOutput::~SafeFileOutput() = default;

bool SafeFileOutput::isOpen() const {
    return state->fd >= 0;
}

std::ostream& SafeFileOutput::stream() {
    return state->out;
}

bool SafeFileOutput::commit() {
    if (state->finished)
        return false;
    state->out.flush();
    state->fail(state->buffer.failure());
    if (state->out.fail() && state->error == 0) {
        state->close(false);
        return false;
    }
    return state->close(true);
}

void SafeFileOutput::abandon() {
    state->close(false);
}

int SafeFileOutput::errorNumber() const {
    return state->error != 0 ? state->error : state->buffer.failure();
}

std::string SafeFileOutput::errorText() const {
    const int number = errorNumber();
    return number != 0 ? std::strerror(number) : "write failed";
}

bool writeFileReplacing(const std::string& fileName, const std::function<bool(std::ostream&)>& write,
                        int* errorNumber) {
    SafeFileOutput output(fileName);
    bool written = output.isOpen() && write(output.stream());
    if (written)
        written = output.commit();
    else
        output.abandon();
    if (errorNumber)
        *errorNumber = written ? 0 : output.errorNumber();
    return written;
}
