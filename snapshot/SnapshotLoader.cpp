/*
 * Walks a snapshot in memory and passes its header and the chunks it knows to the host's callback.
 * Loading from a file reads it whole into a heap block and then takes the same path. One work
 * buffer serves all chunks of a call. Chunks are delivered as they are reached, so a failure
 * further on does not take back callbacks already made.
 */
#include "snapshot/ChunkRules.h"
#include "snapshot/PlatformFile.h"

#include <cstring>
#include <limits>

namespace qel {

namespace {

// Hands one chunk (8 + size bytes, all inside the snapshot) to its rule.
Status loadChunk(const ChunkRule& rule, ConstBytes chunk, LoadContext& context) {
    if (!rule.load) {
        return static_cast<Status>(context.callback(chunk.data(), nullptr, 0));
    }
    // Lets load rules read the fixed fields without checking again. The data are not measured
    // here: a RAMP chunk of 8 + 3 = 11 bytes passes.
    if (chunk.size() < rule.dataOffset()) {
        return ERR_BLOCK_SIZE; // too short for its fixed fields
    }
    return rule.load(rule, chunk, context);
}

// The header, then every chunk in file order; the first failure or non-zero callback result ends the walk.
Status walkSnapshot(ConstBytes snapshot, LoadContext& context) {
    if (snapshot.size() < kFileHeaderBytes || std::memcmp(snapshot.data(), kSnapshotMagic, 4) != 0) {
        return ERR_BAD_FORMAT;
    }
    if (const Status status = static_cast<Status>(context.callback(snapshot.data(), nullptr, 0))) {
        return status;
    }
    ConstBytes rest = snapshot.subspan(kFileHeaderBytes);
    while (!rest.empty()) {
        if (rest.size() < kChunkHeadBytes) {
            return ERR_BAD_FORMAT;
        }
        const std::uint32_t size = readLe32(rest, kSizeFieldOffset);
        // The check above keeps this subtraction from wrapping below zero; adding 8 to size
        // instead could overflow where size_t has 32 bits.
        if (size > rest.size() - kChunkHeadBytes) {
            return ERR_BAD_FORMAT;
        }
        const ConstBytes chunk = rest.first(kChunkHeadBytes + size);
        // A chunk with an unknown ID is passed over by its size, with neither a callback nor an
        // error.
        if (const ChunkRule* rule = findChunkRule(chunk)) {
            if (const Status status = loadChunk(*rule, chunk, context)) {
                return status;
            }
        }
        rest = rest.subspan(chunk.size());
    }
    return kOk;
}

} // namespace

} // namespace qel

extern "C" {

int32_t QEL_CALL LoadQELStateFromMemory(const void* snapshot, uint32_t length, ChunkCallback callback) {
    qel::HeapBlock work(qel::kWorkBufferBytes);
    if (!work) {
        return qel::failWith(ERR_OUT_OF_MEMORY);
    }
    qel::LoadContext context{callback, work};
    if (const qel::Status status =
            qel::walkSnapshot({static_cast<const std::uint8_t*>(snapshot), length}, context)) {
        return qel::failWith(status);
    }
    return 1;
}

int32_t QEL_CALL LoadQELStateFromFile(const char* fileName, ChunkCallback callback) {
    const std::optional<std::uint64_t> fileBytes = qel::platform::findFile(fileName);
    if (!fileBytes) {
        return qel::failWith(ERR_FILE_NOT_FOUND);
    }
    constexpr std::uint64_t kMaxSnapshotBytes = std::numeric_limits<std::uint32_t>::max();
    // The upper limit is the largest length that the 32-bit parameter of LoadQELStateFromMemory
    // can carry.
    if (*fileBytes < qel::kFileHeaderBytes || *fileBytes > kMaxSnapshotBytes) {
        return qel::failWith(ERR_BAD_FORMAT);
    }
    qel::platform::FileContents contents = qel::platform::readWholeFile(fileName, kMaxSnapshotBytes);
    switch (contents.status) {
    case qel::platform::ReadStatus::Ok:
        break;
    case qel::platform::ReadStatus::OutOfMemory:
        return qel::failWith(ERR_OUT_OF_MEMORY);
    // The name was found just before, so a file that cannot be opened or read, or has grown past
    // the limit since, counts as a bad format and not as missing.
    default:
        return qel::failWith(ERR_BAD_FORMAT);
    }
    // The file's buffer is freed after the walk; freeing touches no last-error value.
    return LoadQELStateFromMemory(contents.block.data(), static_cast<std::uint32_t>(contents.bytesRead),
                                  callback);
}

} // extern "C"
