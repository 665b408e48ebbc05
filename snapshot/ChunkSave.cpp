#include "snapshot/ChunkRules.h"
#include "snapshot/PlatformFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace qel {

namespace {

constexpr std::size_t kTapeExtensionOffset = 20;
constexpr std::size_t kMaxExtensionChars = 15; // the 16-byte field holds the NUL too
constexpr std::uint32_t kMaxChunkSize = std::numeric_limits<std::uint32_t>::max();

// A NUL-terminated text of the host with its NUL.
ConstBytes textWithNul(const std::uint8_t* text) {
    return {text, std::strlen(reinterpret_cast<const char*>(text)) + 1};
}

// Fills in the size field and picks the bytes to write: with data, the record without its placeholder
// byte and then the data; without, the whole record, placeholder included.
Status writeChunk(SaveRequest& request, ConstBytes data, ChunkWrite& write) {
    const std::size_t recordBytes = request.record.size();
    const std::uint64_t size = data.empty() ? recordBytes - kChunkHeadBytes
                                            : std::uint64_t{recordBytes} - kChunkHeadBytes - 1 + data.size();
    if (size > kMaxChunkSize) {
        return ERR_BLOCK_SIZE;
    }
    writeLe32(request.record, kSizeFieldOffset, static_cast<std::uint32_t>(size));
    write.record = request.record.first(data.empty() ? recordBytes : recordBytes - 1);
    write.data = data;
    return kOk;
}

// Deflates an image into `buffer`; the stream is left in `packed`.
Status deflateInto(ConstBytes image, Bytes buffer, ConstBytes& packed) {
    const std::uint32_t capacity = static_cast<std::uint32_t>(
        std::min<std::size_t>(buffer.size(), std::numeric_limits<std::uint32_t>::max()));
    const std::int32_t produced =
        ZLIB_CompressBlock(image.data(), static_cast<std::uint32_t>(image.size()), buffer.data(), capacity);
    if (produced < 0) {
        return ERR_ZLIB;
    }
    packed = buffer.first(static_cast<std::size_t>(produced));
    return kOk;
}

// Writes an image as the chunk's data: deflated in the work buffer when the compressed flag is set.
Status writeImage(const ChunkRule& rule, SaveRequest& request, ConstBytes image, ChunkWrite& write) {
    ConstBytes stored = image;
    if (rule.compressed.isSetIn(request.record)) {
        if (const Status status = deflateInto(image, request.work.bytes(), stored)) {
            return status;
        }
    }
    return writeChunk(request, stored, write);
}

// Reads the named file for embedding, deflated into a buffer of length + length / 32 bytes when the
// compressed flag is set. Any failure to read it counts as running out of memory; a file to be
// compressed that is larger than `largestPacked` is refused before it is deflated.
Status embedFile(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write, ConstBytes& file,
                 ConstBytes& stored, std::size_t largestPacked = kMaxChunkSize) {
    platform::FileContents contents =
        platform::readWholeFile(reinterpret_cast<const char*>(request.data), kMaxChunkSize);
    if (contents.status != platform::ReadStatus::Ok) {
        return ERR_OUT_OF_MEMORY;
    }
    write.file = std::move(contents.block);
    file = write.file.bytes().first(contents.bytesRead);
    stored = file;
    if (!rule.compressed.isSetIn(request.record)) {
        return kOk;
    }
    if (file.size() > largestPacked) {
        return ERR_BLOCK_SIZE;
    }
    write.packed = HeapBlock(file.size() + file.size() / 32);
    if (!write.packed) {
        return ERR_OUT_OF_MEMORY;
    }
    return deflateInto(file, write.packed.bytes(), stored);
}

} // namespace

Status saveFixed(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write) {
    writeLe32(request.record, kSizeFieldOffset, rule.fixedBytes);
    write.record = request.record;
    return kOk;
}

Status saveHostData(const ChunkRule&, SaveRequest& request, ChunkWrite& write) {
    const ConstBytes data = request.data ? ConstBytes{request.data, request.length} : ConstBytes{};
    return writeChunk(request, data, write);
}

Status saveText(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write) {
    const ConstBytes text = request.data ? textWithNul(request.data) : ConstBytes{};
    rule.length.writeTo(request.record, static_cast<std::uint32_t>(text.size()));
    return writeChunk(request, text, write);
}

Status savePage(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write) {
    if (!request.data) {
        return ERR_BLOCK_SIZE;
    }
    return writeImage(rule, request, {request.data, rule.imageBytes}, write);
}

Status saveRom(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write) {
    if (!request.data || !isRomImageSize(request.length)) {
        return ERR_BLOCK_SIZE;
    }
    rule.length.writeTo(request.record, request.length);
    return writeImage(rule, request, {request.data, request.length}, write);
}

Status saveIf2Rom(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write) {
    if (!request.data) {
        return ERR_BLOCK_SIZE;
    }
    ConstBytes packed;
    if (const Status status = deflateInto({request.data, rule.imageBytes}, request.work.bytes(), packed)) {
        return status;
    }
    rule.length.writeTo(request.record, static_cast<std::uint32_t>(packed.size()));
    return writeChunk(request, packed, write);
}

Status saveIf1Rom(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write) {
    if (!request.data) {
        return writeChunk(request, {}, write); // the ROM size stays as the host set it
    }
    if (!isIf1RomSize(request.length)) {
        return ERR_BLOCK_SIZE;
    }
    rule.length.writeTo(request.record, request.length);
    return writeImage(rule, request, {request.data, request.length}, write);
}

Status saveEmbeddedRom(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write) {
    rule.embedded.setIn(request.record, request.data != nullptr);
    if (!request.data) {
        return writeChunk(request, {}, write);
    }
    return writeImage(rule, request, {request.data, rule.imageBytes}, write);
}

Status saveTape(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write) {
    if (!request.data) {
        return ERR_FILE_NOT_FOUND;
    }
    const ConstBytes name = textWithNul(request.data);
    if (!rule.embedded.isSetIn(request.record)) {
        rule.length.writeTo(request.record, static_cast<std::uint32_t>(name.size()));
        return writeChunk(request, name, write);
    }
    const char* dot = std::strrchr(reinterpret_cast<const char*>(request.data), '.');
    const std::size_t extensionChars = dot ? std::strlen(dot + 1) : 0;
    if (extensionChars == 0 || extensionChars > kMaxExtensionChars) {
        return ERR_FILE_NOT_FOUND;
    }
    std::memcpy(request.record.subspan(kTapeExtensionOffset, extensionChars + 1).data(), dot + 1,
                extensionChars + 1);
    ConstBytes file;
    ConstBytes stored;
    if (const Status status = embedFile(rule, request, write, file, stored)) {
        return status;
    }
    kTapeImageBytes.writeTo(request.record, static_cast<std::uint32_t>(file.size()));
    rule.length.writeTo(request.record, static_cast<std::uint32_t>(stored.size()));
    return writeChunk(request, stored, write);
}

Status saveDisk(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write) {
    if (!request.data) {
        return ERR_FILE_NOT_FOUND;
    }
    if (!rule.embedded.isSetIn(request.record)) {
        return writeChunk(request, textWithNul(request.data), write);
    }
    ConstBytes file;
    ConstBytes stored;
    // The loader inflates a compressed disk image up to a ceiling; a larger one would not load back.
    if (const Status status = embedFile(rule, request, write, file, stored, kMaxPackedDiskImageBytes)) {
        return status;
    }
    return writeChunk(request, stored, write);
}

} // namespace qel
