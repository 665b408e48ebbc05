#include "decode/BurstCentring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {

// A sample takes part in the centre when its short-time power on both sides exceeds the noise by half the
// power of the amplitude.
constexpr double kActiveShare = 0.5;
// The power that tells activity is taken around a moving mean over 4 times the usual window, which a lone
// pulse moves less off the zero line beside it.
constexpr uint64_t kActivityMeanWindows = 4;
// A level of the swing this close to the known centre, in shares of the swing, is the zero line.
constexpr double kKnownCentreShare = 0.25;
// The centred signal of a burst is worked out, and handed out by next(), in windows of this many samples;
// the start of a burst waits for its first centre for at most 16 of them.
constexpr uint64_t kOutputWindowSamples = uint64_t{1} << 16;
constexpr size_t kLongestWait = 16 * kOutputWindowSamples;

// The active samples of a window, by value, in two Fenwick trees (counts and sums) over bins of 1/16 of a
// sample unit, so that the window can move by a sample and be split at its mean in a few steps. Values
// come in fine steps (FineStretch::kFineSteps a unit), and the sums are kept in them exactly.
class ValueCounts {
public:
    ValueCounts() : counts(kBins + 1, 0), sums(kBins + 1, 0) {}

    void add(int32_t fine, int sign) {
        total += sign;
        valueSum += sign * fine;
        for (unsigned k = binOf(fine) + 1u; k <= kBins; k += k & (0u - k)) {
            counts[k] += sign;
            sums[k] += sign * fine;
        }
    }
    uint64_t count() const { return static_cast<uint64_t>(total); }

    // The mean of the samples at or below the window's mean and of those above it: the low and the high
    // level of a square wave whatever its duty cycle. None when the two are not a swing of at least
    // `amplitude` apart, as when every active sample is at one level (a lone pulse or a held level).
    std::optional<std::pair<double, double>> levels(double amplitude) const {
        const double mean = static_cast<double>(valueSum) / (kFine * static_cast<double>(total));
        int64_t lowCount = 0;
        int64_t lowSum = 0;
        // Samples in the bins up to the one of the mean.
        const int last = std::clamp(static_cast<int>(std::floor(mean * kBinsPerUnit)) + kZeroBin, -1,
                                    static_cast<int>(kBins) - 1);
        for (unsigned k = static_cast<unsigned>(last + 1); k > 0; k -= k & (0u - k)) {
            lowCount += counts[k];
            lowSum += sums[k];
        }
        const int64_t highCount = total - lowCount;
        if (lowCount == 0 || highCount == 0)
            return std::nullopt;
        const double low = static_cast<double>(lowSum) / (kFine * static_cast<double>(lowCount));
        const double high = static_cast<double>(valueSum - lowSum) / (kFine * static_cast<double>(highCount));
        if (high - low < amplitude)
            return std::nullopt;
        return std::make_pair(low, high);
    }

private:
    static constexpr double kFine = FineStretch::kFineSteps;
    static constexpr int kBinsPerUnit = 16;
    static constexpr int kZeroBin = 128 * kBinsPerUnit;
    static constexpr unsigned kBins = 256 * kBinsPerUnit;
    // A bin is 16 fine steps: the shift rounds down, below zero too.
    static_assert(FineStretch::kFineSteps / kBinsPerUnit == 16);
    static unsigned binOf(int32_t fine) {
        return static_cast<unsigned>(std::clamp<int32_t>((fine >> 4) + kZeroBin, 0, kBins - 1));
    }

    std::vector<int64_t> counts;
    std::vector<int64_t> sums;
    int64_t total = 0;
    int64_t valueSum = 0;
};

} // namespace

BurstCentring::BurstCentring(const BurstSurvey& survey, const BurstSurvey::Burst& burst)
    : survey(survey), burst(burst), computed(burst.begin),
      lastCentre(std::numeric_limits<double>::quiet_NaN()) {}

uint64_t BurstCentring::marginSamples() const {
    const uint64_t h = survey.halfWindowSamples();
    return h + std::max<uint64_t>(1, h / 2) + kActivityMeanWindows * h;
}

