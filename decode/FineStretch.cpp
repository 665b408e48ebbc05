#include "decode/FineStretch.h"

#include <algorithm>

std::vector<double> FineStretch::movingMean(uint64_t from, uint64_t to, uint64_t h) const {
    std::vector<double> mean(to - from);
    // The window [i-h, i+h] clipped to the recording: [lo, hi).
    uint64_t lo = from > h ? from - h : 0;
    uint64_t hi = std::min(recordingLength, from + h + 1);
    int64_t sum = 0;
    for (uint64_t k = lo; k < hi; ++k)
        sum += fineValue(k);
    for (uint64_t i = from; i < to; ++i) {
        mean[i - from] = static_cast<double>(sum) / (kFineSteps * static_cast<double>(hi - lo));
        // The window of the last sample asked for reaches the end of the stretch; there is no next one.
        if (i + 1 == to)
            break;
        if (i + h + 1 < recordingLength) {
            sum += fineValue(i + h + 1);
            ++hi;
        }
        if (i >= h) {
            sum -= fineValue(i - h);
            ++lo;
        }
    }
    return mean;
}
