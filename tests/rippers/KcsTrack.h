#pragma once

#include <cstdint>
#include <vector>

#include "rippers/MSX4B_Ripper.h"
#include "tests/support/SignalBuilder.h"
#include "tools/msxgen/KcsEncoder.h"

namespace msx_test {

// Pulse counts, bit values and bit order of a KCS byte frame; the defaults are the MSX ones.
using Framing = msxgen::KcsFraming;

// The pulse lengths of a KCS recording with whole-sample pulses: a ONE pulse of `oneLength` samples,
// a ZERO pulse of `zeroLength` (twice a ONE pulse unless given).
class KcsTrack {
public:
    explicit KcsTrack(uint32_t oneLength, Framing framing = {}, uint32_t zeroLength = 0)
        : one(oneLength), zero(zeroLength ? zeroLength : 2 * oneLength), framing(framing) {}

    KcsTrack& pilot(uint32_t count) { return repeat(one, count); }
    KcsTrack& bit(uint8_t value) {
        return value ? repeat(one, framing.onePulses) : repeat(zero, framing.zeroPulses);
    }
    // The whole frame of a byte: leading bits, data bits in the framing's order, trailing bits.
    KcsTrack& frame(uint8_t byte) {
        for (uint8_t i = 0; i < framing.leadingBits; ++i)
            bit(framing.leadingValue);
        for (int t = 0; t < 8; ++t)
            bit(framing.msbFirst ? (byte >> (7 - t)) & 1 : (byte >> t) & 1);
        for (uint8_t i = 0; i < framing.trailingBits; ++i)
            bit(framing.trailingValue);
        return *this;
    }
    KcsTrack& frames(const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : bytes)
            frame(byte);
        return *this;
    }
    KcsTrack& pulse(uint32_t length) { return repeat(length, 1); }
    KcsTrack& pulses(const std::vector<uint32_t>& lengths) {
        list.insert(list.end(), lengths.begin(), lengths.end());
        return *this;
    }
    KcsTrack& repeat(uint32_t length, uint32_t count) {
        list.insert(list.end(), count, length);
        return *this;
    }
    // A half cycle that ends the block, then silence: on tape the two make one long pulse.
    KcsTrack& silence(uint32_t samples) {
        pulse(one);
        gaps.push_back({list.size(), samples});
        return *this;
    }

    const std::vector<uint32_t>& pulses() const { return list; }
    uint32_t size() const { return static_cast<uint32_t>(list.size()); }

    // The recording, signed only, so that every pulse has exactly its length.
    WAV_Class toWav(uint32_t sampleRate) const {
        test_support::SignalBuilder builder(sampleRate);
        size_t done = 0;
        for (const Gap& gap : gaps) {
            builder.pulses(std::vector<uint32_t>(list.begin() + done, list.begin() + gap.afterPulse));
            builder.silence(gap.samples);
            done = gap.afterPulse;
        }
        builder.pulses(std::vector<uint32_t>(list.begin() + done, list.end()));
        return builder.toWavClass(test_support::Conditioning::Signed);
    }

private:
    struct Gap {
        size_t afterPulse;
        uint32_t samples;
    };
    uint32_t one;
    uint32_t zero;
    Framing framing;
    std::vector<uint32_t> list;
    std::vector<Gap> gaps;
};

// The ripper with the shared position under the test's control.
class TestRipper : public Rippers::MSX4B_Ripper {
public:
    TestRipper(WAV_Class& wav, const Framing& f = {}, bool noPilot = false)
        : MSX4B_Ripper(wav, f.zeroPulses, f.onePulses, f.leadingValue, f.trailingValue, f.leadingBits,
                       f.trailingBits, f.msbFirst, noPilot) {}
    static void moveTo(uint64_t k) { pulseIndex = k; }
    static uint64_t position() { return pulseIndex; }
    uint64_t sampleOf(uint64_t k) const { return pulseStarts[k]; }
};

} // namespace msx_test
