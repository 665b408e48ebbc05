/*
 * Packs or unpacks a whole zlib stream in one call, straight between two buffers of the caller.
 * Both exported functions set up the stream with streamOver, run zlib once with Z_FINISH and pass
 * its result to countOrFailure, so a partial result is reported as a failure, not as a shorter
 * count.
 */
#include "snapshot/qel.h"

#include <cstdint>
#include <limits>

#define ZLIB_CONST
#include <zlib.h>

namespace {

constexpr int kCompressionLevel = 9;

// The produced count when the stream ended, -1 otherwise (also for counts the result cannot hold).
std::int32_t countOrFailure(int result, uLong produced) {
    if (result != Z_STREAM_END || produced > static_cast<uLong>(std::numeric_limits<std::int32_t>::max())) {
        return -1;
    }
    return static_cast<std::int32_t>(produced);
}

z_stream streamOver(const void* src, uint32_t srcLength, void* dst, uint32_t dstCapacity) {
    // The zeroed zalloc, zfree and opaque fields select zlib's own allocator; the init calls need
    // them set.
    z_stream stream{};
    stream.next_in = static_cast<const Bytef*>(src);
    stream.avail_in = srcLength;
    stream.next_out = static_cast<Bytef*>(dst);
    stream.avail_out = dstCapacity;
    return stream;
}

} // namespace

extern "C" {

int32_t QEL_CALL ZLIB_CompressBlock(const void* src, uint32_t srcLength, void* dst, uint32_t dstCapacity) {
    z_stream stream = streamOver(src, srcLength, dst, dstCapacity);
    if (deflateInit(&stream, kCompressionLevel) != Z_OK) {
        return -1;
    }
    const int result = deflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    // Runs on failure too, as it frees what deflateInit allocated.
    deflateEnd(&stream);
    return countOrFailure(result, produced);
}

int32_t QEL_CALL ZLIB_DecompressBlock(const void* src, uint32_t srcLength, void* dst, uint32_t dstCapacity) {
    z_stream stream = streamOver(src, srcLength, dst, dstCapacity);
    if (inflateInit(&stream) != Z_OK) {
        return -1;
    }
    const int result = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    return countOrFailure(result, produced);
}

} // extern "C"
