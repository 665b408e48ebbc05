#include "rippers/PulseRunBounds.h"

#include <algorithm>
#include <cmath>

namespace Rippers {

PulseRunBounds PulseRunBounds::of(std::span<const uint32_t> lengths, uint64_t first, uint64_t end,
                                  uint32_t minimumStretch) {
    PulseRunBounds run;
    run.first = first;
    run.end = end;
    if (first >= end)
        return run;
    run.shortest = run.longest = lengths[first];
    for (uint64_t k = first; k < end; ++k) {
        run.shortest = std::min(run.shortest, lengths[k]);
        run.longest = std::max(run.longest, lengths[k]);
        run.totalSamples += lengths[k];
    }
    run.lowestMean = run.shortest;
    run.highestMean = run.longest;
    const uint64_t w = std::max<uint32_t>(minimumStretch, 1);
    if (w == 1 || end - first < w)
        return run;
    // A stretch of at least w pulses is whole windows of w pulses and fewer than w more, so its mean
    // lies between the extreme window means and, at the worst, w - 1 extreme pulses mixed in.
    uint64_t window = 0;
    for (uint64_t k = first; k < first + w; ++k)
        window += lengths[k];
    uint64_t lowest = window, highest = window;
    for (uint64_t k = first + w; k < end; ++k) {
        window += lengths[k];
        window -= lengths[k - w];
        lowest = std::min(lowest, window);
        highest = std::max(highest, window);
    }
    const double stretch = static_cast<double>(2 * w - 1);
    run.lowestMean = (static_cast<double>(lowest) + static_cast<double>(w - 1) * run.shortest) / stretch;
    run.highestMean = (static_cast<double>(highest) + static_cast<double>(w - 1) * run.longest) / stretch;
    return run;
}

double floatRoundingBound(double value) {
    if (value <= 16777216.0)
        return 0.0;
    return std::ldexp(1.0, std::ilogb(value) - 24);
}

} // namespace Rippers
