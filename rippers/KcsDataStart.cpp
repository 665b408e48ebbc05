#include "rippers/KcsDataStart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rippers/B13_PulseSequence_Ripper.h"
#include "wav/WAV_Class.h"

namespace Rippers {

namespace {

// Data pulses are at most this long; a longer one is the silence, which a block does not span.
constexpr uint32_t kMaxDataPulseSamples = WAV_Class::BlockRipper::kMaxDataPulseSamples;
// The rate is measured on this many pulses from where a block may start (tuned).
constexpr uint64_t kRateWindowPulses = 1024;
// ZERO pulses are twice as long as ONE pulses; pulses that keep a smaller or greater ratio are no KCS
// (tuned, as the other shares here).
constexpr float kMinZeroToOne = 1.5f;
constexpr float kMaxZeroToOne = 2.5f;
// The split between the short and the long pulses is refined at most this many times.
constexpr int kSplitPasses = 16;
// A pilot is taken when this share of its pulses lies within this part of their average: the pulses
// of ZERO and ONE bits, half or twice as long as each other, lie a third away from theirs.
constexpr float kToneShare = 0.75f;
constexpr float kToneTolerance = 0.25f;
// A pilot-like pulse lies within this share of a ONE pulse.
constexpr float kPilotLikeTolerance = 0.5f;
// A block without a pilot tone starts this many pulses after its pilot-like pulses at most. The pulse
// sequence ripper takes no more pulses at a time, so no start is passed over.
constexpr uint64_t kDataSearchPulses = B13_PulseSequence_Ripper::kMaxPulses;
// The pilot-like pulses before the data are counted no further than a #4B block's pilot count holds.
constexpr uint64_t kMaxPilotPulses = std::numeric_limits<uint16_t>::max();

} // namespace

KcsDataStart::KcsDataStart(const KcsBitMatcher& bits, uint32_t& baudRate, uint32_t sampleRate)
    : bits(bits), baudRate(baudRate), sampleRate(sampleRate) {}

bool KcsDataStart::measureRate(uint64_t k) {
    // The lengths of the pulses up to the silence, as counts per length.
    uint32_t counts[kMaxDataPulseSamples + 1] = {};
    uint32_t shortest = kMaxDataPulseSamples;
    uint32_t longest = 0;
    for (uint64_t next = k;
         next < k + kRateWindowPulses && bits.exists(next) && bits.lengthOf(next) <= kMaxDataPulseSamples;
         ++next) {
        ++counts[bits.lengthOf(next)];
        shortest = std::min(shortest, bits.lengthOf(next));
        longest = std::max(longest, bits.lengthOf(next));
    }
    if (static_cast<float>(longest) < kMinZeroToOne * static_cast<float>(shortest))
        return false;
    // Two kinds of pulses, split where the means of the two kinds meet.
    float split = 0.5f * static_cast<float>(shortest + longest);
    float shortSum = 0.0f, longSum = 0.0f, shortCount = 0.0f, longCount = 0.0f;
    for (int pass = 0; pass < kSplitPasses; ++pass) {
        shortSum = longSum = shortCount = longCount = 0.0f;
        for (uint32_t length = shortest; length <= longest; ++length) {
            const float n = static_cast<float>(counts[length]);
            if (static_cast<float>(length) < split) {
                shortSum += n * static_cast<float>(length);
                shortCount += n;
            } else {
                longSum += n * static_cast<float>(length);
                longCount += n;
            }
        }
        if (shortCount == 0.0f || longCount == 0.0f)
            return false;
        const float next = 0.5f * (shortSum / shortCount + longSum / longCount);
        if (next == split)
            break;
        split = next;
    }
    const float ratio = (longSum / longCount) / (shortSum / shortCount);
    if (ratio < kMinZeroToOne || ratio > kMaxZeroToOne)
        return false;
    // A ZERO pulse counts as two ONE pulses; a ONE pulse lasts a quarter of a baud period.
    const float one = (shortSum + 0.5f * longSum) / (shortCount + longCount);
    baudRate = static_cast<uint32_t>(static_cast<float>(sampleRate) * 0.25f / one);
    return baudRate != 0;
}

bool KcsDataStart::isTone(uint64_t first, uint32_t count) const {
    float sum = 0.0f;
    for (uint64_t k = first; k < first + count; ++k)
        sum += static_cast<float>(bits.lengthOf(k));
    const float average = sum / static_cast<float>(count);
    uint32_t near = 0;
    for (uint64_t k = first; k < first + count; ++k)
        if (std::fabs(static_cast<float>(bits.lengthOf(k)) - average) <= kToneTolerance * average)
            ++near;
    return static_cast<float>(near) >= kToneShare * static_cast<float>(count);
}

bool KcsDataStart::pilotLikePulse(uint64_t k) const {
    const float one = bits.onePulseSamples();
    return bits.exists(k) &&
           std::fabs(static_cast<float>(bits.lengthOf(k)) - one) <= kPilotLikeTolerance * one;
}

uint64_t KcsDataStart::cleanFrameEnd(uint64_t k, uint8_t& value, bool& cut) const {
    const KcsFraming& kcs = bits.framing();
    value = 0;
    cut = false;
    for (uint32_t i = 0; i < kcs.leadingBits; ++i) {
        if (!bits.bitFitsPulses(k, kcs.leadingValue))
            return 0;
        k += bits.pulsesPerBit(kcs.leadingValue);
    }
    for (uint32_t dataBit = 0; dataBit < 8; ++dataBit) {
        const bool zero = bits.bitFitsPulses(k, 0);
        const bool one = bits.bitFitsPulses(k, 1);
        uint8_t bit = one ? 1 : 0;
        uint32_t pulses = bits.pulsesPerBit(bit);
        if (zero == one) {
            // Only the last data bit may be cut short, and then it ends the frame.
            uint32_t zeroPulsesThere = 0, onePulsesThere = 0;
            const bool zeroCut = bits.bitCutShort(k, 0, zeroPulsesThere) && zeroPulsesThere > 0;
            const bool oneCut = bits.bitCutShort(k, 1, onePulsesThere) && onePulsesThere > 0;
            if (dataBit != 7 || zero || zeroCut == oneCut)
                return 0;
            bit = oneCut ? 1 : 0;
            pulses = oneCut ? onePulsesThere : zeroPulsesThere;
            cut = true;
        }
        if (bit)
            value |= static_cast<uint8_t>(kcs.msbFirst ? 0x80 >> dataBit : 1 << dataBit);
        k += pulses;
        if (cut)
            return k;
    }
    for (uint32_t j = 0; j < kcs.trailingBits; ++j) {
        if (!bits.bitFitsPulses(k, kcs.trailingValue)) {
            uint32_t present = 0;
            if (!bits.bitCutShort(k, kcs.trailingValue, present))
                return 0;
            cut = true;
            return k + present;
        }
        k += bits.pulsesPerBit(kcs.trailingValue);
    }
    return bits.skipIdleBits(k);
}

bool KcsDataStart::framesDecodeFrom(uint64_t k) const {
    uint64_t frame = k;
    for (uint32_t frames = 1;; ++frames) {
        uint8_t value = 0;
        bool cut = false;
        const uint64_t next = cleanFrameEnd(frame, value, cut);
        if (next == 0)
            return false;
        if (frames >= kFramesWithoutPilot)
            return true;
        if (cut || !bits.exists(next))
            return false;
        frame = next;
    }
}

uint64_t KcsDataStart::alignOnLeader(uint64_t k) const {
    // Whether leader frames followed by a sync frame start at `frame`.
    const auto leaderAt = [this](uint64_t frame) {
        uint8_t value = 0;
        bool cut = false;
        uint32_t leaderFrames = 0;
        for (uint64_t next = cleanFrameEnd(frame, value, cut); next != 0 && value == kLeaderByte && !cut;
             next = cleanFrameEnd(frame, value, cut)) {
            ++leaderFrames;
            frame = next;
        }
        return leaderFrames > 0 && cleanFrameEnd(frame, value, cut) != 0 && value == kSyncByte;
    };
    uint64_t candidate = k;
    for (uint32_t bit = 0; bit < 8u + bits.framing().trailingBits; ++bit) {
        if (leaderAt(candidate))
            return candidate;
        const bool zero = bits.bitFitsPulses(candidate, 0);
        const bool one = bits.bitFitsPulses(candidate, 1);
        if (zero == one)
            break;
        candidate += bits.pulsesPerBit(one ? 1 : 0);
    }
    return k;
}

bool KcsDataStart::find(uint64_t k, Start& start) {
    const uint32_t rateBefore = baudRate;
    if (!measureRate(k)) {
        baudRate = rateBefore;
        return false;
    }
    uint64_t pilotEnd = k;
    while (pilotEnd - k < kMaxPilotPulses && pilotLikePulse(pilotEnd))
        ++pilotEnd;
    for (uint64_t frameStart = k; frameStart < pilotEnd + kDataSearchPulses && bits.exists(frameStart);
         ++frameStart) {
        // A block does not span a silence.
        if (bits.lengthOf(frameStart) > kMaxDataPulseSamples)
            break;
        if (!framesDecodeFrom(frameStart))
            continue;
        start.baudRate = baudRate;
        start.data = bits.framing().leadingBits == 0 ? alignOnLeader(frameStart) : frameStart;
        start.pilot = start.data;
        while (start.pilot > k && pilotLikePulse(start.pilot - 1))
            --start.pilot;
        return true;
    }
    baudRate = rateBefore;
    return false;
}

} // namespace Rippers
