#include "wav/WAV_Class.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>

#include "tzx/SafeFileOutput.h"
#include "wav/StreamLength.h"

namespace {

// Files are read and written through a buffer of this many bytes at a time.
constexpr size_t kBlockBytes = 1 << 20;

bool sameId(const char* field, const char* expected) {
    return std::memcmp(field, expected, 4) == 0;
}

// 16-bit little-endian samples to offset-binary bytes: the high part with the division truncated
// toward zero, so -255..255 all land on the zero line.
void sixteenToOffsetBinary(const uint8_t* in, uint8_t* out, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        const int16_t s = static_cast<int16_t>(in[2 * i] | in[2 * i + 1] << 8);
        out[i] = static_cast<uint8_t>(s / 256 + 128);
    }
}

// Reads up to `count` samples of `bytesPerSample` bytes (1 or 2) from the stream into `out` as offset
// binary; returns how many it got before the stream ended.
uint64_t readSampleRun(std::istream& in, uint64_t count, unsigned bytesPerSample, uint8_t* out) {
    if (bytesPerSample == 1) {
        in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        return static_cast<uint64_t>(in.gcount());
    }
    std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(count * 2, kBlockBytes)));
    uint64_t done = 0;
    while (done < count && in) {
        const uint64_t want = std::min<uint64_t>(count - done, kBlockBytes / 2);
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(want * 2));
        const uint64_t got = static_cast<uint64_t>(in.gcount()) / 2;
        sixteenToOffsetBinary(block.data(), out + done, got);
        done += got;
        if (got < want)
            break;
    }
    return done;
}

// Reads up to `wanted` samples of `bytesPerSample` bytes (1 or 2) into `samples` as offset binary,
// stopping at the end of the stream: samples the file does not hold are not made up, so a size field
// that claims more than the file holds costs no more than the file itself. A stream that cannot tell its
// length (a pipe) grows the buffer as it goes.
void readSamples(std::istream& in, uint64_t wanted, unsigned bytesPerSample, LargeArray<uint8_t>& samples) {
    while (samples.size() < wanted && in) {
        const uint64_t want = std::min<uint64_t>(wanted - samples.size(), kBlockBytes / bytesPerSample);
        const size_t done = samples.size();
        samples.resize(done + want);
        samples.resize(done + readSampleRun(in, want, bytesPerSample, samples.data() + done));
    }
}

// The samples of a regular file, `count` of them from offset 44, read by several threads at once, each
// chunk through its own stream; returns how many were read before the first one the file did not give.
uint64_t readSamplesInParallel(const std::string& fileName, uint64_t count, unsigned bytesPerSample,
                               uint8_t* out, const ChunkPlan& plan) {
    // Large chunks: each one opens the file.
    const ChunkPlan reading{plan.threads, plan.chunkSamples != 0 ? plan.chunkSamples : uint64_t{1} << 20};
    std::vector<uint64_t> got(reading.chunkCount(count, 1));
    ParallelChunks::forEach(reading, count, 1, [&](uint64_t chunk, uint64_t begin, uint64_t end) {
        std::ifstream in(fileName, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(WavHeader::kSize + begin * bytesPerSample));
        got[chunk] = in ? readSampleRun(in, end - begin, bytesPerSample, out + begin) : 0;
    });
    const uint64_t length = reading.chunkLength(1);
    for (uint64_t chunk = 0; chunk < got.size(); ++chunk) {
        if (got[chunk] < std::min(count - chunk * length, length))
            return chunk * length + got[chunk];
    }
    return count;
}

} // namespace

WAV_Class::WAV_Class(const std::string& fileName) {
    load(fileName);
}

WAV_Class WAV_Class::fromOffsetBinary(const WavHeader& header, std::vector<uint8_t> samples) {
    WAV_Class wav;
    wav.adopt(header, samples, false);
    return wav;
}

WAV_Class WAV_Class::fromSigned(const WavHeader& header, const std::vector<int8_t>& samples) {
    WAV_Class wav;
    wav.adopt(header, std::vector<uint8_t>(samples.begin(), samples.end()), true);
    return wav;
}

void WAV_Class::adopt(const WavHeader& newHeader, const std::vector<uint8_t>& newSamples, bool isSigned) {
    header = newHeader;
    samples.resize(newSamples.size());
    if (!newSamples.empty())
        std::memcpy(samples.data(), newSamples.data(), newSamples.size());
    sampleCount = samples.size();
    signedSamples = isSigned;
    samplesChanged();
}

