#include "snapshot/ChunkRules.h"

#include <algorithm>

#define ZLIB_CONST
#include <zlib.h>

namespace qel {

namespace {

// A compressed disk image carries no size of its own: it is inflated into a buffer of this size that
// doubles while the stream goes on.
constexpr std::size_t kDiskImageFirstBufferBytes = 1048576;
// Deflate codes at most 258 bytes in 2 bits, so no stream inflates to more than 1032 bytes per byte.
constexpr std::uint64_t kMaxInflationRatio = 1032;

ConstBytes dataOf(const ChunkRule& rule, ConstBytes chunk) {
    return chunk.subspan(rule.dataOffset());
}

Status deliver(LoadContext& context, ConstBytes chunk, const void* data, std::uint32_t length) {
    return static_cast<Status>(context.callback(chunk.data(), data, length));
}

Status deliverInPlace(LoadContext& context, ConstBytes chunk, ConstBytes data) {
    return deliver(context, chunk, data.data(), static_cast<std::uint32_t>(data.size()));
}

Status deliverWithoutData(LoadContext& context, ConstBytes chunk) {
    return deliver(context, chunk, nullptr, 0);
}

// Inflates a zlib stream; anything but exactly `expected` bytes is a zlib failure.
Status inflateExactly(ConstBytes packed, Bytes image, std::uint32_t expected) {
    const std::int32_t produced =
        ZLIB_DecompressBlock(packed.data(), static_cast<std::uint32_t>(packed.size()), image.data(),
                             static_cast<std::uint32_t>(image.size()));
    return produced >= 0 && static_cast<std::uint32_t>(produced) == expected ? kOk : Status{ERR_ZLIB};
}

// Inflates an image of `imageBytes` into the work buffer and hands it over.
Status deliverInflated(LoadContext& context, ConstBytes chunk, ConstBytes packed, std::uint32_t imageBytes) {
    if (const Status status = inflateExactly(packed, context.work.bytes(), imageBytes)) {
        return status;
    }
    return deliver(context, chunk, context.work.data(), imageBytes);
}

// A tape or disk chunk either only names its image's file or embeds the image, stored as it is or
// compressed. The first two are handed over here; `inflate` gets the compressed data of the third.
template <class Inflate>
Status embeddedData(const ChunkRule& rule, ConstBytes chunk, LoadContext& context, Inflate inflate) {
    if (!rule.embedded.isSetIn(chunk)) {
        return deliverWithoutData(context, chunk);
    }
    const ConstBytes data = dataOf(rule, chunk);
    if (!rule.compressed.isSetIn(chunk)) {
        return deliverInPlace(context, chunk, data);
    }
    return inflate(data);
}

} // namespace

Status loadPage(const ChunkRule& rule, ConstBytes chunk, LoadContext& context) {
    const ConstBytes data = dataOf(rule, chunk);
    if (rule.compressed.isSetIn(chunk)) {
        return deliverInflated(context, chunk, data, rule.imageBytes);
    }
    if (data.size() != rule.imageBytes) {
        return ERR_BLOCK_SIZE;
    }
    return deliverInPlace(context, chunk, data);
}

Status loadRom(const ChunkRule& rule, ConstBytes chunk, LoadContext& context) {
    const std::uint32_t romBytes = rule.length.readFrom(chunk);
    if (!isRomImageSize(romBytes)) {
        return ERR_BLOCK_SIZE;
    }
    const ConstBytes data = dataOf(rule, chunk);
    if (rule.compressed.isSetIn(chunk)) {
        return deliverInflated(context, chunk, data, romBytes);
    }
    return deliverInPlace(context, chunk, data);
}

Status loadIf2Rom(const ChunkRule& rule, ConstBytes chunk, LoadContext& context) {
    const ConstBytes data = dataOf(rule, chunk);
    if (data.size() != rule.length.readFrom(chunk)) {
        return ERR_BLOCK_SIZE;
    }
    return deliverInflated(context, chunk, data, rule.imageBytes);
}

Status loadIf1Rom(const ChunkRule& rule, ConstBytes chunk, LoadContext& context) {
    const std::uint32_t romBytes = rule.length.readFrom(chunk);
    if (romBytes == 0) {
        return deliverWithoutData(context, chunk);
    }
    const ConstBytes data = dataOf(rule, chunk);
    if (rule.compressed.isSetIn(chunk)) {
        if (const Status status = inflateExactly(data, context.work.bytes(), romBytes)) {
            return status;
        }
        if (!isIf1RomSize(romBytes)) {
            return ERR_BLOCK_SIZE;
        }
        return deliver(context, chunk, context.work.data(), romBytes);
    }
    if (!isIf1RomSize(data.size())) {
        return ERR_BLOCK_SIZE;
    }
    return deliverInPlace(context, chunk, data);
}

// An embedded ROM loads as a memory page of its size.
Status loadEmbeddedRom(const ChunkRule& rule, ConstBytes chunk, LoadContext& context) {
    if (!rule.embedded.isSetIn(chunk)) {
        return deliverWithoutData(context, chunk);
    }
    return loadPage(rule, chunk, context);
}

Status loadTape(const ChunkRule& rule, ConstBytes chunk, LoadContext& context) {
    return embeddedData(rule, chunk, context, [&](ConstBytes data) -> Status {
        if (data.size() != rule.length.readFrom(chunk)) {
            return ERR_BLOCK_SIZE;
        }
        const std::uint32_t imageBytes = kTapeImageBytes.readFrom(chunk);
        // A size the data cannot inflate to would fail anyway; refusing it first spares a huge allocation.
        if (imageBytes > data.size() * kMaxInflationRatio) {
            return ERR_ZLIB;
        }
        HeapBlock image(imageBytes);
        if (!image) {
            return ERR_OUT_OF_MEMORY;
        }
        if (const Status status = inflateExactly(data, image.bytes(), imageBytes)) {
            return status;
        }
        return deliver(context, chunk, image.data(), imageBytes);
    });
}

// Inflates a zlib stream of unknown length into `image`, which grows as needed up to `ceiling` bytes.
// A stream that does not end within the ceiling, or that is corrupt, is a zlib failure.
Status inflateGrowing(ConstBytes packed, std::size_t ceiling, HeapBlock& image, std::size_t& produced) {
    z_stream stream{};
    stream.next_in = packed.data();
    stream.avail_in = static_cast<uInt>(packed.size());
    if (inflateInit(&stream) != Z_OK) {
        return ERR_ZLIB;
    }
    Status status = kOk;
    for (;;) {
        stream.next_out = image.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(image.size() - stream.total_out);
        const int result = inflate(&stream, Z_FINISH);
        if (result == Z_STREAM_END) {
            break;
        }
        // Only a full buffer may go on; any other stop is damage or a stream cut short.
        if (stream.avail_out != 0 || (result != Z_OK && result != Z_BUF_ERROR) || image.size() >= ceiling) {
            status = ERR_ZLIB;
            break;
        }
        if (!image.resize(std::min(image.size() * 2, ceiling))) {
            status = ERR_OUT_OF_MEMORY;
            break;
        }
    }
    produced = stream.total_out;
    inflateEnd(&stream);
    return status;
}

Status loadDisk(const ChunkRule& rule, ConstBytes chunk, LoadContext& context) {
    return embeddedData(rule, chunk, context, [&](ConstBytes data) -> Status {
        // No image is larger than the saver writes, nor than its data can inflate to.
        const std::size_t ceiling = static_cast<std::size_t>(
            std::min<std::uint64_t>(kMaxPackedDiskImageBytes, data.size() * kMaxInflationRatio));
        HeapBlock image(std::min(kDiskImageFirstBufferBytes, ceiling));
        if (!image) {
            return ERR_OUT_OF_MEMORY;
        }
        std::size_t produced = 0;
        if (const Status status = inflateGrowing(data, ceiling, image, produced)) {
            return status;
        }
        return deliver(context, chunk, image.data(), static_cast<std::uint32_t>(produced));
    });
}

} // namespace qel
