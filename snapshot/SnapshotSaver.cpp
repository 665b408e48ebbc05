#include "snapshot/ChunkRules.h"
#include "snapshot/PlatformFile.h"

#include <cstring>

namespace qel {

namespace {

// Decides what to write for the host's record; nothing for an ID the library does not know.
Status prepareChunk(std::uint8_t* record, const void* data, std::uint32_t length, HeapBlock& work,
                    ChunkWrite& write) {
    if (std::memcmp(record, kSnapshotMagic, 4) == 0) {
        write.record = ConstBytes{record, kFileHeaderBytes};
        return kOk;
    }
    const ChunkRule* rule = findChunkRule(ConstBytes{record, 4});
    if (!rule) {
        return kOk;
    }
    SaveRequest request{Bytes{record, rule->recordBytes()}, static_cast<const std::uint8_t*>(data), length,
                        work};
    return rule->save(*rule, request, write);
}

} // namespace

} // namespace qel

extern "C" int32_t QEL_CALL SaveQELBlockToFilehandle(int fd, void* chunk, const void* data, uint32_t length) {
    qel::HeapBlock work(qel::kWorkBufferBytes);
    if (!work) {
        return qel::failWith(ERR_OUT_OF_MEMORY);
    }
    // Every check, file read and deflate happens here, before the first byte is written.
    qel::ChunkWrite write;
    if (const qel::Status status =
            qel::prepareChunk(static_cast<std::uint8_t*>(chunk), data, length, work, write)) {
        return qel::failWith(status);
    }
    if (const int error = qel::platform::writeAll(fd, {write.record, write.data})) {
        return qel::failWith(static_cast<qel::Status>(error));
    }
    return 1;
}
