/*
 * Turns a run of sample values into a mono WAV stream through a fixed-size buffer. The calls go in
 * order: writeHeader sets the announced count, writeSamples fills the buffer up to that count, and
 * finish writes the rest and gives the verdict. Stream errors are not reported on the way, only by
 * finish.
 */
#include "wav/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "wav/WavHeader.h"

namespace {

constexpr size_t kBufferBytes = 1 << 16;
// The RIFF size counts the 36 header bytes after its own field besides the data.
constexpr uint64_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - 36;

} // namespace

WavWriter::WavWriter(std::ostream& out, uint32_t sampleRate, uint16_t bitsPerSample)
    : out(out), sampleRate(sampleRate), bitsPerSample(bitsPerSample) {
    buffer.resize(kBufferBytes);
}

bool WavWriter::isWritableFormat(uint32_t sampleRate, uint16_t bitsPerSample) {
    return sampleRate > 0 && (bitsPerSample == 8 || bitsPerSample == 16);
}

// For 16 bits this is 4294967259 / 2 = 2147483629 samples, the half sample dropped.
uint64_t WavWriter::maxSamples(uint16_t bitsPerSample) {
    return kMaxDataBytes / (bitsPerSample == 16 ? 2 : 1);
}

bool WavWriter::writeHeader(uint64_t sampleCount) {
    // A second header is refused too, since it would land among the samples.
    if (headerWritten || !isWritableFormat(sampleRate, bitsPerSample) ||
        sampleCount > maxSamples(bitsPerSample))
        return false;
    const auto dataSize = static_cast<uint32_t>(sampleCount * (bitsPerSample / 8));
    uint8_t bytes[WavHeader::kSize];
    WavHeader::pcmMono(sampleRate, bitsPerSample, dataSize).toBytes(bytes);
    out.write(reinterpret_cast<const char*>(bytes), WavHeader::kSize);
    announced = sampleCount;
    headerWritten = true;
    return true;
}

void WavWriter::writeSamples(double value, uint64_t count) {
    // `written` never exceeds `announced`, so the subtraction cannot wrap. Before the header both
    // are 0 and every sample is dropped.
    count = std::min(count, announced - written);
    written += count;
    char sample[2] = {static_cast<char>(toUnsigned8(value)), 0};
    size_t width = 1;
    if (bitsPerSample == 16) {
        const auto wide = static_cast<uint16_t>(toSigned16(value));
        sample[0] = static_cast<char>(wide & 0xFF);
        sample[1] = static_cast<char>(wide >> 8);
        width = 2;
    }
    while (count > 0) {
        // Flushing when not even one sample fits keeps n at 1 or more, so the loop always
        // advances.
        if (used + width > kBufferBytes)
            flush();
        const auto n = static_cast<size_t>(std::min<uint64_t>(count, (kBufferBytes - used) / width));
        if (width == 1) {
            std::memset(buffer.data() + used, sample[0], n);
        } else {
            for (size_t i = used; i < used + 2 * n; i += 2) {
                buffer[i] = sample[0];
                buffer[i + 1] = sample[1];
            }
        }
        used += n * width;
        count -= n;
    }
}

bool WavWriter::finish() {
    flush();
    // Pushes the stream's own buffer out first, so that a late write error still shows in the
    // result.
    out.flush();
    return headerWritten && written == announced && static_cast<bool>(out);
}

// 0.5 gives 63.5, rounded to 64, hence 192; -1 gives 1, and 0 is reached only by values below -1.
uint8_t WavWriter::toUnsigned8(double value) {
    return static_cast<uint8_t>(std::clamp<long>(128 + std::lround(value * 127.0), 0, 255));
}

int16_t WavWriter::toSigned16(double value) {
    return static_cast<int16_t>(std::clamp<long>(std::lround(value * 32767.0), -32768, 32767));
}

void WavWriter::flush() {
    if (used > 0)
        out.write(buffer.data(), static_cast<std::streamsize>(used));
    used = 0;
}
