#include "rippers/KcsBitMatcher.h"

#include <algorithm>

#include "tzx/TapeClock.h"
#include "wav/WAV_Class.h"

namespace Rippers {

namespace {

// The ranges of matchBit's tests are built for a rate once it has been asked for this many times in a
// row. Tuned for speed: the ranges give the answers of the single-precision tests at any count.
constexpr uint32_t kRangesAfterAsks = 16;
// More ONE-shaped pulses than this where a frame should start are the next block's pilot tone (fixed
// by the output).
constexpr uint64_t kPilotAheadPulses = 100;
// A pulse longer than this is the silence.
constexpr uint32_t kMaxDataPulseSamples = WAV_Class::BlockRipper::kMaxDataPulseSamples;

} // namespace

KcsBitMatcher::KcsBitMatcher(const std::span<const uint32_t>& pulseLengths, const uint32_t& baudRate,
                             uint32_t sampleRate, const KcsFraming& framing)
    : pulseLengths(pulseLengths), baudRate(baudRate), sampleRate(sampleRate), kcs(framing) {}

float KcsBitMatcher::onePulseSamples() const {
    // A ONE pulse lasts a quarter of a baud period, in T-states first, as the block stores it.
    const float clock = static_cast<float>(TapeClock::tStatesPerSecond);
    const float oneTStates = clock / (4.0f * static_cast<float>(baudRate));
    return oneTStates * static_cast<float>(sampleRate) / clock;
}

float KcsBitMatcher::bitPulseSamples(uint8_t value) const {
    const float one = onePulseSamples();
    return value ? one : 2.0f * one;
}

bool KcsBitMatcher::bitExists(uint64_t k, uint8_t value) const {
    const uint32_t n = pulsesPerBit(value);
    // Without a measured rate there is no expected length to compare with.
    return n != 0 && baudRate != 0 && exists(k + n - 1);
}

bool KcsBitMatcher::bitPulsesFit(uint64_t k, uint8_t value, uint64_t& sum) const {
    const uint32_t n = pulsesPerBit(value);
    sum = 0;
    if (const RateRanges* rate = rangesAtRate()) {
        const BitTolerance::Ranges& range = rate->of[value];
        bool fit = true;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t length = lengthOf(k + i);
            sum += length;
            const bool edge = i == 0 || i == n - 1;
            fit &= (edge ? range.edge : range.inner).contains(length);
        }
        return fit;
    }
    const BitTolerance bit = tolerance(value);
    bool fit = true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t length = lengthOf(k + i);
        sum += length;
        if (!bit.pulseFits(length, i))
            fit = false;
    }
    return fit;
}

const KcsBitMatcher::RateRanges* KcsBitMatcher::rangesAtRate() const {
    if (ranges.rate == baudRate && baudRate != 0)
        return &ranges;
    if (baudRate != lastRateAsked) {
        lastRateAsked = baudRate;
        timesAsked = 0;
    }
    if (baudRate == 0 || ++timesAsked < kRangesAfterAsks)
        return nullptr;
    ranges.rate = baudRate;
    for (uint8_t value = 0; value <= 1; ++value)
        ranges.of[value] = tolerance(value).ranges();
    return &ranges;
}

uint32_t KcsBitMatcher::matchBitBuildingRanges(uint64_t k, uint8_t value, uint32_t pulses) const {
    uint64_t sum = 0;
    if (bitPulsesFit(k, value, sum))
        return pulses;
    if (const RateRanges* rate = rangesAtRate())
        return rate->of[value].sum.contains(sum) ? pulses : 0;
    return tolerance(value).sumFits(sum) ? pulses : 0;
}

bool KcsBitMatcher::bitFitsPulses(uint64_t k, uint8_t value) const {
    uint64_t sum = 0;
    return bitExists(k, value) && bitPulsesFit(k, value, sum);
}

bool KcsBitMatcher::bitCutShort(uint64_t k, uint8_t value, uint32_t& present, uint32_t cutAt) const {
    const uint32_t n = std::min(pulsesPerBit(value), cutAt);
    present = 0;
    if (n == 0 || baudRate == 0)
        return false;
    while (present < n && exists(k + present) && lengthOf(k + present) <= kMaxDataPulseSamples)
        ++present;
    if (present == pulsesPerBit(value))
        return false;
    // The pulses before the cut: the first is an edge pulse, the others inner ones.
    const BitTolerance bit = tolerance(value);
    for (uint32_t i = 0; i < present; ++i) {
        if (!bit.pulseFits(lengthOf(k + i), i))
            return false;
    }
    return true;
}

bool KcsBitMatcher::pilotAhead(uint64_t k) const {
    uint64_t end = k;
    while (matchBit(end, 1) != 0 && matchBit(end, kcs.leadingValue) == 0)
        end += kcs.onePulses;
    return end - k > kPilotAheadPulses;
}

uint64_t KcsBitMatcher::skipIdleBits(uint64_t k) const {
    // Idle line continues the trailing bits. Without leading bits, or with leading bits of the
    // trailing value, it cannot be told from the next frame.
    if (kcs.trailingBits == 0 || kcs.leadingBits == 0 || kcs.leadingValue == kcs.trailingValue ||
        pilotAhead(k))
        return k;
    uint64_t end = k;
    while (bitFitsPulses(end, kcs.trailingValue))
        end += pulsesPerBit(kcs.trailingValue);
    // Idle line up to the end of the pulses is idle line to there (the silence ends the block anyway).
    uint32_t present = 0;
    if (bitCutShort(end, kcs.trailingValue, present) && !exists(end + present))
        end += present;
    return end;
}

} // namespace Rippers