void BurstCentring::levelsOf(const FineStretch& values, uint64_t from, uint64_t to, std::vector<double>& lows,
                             std::vector<double>& highs) const {
    const uint64_t sampleCount = survey.sampleCount();
    const uint64_t h = survey.halfWindowSamples();
    const uint64_t side = std::max<uint64_t>(1, h / 2);
    const uint32_t blockSamples = survey.blockSamples();
    const std::vector<double>& amplitude = survey.blockAmplitudes();
    // The activity is needed on [as, ae), the signal x1 on [xs, xe) for its power.
    const uint64_t as = from > h ? from - h : 0;
    const uint64_t ae = std::min(sampleCount, to + h);
    const uint64_t xs = as > side ? as - side : 0;
    const uint64_t xe = std::min(sampleCount, ae + side);
    const std::vector<double> mean = values.movingMean(xs, xe, kActivityMeanWindows * h);
    std::vector<double> energy(xe - xs + 1, 0.0);
    for (uint64_t i = xs; i < xe; ++i) {
        const double x1 = values.sampleValue(i) - mean[i - xs];
        energy[i - xs + 1] = energy[i - xs] + x1 * x1;
    }

    // A sample is active when the power on both sides of it exceeds the noise by half the power of the
    // amplitude: a sample at the zero line beside a pulse has the pulse on one side only.
    const double noisePower = survey.noiseSigma() * survey.noiseSigma();
    std::vector<uint8_t> active(ae - as);
    for (uint64_t i = as; i < ae; ++i) {
        const uint64_t left = i + 1 - std::min(side, i + 1 - xs);
        const uint64_t right = std::min(xe, i + side);
        const double before = (energy[i + 1 - xs] - energy[left - xs]) / static_cast<double>(i + 1 - left);
        const double after = (energy[right - xs] - energy[i - xs]) / static_cast<double>(right - i);
        const double a = amplitude[i / blockSamples];
        active[i - as] = std::min(before, after) > noisePower + kActiveShare * a * a;
    }

    // A centre needs an eighth of the window active: a few samples that noise lifted over the test would
    // give a centre as far off as they are.
    const uint64_t minimumActive = std::max<uint64_t>(1, (2 * h + 1) / 8);
    lows.assign(to - from, std::numeric_limits<double>::quiet_NaN());
    highs.assign(to - from, std::numeric_limits<double>::quiet_NaN());
    ValueCounts window;
    for (uint64_t k = as; k < std::min(ae, from + h + 1); ++k)
        if (active[k - as])
            window.add(values.fineValue(k), 1);
    for (uint64_t i = from; i < to; ++i) {
        if (window.count() >= minimumActive) {
            if (const auto found = window.levels(amplitude[i / blockSamples])) {
                lows[i - from] = found->first;
                highs[i - from] = found->second;
            }
        }
        if (i + h + 1 < ae && active[i + h + 1 - as])
            window.add(values.fineValue(i + h + 1), 1);
        if (i >= as + h && active[i - h - as])
            window.add(values.fineValue(i - h), -1);
    }
}

double BurstCentring::centreOf(double low, double high) const {
    if (std::isnan(low))
        return low;
    // A window that holds one level of a pulse and the zero line beside it (a lone pulse, or the edge of
    // a burst) shows a swing whose one end is the centre already known: that centre holds.
    const double near = kKnownCentreShare * (high - low);
    if (!std::isnan(lastCentre) &&
        (std::fabs(low - lastCentre) < near || std::fabs(high - lastCentre) < near))
        return std::numeric_limits<double>::quiet_NaN();
    return (low + high) / 2.0;
}

std::span<const float> BurstCentring::next() {
    out.clear();
    std::vector<double> lows;
    std::vector<double> highs;
    while (out.empty() && computed < burst.end) {
        const uint64_t from = computed;
        const uint64_t to = std::min(burst.end, from + kOutputWindowSamples);
        const uint64_t margin = marginSamples();
        const FineStretch values = survey.read(from > margin ? from - margin : 0, to + margin);
        levelsOf(values, from, to, lows, highs);
        computed = to;
        uint64_t i = from;
        if (std::isnan(lastCentre)) {
            // The start of the burst takes the first centre that becomes known.
            while (i < to && std::isnan(lows[i - from]))
                ++i;
            for (uint64_t k = from; k < i; ++k)
                waitingValues.push_back(static_cast<float>(values.sampleValue(k)));
            if (i == to) {
                if (computed < burst.end && waitingValues.size() < kLongestWait)
                    continue;
                // No centre in the burst, or none for a long while: the mean of the whole recording stands
                // in for what waited.
                for (float v : waitingValues)
                    out.push_back(static_cast<float>(v - survey.overallMean()));
                waitingValues.clear();
                continue;
            }
            lastCentre = centreOf(lows[i - from], highs[i - from]);
            for (float v : waitingValues)
                out.push_back(static_cast<float>(v - lastCentre));
            waitingValues.clear();
        }
        for (; i < to; ++i) {
            const double centre = centreOf(lows[i - from], highs[i - from]);
            if (!std::isnan(centre))
                lastCentre = centre;
            out.push_back(static_cast<float>(values.sampleValue(i) - lastCentre));
        }
    }
    return out;
}
