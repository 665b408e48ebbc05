/*
 * Builds a CSW file in memory from pulse lengths given one at a time. Pulses gather as RLE bytes,
 * which go through one zlib stream in blocks, so only the compressed form grows with the
 * recording. Finishing ends that stream and puts the header in front, so it comes after the last
 * pulse.
 */
#include "tzx/CswWriter.h"

#include <zlib.h>

#include <new>

#include "tzx/CswHeader.h"
#include "tzx/SafeFileOutput.h"

namespace {

// RLE bytes are deflated this many at a time.
constexpr size_t kRleBlockBytes = 1 << 16;

} // namespace

struct CswWriter::Deflater {
    Deflater() {
        if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&stream); }
    z_stream stream{};
};

CswWriter::CswWriter(uint32_t sampleRate, bool firstPulseHigh)
    : sampleRate(sampleRate), firstPulseHigh(firstPulseHigh), deflater(std::make_unique<Deflater>()) {
    // A flush comes at 65536 bytes, so the longest fill is 65535 + 5 and the buffer never
    // reallocates.
    rle.reserve(kRleBlockBytes + 5);
}

CswWriter::~CswWriter() = default;

void CswWriter::addPulse(uint32_t lengthSamples) {
    // Length 0 takes the long form too, as a lone 0 byte is its marker. 300 becomes 0, 0x2C, 0x01,
    // 0, 0.
    if (lengthSamples > 0 && lengthSamples < 256) {
        rle.push_back(static_cast<uint8_t>(lengthSamples));
    } else {
        rle.push_back(0);
        for (int i = 0; i < 4; ++i)
            rle.push_back(static_cast<uint8_t>(lengthSamples >> (8 * i)));
    }
    ++pulses;
    if (rle.size() >= kRleBlockBytes)
        flushRle(false);
}

void CswWriter::flushRle(bool last) {
    z_stream& stream = deflater->stream;
    stream.next_in = rle.data();
    stream.avail_in = static_cast<uInt>(rle.size());
    int result = Z_OK;
    do {
        unsigned char out[1 << 14];
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        compressed.insert(compressed.end(), out, out + (sizeof out - stream.avail_out));
    } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    rle.clear();
}

std::vector<uint8_t> CswWriter::finish() {
    flushRle(true);
    CswHeader header;
    header.sampleRate = sampleRate;
    header.pulses = static_cast<uint32_t>(pulses);
    header.compression = CswCompression::ZRle;
    header.firstPulseHigh = firstPulseHigh;
    header.application = kApplication;
    std::vector<uint8_t> file = header.toBytes();
    file.insert(file.end(), compressed.begin(), compressed.end());
    compressed.clear();
    return file;
}

bool writeCswFile(CswWriter& writer, const std::string& fileName) {
    const std::vector<uint8_t> bytes = writer.finish();
    return writeFileReplacing(fileName, [&bytes](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    });
}
