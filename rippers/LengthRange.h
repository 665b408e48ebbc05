#pragma once

#include <cstdint>

namespace Rippers {

// The whole pulse lengths (or sums of lengths) that pass a tolerance test done in single precision,
// such as |length - expected| <= bound. Such a test holds on one run of whole numbers around the
// expected value, so it can be found once per expected value and then asked as two comparisons, with
// the same answer as the arithmetic for every length.
struct LengthRange {
    uint64_t low = 1;
    uint64_t high = 0; // empty while low > high

    bool contains(uint64_t x) const { return x >= low && x <= high; }

    // The run of x where `passes(x)` holds, given that it holds on one run of integers that contains
    // `centre` or one of its neighbours (or on none) and that `reach` is more than its distance from
    // the centre at which it can still hold.
    template <class Test> static LengthRange around(uint64_t centre, uint64_t reach, const Test& passes) {
        LengthRange range;
        uint64_t inside = centre;
        if (!passes(inside)) {
            if (centre > 0 && passes(centre - 1))
                inside = centre - 1;
            else if (passes(centre + 1))
                inside = centre + 1;
            else
                return range;
        }
        // The first passing value at or below `inside`, and the last at or above it.
        uint64_t failing = inside > reach ? inside - reach : 0;
        if (passes(failing)) {
            range.low = failing;
        } else {
            uint64_t passing = inside;
            while (passing - failing > 1) {
                const uint64_t middle = failing + (passing - failing) / 2;
                (passes(middle) ? passing : failing) = middle;
            }
            range.low = passing;
        }
        uint64_t passing = inside;
        failing = inside + reach;
        while (failing - passing > 1) {
            const uint64_t middle = passing + (failing - passing) / 2;
            (passes(middle) ? passing : failing) = middle;
        }
        range.high = passing;
        return range;
    }
};

} // namespace Rippers