bool WAV_Class::load(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    loadError.clear();
    if (!in)
        return false;
    std::error_code error;
    return load(in, std::filesystem::is_regular_file(fileName, error) ? &fileName : nullptr);
}

bool WAV_Class::load(std::istream& in) {
    return load(in, nullptr);
}

bool WAV_Class::load(std::istream& in, const std::string* regularFile) {
    samples.clear();
    sampleCount = 0;
    signedSamples = false;
    loadError.clear();
    samplesChanged();

    uint8_t bytes[WavHeader::kSize] = {};
    in.read(reinterpret_cast<char*>(bytes), WavHeader::kSize);
    const bool wholeHeader = in.gcount() == static_cast<std::streamsize>(WavHeader::kSize);
    header = WavHeader::fromBytes(bytes);
    // A file that ends inside the 44 header bytes is a bad header, not a recording whose missing
    // size bytes read as 0.
    if (!wholeHeader || !sameId(header.RiffID, riffId) || !sameId(header.WaveId, waveId) ||
        !sameId(header.FmtId, fmtId)) {
        loadError = "Bad WAV header...";
        std::cout << loadError;
        return false;
    }
    if (header.BitsxSample != 8 && header.BitsxSample != 16) {
        loadError = "Only supported 8/16 bits WAVs...";
        std::cout << loadError;
        return false;
    }
    // The samples follow the 44 header bytes, whatever the size of the fmt chunk; their number is the
    // smaller of what DataSize says and what the file holds.
    const unsigned bytesPerSample = header.BitsxSample / 8;
    uint64_t wanted = header.DataSize / bytesPerSample;
    const std::optional<uint64_t> left = bytesLeft(in);
    if (left)
        wanted = std::min(wanted, *left / bytesPerSample);
    try {
        if (left && regularFile) {
            samples.resize(wanted);
            samples.resize(readSamplesInParallel(*regularFile, wanted, bytesPerSample, samples.data(), plan));
        } else {
            readSamples(in, wanted, bytesPerSample, samples);
        }
    } catch (const std::bad_alloc&) {
        samples.clear();
        throw;
    }
    sampleCount = samples.size();
    return true;
}

void WAV_Class::printHeader() const {
    header.printLines(sampleCount);
}

bool WAV_Class::isSupportedFormat() const {
    // A sample rate of 0 would make every conversion between samples and time divide by zero.
    return header.SamplesxSec != 0 && header.FmtSize == 16 && header.FmtTag == 1 && header.Channels == 1 &&
           (header.BitsxSample == 8 || header.BitsxSample == 16);
}

bool WAV_Class::save(const std::string& fileName) const {
    // Signed samples go back to offset binary on the way out; the buffer itself is left alone.
    const uint8_t flip = signedSamples ? 0x80 : 0x00;
    return save(fileName, [this, flip](uint64_t first, std::span<uint8_t> out) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = samples[first + i] ^ flip;
    });
}

bool WAV_Class::save(const std::string& fileName, const SampleProducer& produce) const {
    return writeFileReplacing(fileName, [&](std::ostream& out) {
        WavHeader saved = header;
        saved.BitsxSample = 8;
        saved.BlockAlign = 1;
        saved.AvgBytesxSec = header.SamplesxSec;
        saved.DataSize = static_cast<uint32_t>(sampleCount);
        saved.RiffSize = static_cast<uint32_t>(36 + sampleCount);
        uint8_t bytes[WavHeader::kSize];
        saved.toBytes(bytes);
        out.write(reinterpret_cast<const char*>(bytes), WavHeader::kSize);

        std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(sampleCount, kBlockBytes)));
        for (uint64_t done = 0; done < sampleCount && out;) {
            const uint64_t n = std::min<uint64_t>(sampleCount - done, kBlockBytes);
            produce(done, std::span<uint8_t>(block.data(), static_cast<size_t>(n)));
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
            done += n;
        }
        return static_cast<bool>(out);
    });
}

std::shared_ptr<const PulseList> WAV_Class::getPulses() const {
    if (!pulses)
        pulses = std::make_shared<const PulseList>(
            PulseList::detect(reinterpret_cast<const int8_t*>(samples.data()), sampleCount, plan));
    return pulses;
}

// The hook of the front ends that decide the levels themselves instead of the conditioning.
void WAV_Class::rewriteAsLevels(const std::function<void(std::span<uint8_t> samples)>& decide) {
    decide(std::span<uint8_t>(samples.data(), static_cast<size_t>(sampleCount)));
    signedSamples = true;
    samplesChanged();
}
