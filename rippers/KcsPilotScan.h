#pragma once

#include <cstdint>
#include <functional>

#include "rippers/KcsBitMatcher.h"

namespace Rippers {

// The pilot tone of a KCS block: a run of short pulses ended by the first leading bit, on which the
// baud rate is measured. A scan that finds no pilot over a long run proves, where it can, that no
// start inside the run finds one either, so that a tone nobody takes is scanned once and not from
// every position.
class KcsPilotScan {
public:
    // Pulses longer than this end a pilot tone (or follow it as a stray pulse).
    static constexpr uint32_t kMaxPilotPulseSamples = 50;
    // The leading bit is only looked for after this many pilot pulses; a pilot has at least
    // kMinPilotPulses. Both fixed by the output, and counted in single precision as the scan counts.
    static constexpr float kMinPulsesBeforeLeadingBit = 20.0f;
    static constexpr float kMinPilotPulses = 500.0f;

    // Whether a whole MSX frame and the next start bit follow from a pulse: the frame prediction.
    using FrameCheck = std::function<bool(uint64_t first)>;

    // Scans the pulses `bits` reads, measuring the rate into `baudRate` (which `bits` reads too).
    KcsPilotScan(const KcsBitMatcher& bits, uint32_t& baudRate, uint32_t sampleRate, FrameCheck frameFollows);

    // The number of pilot pulses from pulse k on, 0 when no usable pilot tone starts there.
    uint32_t detect(uint64_t k);

private:
    // Whether pulse j, at which a leading bit seems to start, is rather the last pilot pulse: the bit
    // at j fits only by its sum while the bit one pulse on fits pulse by pulse.
    bool pilotPulseBeforeLeadingBit(uint64_t j) const;
    // Whether the pilot tone ends at pulse j, where a leading bit of `startPulses` pulses fits.
    bool endsAt(uint64_t j, uint32_t startPulses) const;

    // After detect(k) scanned up to `stop` (a pulse of more than 50 samples or the end of the list)
    // and found no pilot: proves, where it can, that no start up to `stop` can give one either, and
    // keeps that run.
    void proveAbsent(uint64_t k, uint64_t stop);
    // Whether the pulses at j could form a `value` bit for some expected pulse length from `low` to
    // `high` samples: false only where matchBit is 0 at every rate that gives such a length.
    bool bitPossible(uint64_t j, uint8_t value, double low, double high) const;

    const KcsBitMatcher& bits;
    uint32_t& baudRate;
    uint32_t sampleRate;
    FrameCheck frameFollows;
    // A run of starts at which detect is proven to find nothing: pulses noPilotFrom to noPilotTo - 1.
    uint64_t noPilotFrom = 0;
    uint64_t noPilotTo = 0;
};

} // namespace Rippers
