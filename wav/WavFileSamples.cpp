#include "wav/WavFileSamples.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace {

// Frames are read this many bytes at a time (rounded down to whole frames), on the stack.
constexpr size_t kBlockBytes = 1 << 14;
// A widened PCM sample is full scale at 2^31.
constexpr float kWidenedToUnit = 1.0f / 2147483648.0f;

// The value of one sample as a fraction of full scale: PCM through its widening (exact for up to 24
// bits), float as it is (NaN is silence).
float pcmValue(PcmWidening::Decoder widen, const uint8_t* p) {
    return static_cast<float>(widen(p)) * kWidenedToUnit;
}

float floatValue(uint16_t bits, const uint8_t* p) {
    const double value = bits == 32 ? PcmWidening::float32At(p) : PcmWidening::float64At(p);
    return value != value ? 0.0f : static_cast<float>(value);
}

// Decodes `count` frames of `bytes` into `out`, each to the chosen signal, with `value(p)` the value of
// the sample of `sampleBytes` bytes at p. Inlined per format, and a mono file in a loop of its own, so
// that the common mono file costs a conversion a sample.
template <size_t sampleBytes, class Value>
void decodeFrames(const uint8_t* bytes, size_t count, const PcmFrames& frames, float* out, Value value) {
    if (frames.channels == 1) {
        // Groups of a fixed size, which the compiler turns into vector code.
        constexpr size_t group = 16;
        size_t f = 0;
        for (; f + group <= count; f += group)
            for (size_t g = 0; g < group; ++g)
                out[f + g] = value(bytes + (f + g) * sampleBytes);
        for (; f < count; ++f)
            out[f] = value(bytes + f * sampleBytes);
        return;
    }
    const size_t frameBytes = frames.frameBytes();
    if (frames.channel == WavChannel::Mix && frames.channels > 1) {
        for (size_t f = 0; f < count; ++f) {
            double sum = 0;
            for (unsigned c = 0; c < frames.channels; ++c)
                sum += value(bytes + f * frameBytes + c * sampleBytes);
            out[f] = static_cast<float>(sum / frames.channels);
        }
        return;
    }
    const size_t offset = frames.channel == WavChannel::Right ? sampleBytes : 0;
    for (size_t f = 0; f < count; ++f)
        out[f] = value(bytes + f * frameBytes + offset);
}

void decode(const uint8_t* bytes, size_t count, const PcmFrames& frames, float* out) {
    if (frames.format == PcmFrames::kFormatFloat) {
        if (frames.bitsPerSample == 32)
            decodeFrames<4>(bytes, count, frames, out, [](const uint8_t* p) { return floatValue(32, p); });
        else
            decodeFrames<8>(bytes, count, frames, out, [](const uint8_t* p) { return floatValue(64, p); });
        return;
    }
    switch (frames.bitsPerSample) {
    case 8:
        decodeFrames<1>(bytes, count, frames, out,
                        [](const uint8_t* p) { return pcmValue(PcmWidening::fromPcm8, p); });
        break;
    case 16:
        decodeFrames<2>(bytes, count, frames, out,
                        [](const uint8_t* p) { return pcmValue(PcmWidening::fromPcm16, p); });
        break;
    case 24:
        decodeFrames<3>(bytes, count, frames, out,
                        [](const uint8_t* p) { return pcmValue(PcmWidening::fromPcm24, p); });
        break;
    default:
        decodeFrames<4>(bytes, count, frames, out,
                        [](const uint8_t* p) { return pcmValue(PcmWidening::fromPcm32, p); });
        break;
    }
}

// Reads up to `size` bytes at `offset`; returns how many the file gave.
size_t readAt(int descriptor, uint8_t* to, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(descriptor, to + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

} // namespace

std::unique_ptr<WavFileSamples> WavFileSamples::open(const std::string& fileName, const PcmFrames& frames,
                                                     uint32_t sampleRate) {
    if (PcmWidening::decoderFor(frames.format, frames.bitsPerSample) == nullptr || frames.channels == 0 ||
        (frames.channel == WavChannel::Right && frames.channels < 2))
        return nullptr;
    const int descriptor = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<WavFileSamples>(new WavFileSamples(descriptor, frames, sampleRate));
}

WavFileSamples::~WavFileSamples() {
    ::close(descriptor);
}

float WavFileSamples::resolution() const {
    return frames.format == PcmFrames::kFormatFloat ? 0.0f : std::ldexp(1.0f, 1 - frames.bitsPerSample);
}

void WavFileSamples::read(uint64_t first, std::span<float> out) const {
    const uint64_t frameBytes = frames.frameBytes();
    const uint64_t held =
        first < frames.frameCount ? std::min<uint64_t>(frames.frameCount - first, out.size()) : 0;
    uint8_t block[kBlockBytes];
    const uint64_t blockFrames = kBlockBytes / frameBytes;
    uint64_t done = 0;
    while (done < held) {
        const uint64_t want = std::min<uint64_t>(held - done, blockFrames);
        const size_t got = readAt(descriptor, block, static_cast<size_t>(want * frameBytes),
                                  frames.dataOffset + (first + done) * frameBytes) /
                           frameBytes;
        decode(block, got, frames, out.data() + done);
        done += got;
        if (got < want)
            break;
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), 0.0f);
}
