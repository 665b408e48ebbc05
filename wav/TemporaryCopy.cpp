#include "wav/TemporaryCopy.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr size_t kBlockBytes = 1 << 20;

} // namespace

std::unique_ptr<TemporaryCopy> TemporaryCopy::of(std::istream& in) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return nullptr;
    std::string pattern = (folder / "casrip-XXXXXX").string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        return nullptr;
    bool whole = true;
    std::vector<char> block(kBlockBytes);
    while (whole && in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<size_t>(in.gcount());
        for (size_t done = 0; whole && done < got;) {
            const ssize_t written = ::write(descriptor, block.data() + done, got - done);
            whole = written > 0;
            done += whole ? static_cast<size_t>(written) : 0;
        }
    }
    whole = ::close(descriptor) == 0 && whole;
    return std::unique_ptr<TemporaryCopy>(new TemporaryCopy(pattern, whole));
}

TemporaryCopy::~TemporaryCopy() {
    std::remove(name.c_str());
}
