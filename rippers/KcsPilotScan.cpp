#include "rippers/KcsPilotScan.h"

#include <utility>

#include "rippers/PulseRunBounds.h"
#include "wav/WAV_Class.h"

namespace Rippers {

KcsPilotScan::KcsPilotScan(const KcsBitMatcher& bits, uint32_t& baudRate, uint32_t sampleRate,
                           FrameCheck frameFollows)
    : bits(bits), baudRate(baudRate), sampleRate(sampleRate), frameFollows(std::move(frameFollows)) {}

bool KcsPilotScan::pilotPulseBeforeLeadingBit(uint64_t j) const {
    const uint8_t leading = bits.framing().leadingValue;
    uint64_t sum = 0;
    return bits.bitExists(j, leading) && bits.bitExists(j + 1, leading) &&
           !bits.bitPulsesFit(j, leading, sum) && bits.bitPulsesFit(j + 1, leading, sum);
}

bool KcsPilotScan::endsAt(uint64_t j, uint32_t startPulses) const {
    // The last pilot pulse and the first pulse of a ZERO start bit sum to three ONE pulses, exactly
    // the edge of the ZERO bit's sum tolerance: on a clean recording they pass for a start bit about
    // half the time, and the frames would then be read one pulse off. Such a pulse stays pilot when
    // the bit at j fits only by its sum while the bit one pulse on fits pulse by pulse.
    if (!WAV_Class::BlockRipper::isPredictive())
        return !pilotPulseBeforeLeadingBit(j);
    // With prediction the tone ends only where a whole frame and the next start bit follow, so that a
    // damaged pilot pulse does not cut it short. A frame read one pulse off can fit by chance, so the
    // pulse above stays pilot also when a frame fits one pulse on.
    if (!frameFollows(j + startPulses))
        return false;
    return !(pilotPulseBeforeLeadingBit(j) && frameFollows(j + 1 + startPulses));
}

uint32_t KcsPilotScan::detect(uint64_t k) {
    if (!bits.exists(k) || (k >= noPilotFrom && k < noPilotTo))
        return 0;
    const uint8_t leading = bits.framing().leadingValue;
    const uint32_t startPulses = bits.pulsesPerBit(leading);
    float count = 1.0f;
    float sum = static_cast<float>(bits.lengthOf(k));
    float average = 0.0f;
    uint64_t j = k + 1;
    for (; bits.exists(j); ++j) {
        average = sum / count;
        // A ONE pulse lasts a quarter of a baud period.
        baudRate = static_cast<uint32_t>(static_cast<float>(sampleRate) * 0.25f / average);
        if (bits.lengthOf(j) > kMaxPilotPulseSamples)
            break;
        if (count > kMinPulsesBeforeLeadingBit && bits.matchBit(j, leading) != 0 && endsAt(j, startPulses))
            break;
        count += 1.0f;
        sum += static_cast<float>(bits.lengthOf(j));
    }
    if (average == 0.0f || count < kMinPilotPulses || bits.matchBit(j, leading) == 0) {
        if (j - k >= kLongScanPulses)
            proveAbsent(k, j);
        return 0;
    }
    return static_cast<uint32_t>(count);
}

} // namespace Rippers
