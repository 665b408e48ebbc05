// The proof that no pure tone starts inside a long run of pulses that one scan found none in.
#include "rippers/B12_PureTone_Ripper.h"
#include "rippers/PulseRunBounds.h"

namespace Rippers {

void B12_PureTone_Ripper::proveToneAbsent(uint64_t k, uint64_t stop) {
    // A long scan that finds no tone ends at the end of the list or after four odd pairs in a row. A
    // scan from a later start is a tone only where it ends at a pulse of five times its mean, its mean
    // being that of at least 50 pulses. When no pulse up to the stop is that long for any such mean of
    // this run, and (short of the end) the four pairs before the stop are odd for any mean of the run
    // so that every later scan ends there at the latest, no start up to the stop gives a tone.
    const PulseRunBounds run = PulseRunBounds::of(pulseLengths, k + 1, stop, kMinTonePulses);
    constexpr double margin = 1e-4;
    const double endLimit = kEndPulseFactor * run.lowestMean * (1.0 - margin);
    for (uint64_t j = k + 2; j <= stop && !outOfRange(static_cast<uint32_t>(j)); ++j) {
        if (pulseLengths[j] >= endLimit)
            return;
    }
    uint64_t to = stop;
    if (!outOfRange(static_cast<uint32_t>(stop))) {
        for (uint64_t j = stop - kMaxOddPairs; j <= stop; ++j) {
            const double pair = static_cast<double>(pulseLengths[j - 1]) + pulseLengths[j];
            const bool odd = pair > (2.0 + kPairTolerance) * run.longest * (1.0 + margin) ||
                             pair < (2.0 - kPairTolerance) * run.shortest * (1.0 - margin);
            if (!odd)
                return;
        }
        to = stop - kMaxOddPairs;
    }
    noToneFrom = k + 1;
    noToneTo = to;
}

} // namespace Rippers
