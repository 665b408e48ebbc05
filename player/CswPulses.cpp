/*
 * Turns run-length coded pulse data, plain or zlib-compressed, into one callback call per pulse
 * length. Both routes push their bytes through the same reader, which remembers a half-read long
 * length between calls, so that length may straddle two inflated chunks. Pulses go out as soon as
 * they are decoded, so those ahead of damage or a cut have already been delivered when the status
 * reports it.
 */
#include "player/CswPulses.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace player {

namespace {

// The RLE bytes, whichever way they arrive: a pulse per byte, or a 0 byte and four length bytes.
class RleReader {
public:
    explicit RleReader(const std::function<bool(uint32_t)>& pulse) : pulse(pulse) {}

    // False once the caller asked to stop.
    bool feed(const uint8_t* bytes, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            if (pendingLengthBytes == 0) {
                if (bytes[i] != 0) {
                    if (!pulse(bytes[i]))
                        return false;
                    continue;
                }
                pendingLengthBytes = 4;
                longLength = 0;
                continue;
            }
            // Least significant byte first: the shift runs 0, 8, 16, 24 as the pending count falls
            // from 4 to 1, so 0, 0x10, 0x27, 0, 0 is one pulse of 10000 samples.
            longLength |= static_cast<uint32_t>(bytes[i]) << (8 * (4 - pendingLengthBytes));
            if (--pendingLengthBytes == 0 && !pulse(longLength))
                return false;
        }
        return true;
    }
    bool insidePulse() const { return pendingLengthBytes != 0; }

private:
    // Held by reference, so the function must outlive the reader.
    const std::function<bool(uint32_t)>& pulse;
    int pendingLengthBytes = 0;
    uint32_t longLength = 0;
};

CswStatus inflateRle(const uint8_t* data, uint64_t size, RleReader& reader) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return CswStatus::DamagedCompression;
    std::vector<uint8_t> chunk(1 << 16);
    // Stays in force unless the stream reaches its end or the caller stops, so a zlib error and a
    // cut stream both report damage.
    CswStatus status = CswStatus::DamagedCompression;
    uint64_t consumed = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        // zlib counts input in a uInt, so data larger than that goes in by portions, each only
        // once the last is used up.
        if (stream.avail_in == 0 && consumed < size) {
            const uint64_t n = std::min<uint64_t>(size - consumed, std::numeric_limits<uInt>::max());
            stream.next_in = const_cast<Bytef*>(data + consumed);
            stream.avail_in = static_cast<uInt>(n);
            consumed += n;
        }
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        const uint64_t produced = chunk.size() - stream.avail_out;
        if (!reader.feed(chunk.data(), produced)) {
            // Leaves by break, not return, so that inflateEnd still frees the stream.
            status = CswStatus::Stopped;
            break;
        }
        if (result == Z_STREAM_END)
            status = reader.insidePulse() ? CswStatus::CutPulse : CswStatus::Complete;
        // Out of input with the stream unfinished: the data is cut short.
        if (result == Z_BUF_ERROR ||
            (result == Z_OK && produced == 0 && stream.avail_in == 0 && consumed == size))
            break;
    }
    inflateEnd(&stream);
    return status;
}

} // namespace

CswStatus decodeCswPulses(uint8_t compression, const uint8_t* data, uint64_t size,
                          const std::function<bool(uint32_t)>& pulse) {
    RleReader reader(pulse);
    if (compression == CswCompression::Rle) {
        if (!reader.feed(data, size))
            return CswStatus::Stopped;
        return reader.insidePulse() ? CswStatus::CutPulse : CswStatus::Complete;
    }
    if (compression == CswCompression::ZRle)
        return inflateRle(data, size, reader);
    return CswStatus::UnknownCompression;
}

} // namespace player
