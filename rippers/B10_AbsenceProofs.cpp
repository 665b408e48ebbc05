// The proofs that no standard speed block starts inside a long run of pulses that one scan found
// none in.
#include "rippers/B10_Standard_Ripper.h"
#include "rippers/PulseRunBounds.h"

namespace Rippers {

void B10_Standard_Ripper::provePilotAbsent(uint64_t k, uint64_t stop) {
    // A pilot is at least 100 pulses whose mean lies within the speed window of the pilot length. When no
    // stretch of 100 pulses or more of this run has such a mean, a scan from a later start finds no
    // pilot as long as it stops within the run: at the end of the list, at the short pulse that stopped
    // this scan (the same for every start), or where this scan drifted, if the last three pulses there
    // drift from any mean of the run.
    const float pilot = expectedLength(kPilotTStates);
    const PulseRunBounds run = PulseRunBounds::of(pulseLengths, k + 1, stop, kMinPilotPulses);
    constexpr double margin = 1e-4;
    const double window = static_cast<double>(tolerance.speedShare);
    const bool tooShort = run.highestMean < (1.0 - window) * pilot * (1.0 - margin);
    const bool tooLong = run.lowestMean > (1.0 + window) * pilot * (1.0 + margin);
    if (!tooShort && !tooLong)
        return;
    uint64_t to = stop;
    if (stop < pulseLengths.size() &&
        static_cast<float>(pulseLengths[stop]) > StandardTolerance::kSyncPulseShare * pilot) {
        const double lastThree =
            static_cast<double>(pulseLengths[stop - 2]) + pulseLengths[stop - 1] + pulseLengths[stop];
        const bool drifts =
            lastThree > 3.5 * run.longest * (1.0 + margin) || lastThree < 2.5 * run.shortest * (1.0 - margin);
        if (!drifts)
            return;
    }
    // A start closer to the stop than that does not test it.
    if (stop < pulseLengths.size())
        to = stop - 4;
    noPilotFrom = k + 1;
    noPilotTo = to;
}

void B10_Standard_Ripper::proveToneToTheEnd(uint64_t k) {
    // A scan ends only at a short pulse or where the last three pulses drift from its mean; with no
    // short pulse and three pulses that keep to any mean of the run, every scan from a later start
    // runs up to the end of the list too, and no block follows it.
    const float pilot = expectedLength(kPilotTStates);
    const uint64_t end = pulseLengths.size();
    const PulseRunBounds run = PulseRunBounds::of(pulseLengths, k + 1, end, 1);
    constexpr double margin = 1e-4;
    if (static_cast<double>(run.shortest) <= 0.55 * pilot * (1.0 + margin))
        return;
    for (uint64_t j = k + 3; j < end; ++j) {
        const double lastThree =
            static_cast<double>(pulseLengths[j - 2]) + pulseLengths[j - 1] + pulseLengths[j];
        if (lastThree > 3.5 * run.shortest * (1.0 - margin) || lastThree < 2.5 * run.longest * (1.0 + margin))
            return;
    }
    noBlockFrom = k + 1;
    noBlockTo = end;
}

} // namespace Rippers
