/*
 * Collects a recording as signed 8-bit samples and turns it into WAV bytes, a file or a loaded
 * WAV_Class. The building calls append to one buffer or change the level, the polarity of the next
 * pulse or the closing edge, and return the builder so that they chain. Their order matters, since
 * a setting affects only pulses added later, except for the closing edge, which is worked out at
 * output. The output methods build on one another and leave the builder unchanged, so it can be
 * extended and written out again.
 */
#include "tests/support/SignalBuilder.h"

#include <fstream>
#include <sstream>

namespace test_support {

namespace {

constexpr uint32_t kClosingEdgeSamples = 2;

} // namespace

SignalBuilder::SignalBuilder(uint32_t sampleRate, uint16_t bitsPerSample)
    : rate(sampleRate), bits(bitsPerSample) {}

SignalBuilder& SignalBuilder::amplitude(int8_t newLevel) {
    // The sign is dropped in int because 128, the magnitude of -128, does not fit in int8_t; it is
    // limited to 127.
    const int magnitude = newLevel < 0 ? -newLevel : newLevel;
    level = static_cast<int8_t>(magnitude > 127 ? 127 : magnitude);
    return *this;
}

SignalBuilder& SignalBuilder::startLow() {
    nextHigh = false;
    return *this;
}

SignalBuilder& SignalBuilder::pulse(uint32_t lengthSamples) {
    return pulse(lengthSamples, nextHigh ? level : static_cast<int8_t>(-level));
}

SignalBuilder& SignalBuilder::pulse(uint32_t lengthSamples, int8_t sampleLevel) {
    body.insert(body.end(), lengthSamples, sampleLevel);
    // The polarity follows the sign just used instead of being toggled, so explicit levels stay in
    // step: after -50 the next pulse is high, after 50 or 0 it is low. A pulse of length 0 adds no
    // samples but still sets it.
    nextHigh = sampleLevel < 0;
    return *this;
}

SignalBuilder& SignalBuilder::pulses(std::initializer_list<uint32_t> lengthsSamples) {
    for (uint32_t length : lengthsSamples)
        pulse(length);
    return *this;
}

SignalBuilder& SignalBuilder::pulses(const std::vector<uint32_t>& lengthsSamples) {
    for (uint32_t length : lengthsSamples)
        pulse(length);
    return *this;
}

SignalBuilder& SignalBuilder::repeat(uint32_t lengthSamples, uint32_t count) {
    // The polarity carries on past the call: three pulses starting high end high, so the next is
    // low, while an even count leaves it as it was.
    for (uint32_t i = 0; i < count; ++i)
        pulse(lengthSamples);
    return *this;
}

SignalBuilder& SignalBuilder::silence(uint32_t lengthSamples) {
    // The polarity is kept, so the pulse after a silence has the opposite sign to the pulse before
    // it.
    body.insert(body.end(), lengthSamples, 0);
    return *this;
}

SignalBuilder& SignalBuilder::raw(const std::vector<int8_t>& samples) {
    body.insert(body.end(), samples.begin(), samples.end());
    return *this;
}

SignalBuilder& SignalBuilder::closingEdge(bool on) {
    closing = on;
    return *this;
}

std::vector<int8_t> SignalBuilder::signedSamples() const {
    // The closing edge goes into a copy, so it never ends up between pulses added later.
    std::vector<int8_t> samples = body;
    if (closing)
        samples.insert(samples.end(), kClosingEdgeSamples, nextHigh ? level : static_cast<int8_t>(-level));
    return samples;
}

std::vector<uint8_t> SignalBuilder::wavFileBytes() const {
    const std::vector<int8_t> samples = signedSamples();
    const uint32_t bytesPerSample = bits == 16 ? 2 : 1;
    const WavHeader header =
        WavHeader::pcmMono(rate, bits, static_cast<uint32_t>(samples.size() * bytesPerSample));
    // The header is written in place and needs its bytes to exist already; the samples are then
    // appended behind it.
    std::vector<uint8_t> bytes(WavHeader::kSize);
    header.toBytes(bytes.data());
    bytes.reserve(WavHeader::kSize + samples.size() * bytesPerSample);
    for (int8_t s : samples) {
        if (bits == 16) {
            // Conversion to unsigned keeps the two's complement bits: -100 gives -25600, which is
            // 0x9C00, stored low byte first as 00 9C.
            const uint16_t wide = static_cast<uint16_t>(s * 256);
            bytes.push_back(static_cast<uint8_t>(wide));
            bytes.push_back(static_cast<uint8_t>(wide >> 8));
        } else {
            // Moves the zero line to 128: -100 becomes 28 and 100 becomes 228.
            bytes.push_back(static_cast<uint8_t>(s + 128));
        }
    }
    return bytes;
}

bool SignalBuilder::toWavFile(const std::string& path) const {
    const std::vector<uint8_t> bytes = wavFileBytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

WAV_Class SignalBuilder::toWavClass(Conditioning conditioning) const {
    const std::vector<uint8_t> bytes = wavFileBytes();
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    WAV_Class wav;
    wav.load(in);
    // Normalising comes before the change to signed samples and the envelope filter after it, so
    // each step gets the sample form that the full conditioning gives it.
    if (conditioning == Conditioning::Full)
        wav.normalize();
    if (conditioning != Conditioning::None)
        wav.toSigned();
    if (conditioning == Conditioning::Full)
        wav.envelopeFilter();
    return wav;
}

} // namespace test_support
