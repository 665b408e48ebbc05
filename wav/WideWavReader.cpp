/*
 * Walks the chunks of a RIFF/WAVE stream up to the sample data, decides whether the format can be
 * decoded, and reduces each frame to one offset-binary byte. The constructor does the parsing and
 * leaves the stream at the first sample byte. readSamples() continues from that position and
 * consumes the stream, so nothing else may move it in between. framesOf() describes the same
 * frames by their place in the file, without reading.
 */
#include "wav/WideWavReader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "wav/LittleEndian.h"
#include "wav/StreamLength.h"

namespace {

constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kPlainFmtSize = 16;
constexpr uint32_t kFmtSizeWithExtension = 18;
constexpr uint32_t kExtensibleFmtSize = 40;
constexpr uint16_t kMaxChannels = 8;
// The extensible subformat is a GUID whose first two bytes are the format tag and whose other
// fourteen are fixed.
constexpr size_t kSubformatOffset = 24;
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Samples are read this many bytes at a time (rounded down to whole frames).
constexpr size_t kBlockBytes = 1 << 16;

using LittleEndian::readU16;
using LittleEndian::readU32;
using PcmWidening::decoderFor;

// The top byte as offset binary, the division truncated toward zero as the canonical reader does.
uint8_t topByte(int32_t value) {
    // Full scale maps to 0 and 255: -2^31 gives -128 + 128 = 0, and 2^31 - 1 gives 127 + 128 =
    // 255. Truncation sends small negative values to 128, where a right shift would give 127.
    return static_cast<uint8_t>(value / (1 << 24) + 128);
}

} // namespace

bool WideWavReader::isRiffWave(const uint8_t* bytes, size_t size) {
    return size >= kSignatureBytes && std::memcmp(bytes, "RIFF", 4) == 0 &&
           std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

WideWavReader::WideWavReader(std::istream& in) : in(in) {
    if (!readChunks())
        return;
    sampleFormat = fileHeader.FmtTag;
    if (sampleFormat == kFormatExtensible) {
        // The size must be exactly 40 so that the subformat, bytes 24 to 39, really came from the
        // file. Otherwise the tag becomes 0 for the decoder lookup in isSupported(), which must
        // therefore run after this.
        const bool knownSubformat =
            fileHeader.FmtSize == kExtensibleFmtSize &&
            std::memcmp(fmtBytes + kSubformatOffset + 2, kSubformatTail, sizeof kSubformatTail) == 0;
        sampleFormat = knownSubformat ? readU16(fmtBytes + kSubformatOffset) : 0;
    }
    status = isSupported() ? Status::Ready : Status::UnsupportedFormat;
    if (const std::streampos here = in.tellg(); here != std::streampos(-1))
        dataOffset = static_cast<uint64_t>(here);
    uint64_t dataBytes = fileHeader.DataSize;
    // The declared size may exceed what the stream holds: with 1000 bytes declared, 600 left and
    // 4-byte frames, 150 frames count. When the length cannot be told, the declared size stands
    // and sizeKnown is not set.
    if (const std::optional<uint64_t> left = bytesLeft(in)) {
        dataBytes = std::min(dataBytes, *left);
        sizeKnown = true;
    }
    // This also runs for unsupported formats, whose BlockAlign may be 0. An incomplete last frame
    // is dropped.
    frameCount = fileHeader.BlockAlign == 0 ? 0 : dataBytes / fileHeader.BlockAlign;
}

// On success the stream stands just past the data chunk's eight header bytes. Fails when the
// stream ends first or when no format chunk precedes the data.
bool WideWavReader::readChunks() {
    uint8_t riff[12];
    in.read(reinterpret_cast<char*>(riff), sizeof riff);
    if (in.gcount() != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    std::memcpy(fileHeader.RiffID, riff, 4);
    fileHeader.RiffSize = readU32(riff + 4);
    std::memcpy(fileHeader.WaveId, riff + 8, 4);

    bool haveFmt = false;
    for (;;) {
        uint8_t chunk[8];
        in.read(reinterpret_cast<char*>(chunk), sizeof chunk);
        if (in.gcount() != sizeof chunk)
            return false;
        const uint32_t size = readU32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt)
                return false;
            std::memcpy(fileHeader.DataId, chunk, 4);
            fileHeader.DataSize = size;
            return true;
        }
        // Computed in 64 bits, since a size of 0xFFFFFFFF plus its pad byte would wrap to 0 in 32.
        uint64_t skip = uint64_t{size} + (size & 1); // chunks are padded to an even length
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFmt) {
            if (size < kPlainFmtSize)
                return false;
            const uint32_t kept = std::min<uint32_t>(size, sizeof fmtBytes);
            in.read(reinterpret_cast<char*>(fmtBytes), kept);
            if (in.gcount() != static_cast<std::streamsize>(kept))
                return false;
            // What remains is the part that was not kept plus the pad byte: a 17-byte chunk gives
            // 18 - 17 = 1.
            skip -= kept;
            haveFmt = true;
            std::memcpy(fileHeader.FmtId, chunk, 4);
            fileHeader.FmtSize = size;
            fileHeader.readFormat(fmtBytes);
        }
        // Skipping past the end is caught by the next chunk read, which then gets no bytes and
        // ends the loop.
        in.ignore(static_cast<std::streamsize>(skip));
    }
}

