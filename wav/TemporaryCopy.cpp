#include "wav/TemporaryCopy.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "console/TemporaryFiles.h"

namespace {

constexpr size_t kBlockBytes = 1 << 20;

} // namespace

std::unique_ptr<TemporaryCopy> TemporaryCopy::of(std::istream& in) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return nullptr;
    // The file is made and noted in the table of temporary files in one step, so that a signal in the
    // middle of a long pipe removes it too.
    std::unique_ptr<TemporaryCopy> copy(new TemporaryCopy((folder / "casrip-XXXXXX").string()));
    const int descriptor = TemporaryFiles::create(copy->name, copy->slot);
    if (descriptor < 0) {
        copy->name.clear();
        return nullptr;
    }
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
    copy->whole = ::close(descriptor) == 0 && whole;
    return copy;
}

TemporaryCopy::TemporaryCopy(std::string pattern) : name(std::move(pattern)) {}

TemporaryCopy::~TemporaryCopy() {
    if (!name.empty())
        std::remove(name.c_str());
    TemporaryFiles::release(slot);
}
