#pragma once

#include <cstdint>
#include <span>

#include "rippers/BitTolerance.h"
#include "rippers/LengthRange.h"
#include "tzx/KcsFraming.h"

namespace Rippers {

// Whether the pulses at a position of the pulse list form a bit of a KCS framing at the baud rate
// the ripper measured: bit by bit, as runs of bits (idle line, a pilot tone ahead) and with the last
// pulses cut short by the silence. It reads the ripper's pulse list and rate, which it does not own.
class KcsBitMatcher {
public:
    KcsBitMatcher(const std::span<const uint32_t>& pulseLengths, const uint32_t& baudRate,
                  uint32_t sampleRate, const KcsFraming& framing);

    const KcsFraming& framing() const { return kcs; }
    uint32_t pulsesPerBit(uint8_t value) const { return kcs.pulsesOf(value); }
    // Expected length in samples of a ONE pulse at the measured rate, and of a pulse of a `value` bit
    // (a ZERO pulse is twice a ONE pulse).
    float onePulseSamples() const;
    float bitPulseSamples(uint8_t value) const;
    BitTolerance tolerance(uint8_t value) const {
        return BitTolerance(bitPulseSamples(value), value, pulsesPerBit(value));
    }

    // The number of pulses of a `value` bit when the pulses at k form one (pulse by pulse or by their
    // sum), else 0.
    uint32_t matchBit(uint64_t k, uint8_t value) const;
    // Whether the pulses of a `value` bit at k exist (and a rate has been measured).
    bool bitExists(uint64_t k, uint8_t value) const;
    // The pulse test of matchBit: every pulse of the bit at k near its expected length; `sum` gets
    // their total length. The pulses must exist.
    bool bitPulsesFit(uint64_t k, uint8_t value, uint64_t& sum) const;
    // Whether the pulses at k form a `value` bit pulse by pulse.
    bool bitFitsPulses(uint64_t k, uint8_t value) const;
    // Whether the silence (a pulse of more than 49 samples) or the end of the pulses comes before all
    // the pulses of a `value` bit at k, and the `present` pulses before it lie near their length. With
    // `cutAt`, the pulses from that one on count as cut off.
    bool bitCutShort(uint64_t k, uint8_t value, uint32_t& present, uint32_t cutAt = 16) const;
    // Whether a pilot tone starts at k: more than 100 pulses of ONE bits before a leading bit.
    bool pilotAhead(uint64_t k) const;
    // The position after the idle line at k: bits of the trailing value beyond the configured ones,
    // which fit pulse by pulse, up to the next leading bit (or the silence or the end of the pulses).
    // Only framings with leading and trailing bits of different values have idle line; a pilot tone
    // is left where it is.
    uint64_t skipIdleBits(uint64_t k) const;

    std::span<const uint32_t> lengths() const { return pulseLengths; }
    uint32_t lengthOf(uint64_t k) const { return pulseLengths[k]; }
    bool exists(uint64_t k) const { return k < pulseLengths.size(); }

private:
    // The tests of matchBit at one rate as ranges of whole lengths, for each value.
    struct RateRanges {
        uint32_t rate = 0;
        BitTolerance::Ranges of[2];
    };
    // The ranges at the current rate; null until the rate has been asked for a few times in a row, so
    // that a pilot scan, which changes it at nearly every pulse at first, does not build them in vain.
    const RateRanges* rangesAtRate() const;
    uint32_t matchBitBuildingRanges(uint64_t k, uint8_t value, uint32_t pulses) const;

    const std::span<const uint32_t>& pulseLengths;
    const uint32_t& baudRate;
    uint32_t sampleRate;
    KcsFraming kcs;
    mutable RateRanges ranges;
    mutable uint32_t lastRateAsked = 0;
    mutable uint32_t timesAsked = 0;
};

inline uint32_t KcsBitMatcher::matchBit(uint64_t k, uint8_t value) const {
    const uint32_t n = pulsesPerBit(value);
    if (n == 0 || baudRate == 0 || !exists(k + n - 1))
        return 0;
    if (ranges.rate != baudRate)
        return matchBitBuildingRanges(k, value, n);
    // Most calls, within a block: the tests as ranges of the rate already built.
    const uint32_t* p = pulseLengths.data() + k;
    const BitTolerance::Ranges& range = ranges.of[value];
    bool fit = range.edge.contains(p[0]) && range.edge.contains(p[n - 1]);
    uint64_t sum = p[0] + (n > 1 ? uint64_t{p[n - 1]} : 0);
    for (uint32_t i = 1; i + 1 < n; ++i) {
        fit &= range.inner.contains(p[i]);
        sum += p[i];
    }
    return fit || range.sum.contains(sum) ? n : 0;
}

} // namespace Rippers