// BlockAlign must equal the packed frame size, such as 6 for 24-bit stereo, because readSamples()
// finds each channel by multiples of the sample size.
bool WideWavReader::isSupported() const {
    const WavHeader& h = fileHeader;
    if (h.FmtSize != kPlainFmtSize && h.FmtSize != kFmtSizeWithExtension && h.FmtSize != kExtensibleFmtSize)
        return false;
    // A sample rate of 0 would make every conversion between samples and time divide by zero.
    return h.Channels >= 1 && h.Channels <= kMaxChannels && h.SamplesxSec != 0 &&
           decoderFor(sampleFormat, h.BitsxSample) != nullptr &&
           h.BlockAlign == h.Channels * (h.BitsxSample / 8);
}

bool WideWavReader::hasChannel(WavChannel channel) const {
    return channel != WavChannel::Right || fileHeader.Channels >= 2;
}

PcmFrames WideWavReader::framesOf(WavChannel channel) const {
    return {dataOffset, frameCount, fileHeader.Channels, fileHeader.BitsxSample, sampleFormat, channel};
}

std::vector<uint8_t> WideWavReader::readSamples(WavChannel channel) {
    std::vector<uint8_t> samples;
    if (status != Status::Ready || !hasChannel(channel))
        return samples;
    const PcmWidening::Decoder decode = decoderFor(sampleFormat, fileHeader.BitsxSample);
    const size_t frameBytes = fileHeader.BlockAlign;
    const size_t sampleBytes = fileHeader.BitsxSample / 8;
    const unsigned channels = fileHeader.Channels;
    const size_t firstChannel = channel == WavChannel::Right ? 1 : 0;
    // Memory is reserved only for a count checked against the stream's length; a merely declared
    // one could be far too large.
    if (sizeKnown)
        samples.reserve(frameCount);
    std::vector<uint8_t> block(kBlockBytes / frameBytes * frameBytes);
    while (samples.size() < frameCount && in) {
        // The last request covers only the frames still due, so chunks after the data are not read
        // as samples.
        const uint64_t want = std::min<uint64_t>(frameCount - samples.size(), block.size() / frameBytes);
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(want * frameBytes));
        // A short read still yields its whole frames; the failed stream state then ends the outer
        // loop.
        const size_t got = static_cast<size_t>(in.gcount()) / frameBytes;
        for (size_t f = 0; f < got; ++f) {
            const uint8_t* frame = block.data() + f * frameBytes;
            int32_t value = 0;
            if (channel == WavChannel::Mix) {
                // Two full-scale samples already exceed 32 bits when added, while their mean fits
                // again.
                int64_t sum = 0;
                for (unsigned c = 0; c < channels; ++c)
                    sum += decode(frame + c * sampleBytes);
                value = static_cast<int32_t>(sum / channels);
            } else {
                value = decode(frame + firstChannel * sampleBytes);
            }
            samples.push_back(topByte(value));
        }
    }
    return samples;
}
