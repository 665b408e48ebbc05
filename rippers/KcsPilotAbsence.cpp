// The proof that no KCS pilot tone starts inside a long run of pulses that one scan found none in.
#include <algorithm>
#include <cmath>

#include "rippers/KcsPilotScan.h"
#include "rippers/PulseRunBounds.h"

namespace Rippers {

bool KcsPilotScan::bitPossible(uint64_t j, uint8_t value, double low, double high) const {
    const uint32_t n = bits.pulsesPerBit(value);
    if (n == 0 || !bits.exists(j + n - 1))
        return false;
    // matchBit fits every pulse, the first within its edge share of the expected length, or the sum
    // within its share of n expected lengths; the margin covers the rounding of its single-precision
    // arithmetic many times over.
    constexpr double margin = 1e-4;
    const double edge = BitTolerance::edgeShare(value);
    const double sumShare = BitTolerance::kSumShare;
    const double first = bits.lengthOf(j);
    if (first >= low * (1.0 - edge) * (1.0 - margin) && first <= high * (1.0 + edge) * (1.0 + margin))
        return true;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += bits.lengthOf(j + i);
    return static_cast<double>(sum) >= n * low * (1.0 - sumShare) * (1.0 - margin) &&
           static_cast<double>(sum) <= n * high * (1.0 + sumShare) * (1.0 + margin);
}

void KcsPilotScan::proveAbsent(uint64_t k, uint64_t stop) {
    // A scan from any start s in k+1 .. stop-1 meets no pulse longer than 50 samples before `stop`, so
    // it ends there, or earlier where a leading bit fits and the pilot is taken to end. Its average is
    // that of pulses of this run, give or take the rounding of its single-precision sum (and a count
    // that stops growing at 2^24); so is the rate that matchBit uses.
    const PulseRunBounds run = PulseRunBounds::of(bits.lengths(), k + 1, stop, 1);
    const double rounding = floatRoundingBound(static_cast<double>(run.totalSamples));
    const double lowAverage = (run.shortest - rounding) * (1.0 - 1e-5);
    double highAverage = run.longest + rounding;
    if (stop - (k + 1) > (uint64_t{1} << 24))
        highAverage = std::max(highAverage, static_cast<double>(run.totalSamples) / 16777216.0 + rounding);
    highAverage *= 1.0 + 1e-5;
    if (lowAverage <= 0.0)
        return;
    // The rate is SamplesxSec / 4 over the average, truncated; a ONE pulse lasts SamplesxSec / 4 over
    // the rate, a ZERO pulse twice that. One rate more or less covers the rounding on the way.
    const uint8_t leading = bits.framing().leadingValue;
    const double quarterRate = static_cast<double>(sampleRate) * 0.25;
    const double highestRate = std::floor(quarterRate / lowAverage) + 1.0;
    const double lowestRate = std::max(1.0, std::floor(quarterRate / highAverage) - 1.0);
    const double factor = leading ? 1.0 : 2.0;
    const double shortestExpected = factor * quarterRate / highestRate;
    const double longestExpected = factor * quarterRate / lowestRate;
    for (uint64_t j = k + 1 + static_cast<uint64_t>(kMinPulsesBeforeLeadingBit); j < stop; ++j) {
        if (bitPossible(j, leading, shortestExpected, longestExpected))
            return;
    }
    // At `stop` the scan ends without a pilot at the end of the list, with fewer than 500 pulses, or
    // when no leading bit fits there.
    uint64_t from = k + 1;
    if (bits.exists(stop) && bitPossible(stop, leading, shortestExpected, longestExpected))
        from = std::max<uint64_t>(
            from, stop > kMinPilotPulses ? stop - static_cast<uint64_t>(kMinPilotPulses) + 1 : 0);
    noPilotFrom = from;
    noPilotTo = stop;
}

} // namespace Rippers
