#include "wav/WAV_Class.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>

namespace {

// Files are read and written through a buffer of this many bytes at a time.
constexpr size_t kBlockBytes = 1 << 20;

bool sameId(const char* field, const char* expected) {
    return std::memcmp(field, expected, 4) == 0;
}

// A buffer of `count` samples at the zero line, or an empty one when memory runs out.
bool allocateSamples(std::vector<uint8_t>& buffer, uint64_t count) {
    try {
        buffer.assign(count, 128);
        return true;
    } catch (const std::bad_alloc&) {
        buffer.clear();
        return false;
    }
}

// Reads up to `count` bytes; a short file leaves the rest of `out` as it was.
void readBytes(std::istream& in, uint8_t* out, uint64_t count) {
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
}

// 16-bit little-endian samples to offset-binary bytes: the high part with the division truncated
// toward zero, so -255..255 all land on the zero line.
void readSixteenBit(std::istream& in, uint8_t* out, uint64_t count) {
    std::vector<uint8_t> block(kBlockBytes);
    uint64_t done = 0;
    while (done < count && in) {
        const uint64_t want = std::min<uint64_t>(count - done, kBlockBytes / 2);
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(want * 2));
        const uint64_t got = static_cast<uint64_t>(in.gcount()) / 2;
        for (uint64_t i = 0; i < got; ++i) {
            const int16_t s = static_cast<int16_t>(block[2 * i] | block[2 * i + 1] << 8);
            out[done + i] = static_cast<uint8_t>(s / 256 + 128);
        }
        done += got;
    }
}

} // namespace

WAV_Class::WAV_Class(const std::string& fileName) {
    load(fileName);
}

WAV_Class WAV_Class::fromOffsetBinary(const WavHeader& header, std::vector<uint8_t> samples) {
    WAV_Class wav;
    wav.adopt(header, std::move(samples), false);
    return wav;
}

WAV_Class WAV_Class::fromSigned(const WavHeader& header, const std::vector<int8_t>& samples) {
    WAV_Class wav;
    wav.adopt(header, std::vector<uint8_t>(samples.begin(), samples.end()), true);
    return wav;
}

void WAV_Class::adopt(const WavHeader& newHeader, std::vector<uint8_t> newSamples, bool isSigned) {
    header = newHeader;
    samples = std::move(newSamples);
    sampleCount = samples.size();
    signedSamples = isSigned;
    samplesChanged();
}

bool WAV_Class::load(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    return load(in);
}

bool WAV_Class::load(std::istream& in) {
    samples.clear();
    samples.shrink_to_fit();
    sampleCount = 0;
    signedSamples = false;
    samplesChanged();

    uint8_t bytes[WavHeader::kSize] = {};
    in.read(reinterpret_cast<char*>(bytes), WavHeader::kSize);
    header = WavHeader::fromBytes(bytes);
    if (!sameId(header.RiffID, riffId) || !sameId(header.WaveId, waveId) || !sameId(header.FmtId, fmtId)) {
        std::cout << "Bad WAV header...";
        return false;
    }
    // The samples follow the 44 header bytes, whatever the size of the fmt chunk.
    if (header.BitsxSample == 8) {
        if (!allocateSamples(samples, header.DataSize))
            return false;
        readBytes(in, samples.data(), samples.size());
    } else if (header.BitsxSample == 16) {
        if (!allocateSamples(samples, header.DataSize / 2))
            return false;
        readSixteenBit(in, samples.data(), samples.size());
    } else {
        std::cout << "Only supported 8/16 bits WAVs...";
        return false;
    }
    sampleCount = samples.size();
    return true;
}

void WAV_Class::printHeader() const {
    std::cout << std::dec;
    std::cout << "RiffID:       ";
    std::cout.write(header.RiffID, 4) << "\n";
    std::cout << "RiffSize:     " << header.RiffSize << "\n";
    std::cout << "WaveId:       ";
    std::cout.write(header.WaveId, 4) << "\n";
    std::cout << "FmtId:        ";
    std::cout.write(header.FmtId, 4) << "\n";
    std::cout << "FmtSize:      " << header.FmtSize << " bytes\n";
    std::cout << "FmtTag:       " << header.FmtTag << "\n";
    std::cout << "Channels:     ";
    if (header.Channels == 1)
        std::cout << "mono\n";
    else if (header.Channels == 2)
        std::cout << "stereo\n";
    else
        std::cout << header.Channels << "\n";
    std::cout << "SamplesxSec:  " << header.SamplesxSec << " Hz\n";
    std::cout << "AvgBytesxSec: " << header.AvgBytesxSec << "\n";
    std::cout << "BlockAlign:   " << header.BlockAlign << "\n";
    std::cout << "BitsxSample:  " << header.BitsxSample << " bits\n";
    std::cout << "DATA Size:    " << sampleCount << "\n";
}

bool WAV_Class::isSupportedFormat() const {
    // A sample rate of 0 would make every conversion between samples and time divide by zero.
    return header.SamplesxSec != 0 && header.FmtSize == 16 && header.FmtTag == 1 && header.Channels == 1 &&
           (header.BitsxSample == 8 || header.BitsxSample == 16);
}

bool WAV_Class::save(const std::string& fileName) const {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    WavHeader saved = header;
    saved.BitsxSample = 8;
    saved.BlockAlign = 1;
    saved.AvgBytesxSec = header.SamplesxSec;
    saved.DataSize = static_cast<uint32_t>(sampleCount);
    saved.RiffSize = static_cast<uint32_t>(36 + sampleCount);
    uint8_t bytes[WavHeader::kSize];
    saved.toBytes(bytes);
    out.write(reinterpret_cast<const char*>(bytes), WavHeader::kSize);

    if (!signedSamples) {
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(sampleCount));
        return true;
    }
    // Signed samples go back to offset binary on the way out; the buffer itself is left alone.
    std::vector<uint8_t> block(kBlockBytes);
    for (uint64_t done = 0; done < sampleCount;) {
        const uint64_t n = std::min<uint64_t>(sampleCount - done, kBlockBytes);
        for (uint64_t i = 0; i < n; ++i)
            block[i] = samples[done + i] ^ 0x80;
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        done += n;
    }
    return true;
}

std::shared_ptr<const PulseList> WAV_Class::getPulses() const {
    if (!pulses)
        pulses = std::make_shared<const PulseList>(
            PulseList::detect(reinterpret_cast<const int8_t*>(samples.data()), sampleCount, plan));
    return pulses;
}
