// Fuzz target: one chunk record and its data through the save function, then what it wrote through
// the load walk. A failed save must write nothing; a save that succeeds must write one whole chunk that
// loads back with the image it was given.
//
// Input: byte 0 picks the chunk kind, byte 1 the length argument (low 3 bits) and the form of an
// embedded file's name (bits 3 and 4), the next bytes fill the record after its ID, the rest is the data.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "snapshot/qel.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/QelChunkKinds.h"

using fuzz::Data;
using fuzz::Kind;
using fuzz::kKinds;

namespace {

uint32_t readLe32(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// What the load walk handed over for the last chunk.
struct Delivered {
    bool called = false;
    bool withData = false;
    std::vector<uint8_t> data;
};

Delivered& delivered() {
    static Delivered last;
    return last;
}

int32_t QEL_CALL keepLast(const void*, const void* data, uint32_t length) {
    Delivered& last = delivered();
    last.called = true;
    last.withData = data != nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    last.data.assign(bytes, bytes ? bytes + length : bytes);
    return 0;
}

std::vector<uint8_t> fileBytes(int fd) {
    std::vector<uint8_t> bytes(static_cast<size_t>(lseek(fd, 0, SEEK_END)));
    if (!bytes.empty() && pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return bytes;
}

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const std::string outPath = fuzz::temporaryPath("save.szx");
    if (size < 2)
        return 0;
    const Kind& kind = kKinds[input[0] % std::size(kKinds)];
    const unsigned lengthChoice = input[1] & 7;
    static const std::string embedPaths[] = {
        fuzz::temporaryPath(std::string("embed") + fuzz::kNameEndings[0]),
        fuzz::temporaryPath(std::string("embed") + fuzz::kNameEndings[1]),
        fuzz::temporaryPath(std::string("embed") + fuzz::kNameEndings[2]),
        fuzz::temporaryPath(std::string("embed") + fuzz::kNameEndings[3])};
    const std::string& namedPath = embedPaths[(input[1] >> 3) & 3];
    input += 2;
    size -= 2;

    std::vector<uint8_t> record(kind.recordBytes, 0);
    const size_t recordFill = std::min<size_t>(size, record.size() - 4);
    std::memcpy(record.data(), kind.id, 4);
    std::memcpy(record.data() + 4, input, recordFill);
    const std::span<const uint8_t> given(input + recordFill, size - recordFill);

    // The length argument: the data's own size, one of the sizes the kinds check for, or null data.
    const bool nullData = lengthChoice == fuzz::kNullData;
    uint32_t length = static_cast<uint32_t>(given.size());
    if (lengthChoice >= 1 && lengthChoice <= 5)
        length = fuzz::kLengthChoices[lengthChoice - 1];
    // The host's buffer holds what the library may read: `length` bytes, and a whole image.
    std::vector<uint8_t> buffer(std::max<size_t>({given.size(), length, kind.imageBytes}) + 1, 0);
    std::copy(given.begin(), given.end(), buffer.begin());
    std::string embedPath;
    if (kind.data == Data::FileName) {
        embedPath = namedPath;
        fuzz::writeFile(embedPath, given.data(), given.size());
        buffer.assign(embedPath.begin(), embedPath.end());
        buffer.push_back(0);
    }
    // The embedded flag is bit 0 of the flags: at offset 10 of a tape record, at 8 of a disk record.
    const bool embedded = kind.data == Data::FileName && (record[kind.id[0] == 'T' ? 10 : 8] & 1) != 0;

    const int fd = open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    require(fd >= 0);
    SetQELLastError(0);
    const int32_t saved =
        SaveQELBlockToFilehandle(fd, record.data(), nullData ? nullptr : buffer.data(), length);
    const uint32_t error = GetQELLastError();
    const std::vector<uint8_t> written = fileBytes(fd);
    close(fd);
    if (!embedPath.empty())
        unlink(embedPath.c_str());

    if (saved != 1) {
        require(saved == 0 && written.empty() && error != 0);
        return 0;
    }
    if (std::strcmp(kind.id, "ZZZZ") == 0) {
        require(written.empty());
        return 0;
    }
    if (std::strcmp(kind.id, "ZXST") == 0) {
        require(written.size() == 8 && std::equal(written.begin(), written.end(), record.begin()));
        return 0;
    }
    // One whole chunk, whose first 8 bytes are the record's ID and its size field.
    require(written.size() >= 8 && written.size() == 8 + uint64_t{readLe32(written.data() + 4)});
    require(std::equal(written.begin(), written.begin() + 8, record.begin()));

    // An Interface 1 chunk saved without data keeps the ROM size the host set, which need not load.
    if (std::strcmp(kind.id, "IF1") == 0 && nullData)
        return 0;
    std::vector<uint8_t> snapshot = {'Z', 'X', 'S', 'T', 1, 4, 0, 0};
    snapshot.insert(snapshot.end(), written.begin(), written.end());
    delivered() = {};
    require(LoadQELStateFromMemory(snapshot.data(), static_cast<uint32_t>(snapshot.size()), keepLast) == 1);
    require(delivered().called);

    // The image that comes back is the one given.
    std::optional<std::span<const uint8_t>> image;
    if (kind.data == Data::Image && !nullData)
        image = std::span<const uint8_t>(buffer.data(), kind.imageBytes);
    else if (kind.data == Data::Bytes && std::strcmp(kind.id, "CRTR") != 0 && !nullData)
        image = std::span<const uint8_t>(buffer.data(), length);
    else if (embedded && !given.empty())
        image = given;
    // An empty file has no data to write, so the record's placeholder byte goes in its place and comes
    // back as a 1-byte image (the rule for chunks without data).
    if (embedded && given.empty()) {
        require(delivered().withData && delivered().data.size() == 1u);
        return 0;
    }
    if (image)
        require(delivered().withData &&
                std::equal(image->begin(), image->end(), delivered().data.begin(), delivered().data.end()));
    else
        require(!delivered().withData);
    return 0;
}
