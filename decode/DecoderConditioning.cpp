#include "decode/DecoderConditioning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {

// The moving means span 10 ms; the amplitude is measured in blocks of 10 ms.
constexpr double kWindowSeconds = 0.010;
// The amplitude of silent stretches is held from the signal within 3 s on either side.
constexpr int64_t kHoldBlocks = 300;
// The local amplitude is the largest of 5 blocks.
constexpr int64_t kLocalBlocks = 2;
// A block shows a signal of its own when its amplitude over 5 blocks reaches this share of the slow one
// (a signal 20 dB weaker than the strongest within 3 s still counts) and stands clear of what noise
// alone gives 5 blocks (their power estimate varies by about 0.03·σ²).
constexpr double kSignalShare = 0.05;
constexpr double kNoiseAmplitudeShare = 0.4;
// Floors: the amplitude never falls below 3 sample units, the slow one never below half the amplitude
// that 95 % of the blocks stay under.
constexpr double kAmplitudeFloor = 3.0;
constexpr double kGlobalShare = 0.5;
constexpr double kGlobalPercentile = 0.95;
// A sample takes part in the centre when its short-time power on both sides exceeds the noise by half the
// power of the amplitude.
constexpr double kActiveShare = 0.5;
// The power that tells activity is taken around a moving mean over 4 times the usual window, which a lone
// pulse moves less off the zero line beside it.
constexpr uint64_t kActivityMeanWindows = 4;
// A level of the swing this close to the known centre, in shares of the swing, is the zero line.
constexpr double kKnownCentreShare = 0.25;
// The centred signal of a piece is worked out in stretches of this many samples; the start of a piece
// waits for its first centre for at most 16 of them.
constexpr uint64_t kStretchSamples = uint64_t{1} << 16;
constexpr size_t kLongestWait = 16 * kStretchSamples;
// Pieces are cut in runs of at least 6 quiet blocks, which a silence of 100 ms gives (the local amplitude
// of the 2 blocks at either end still sees the signal next to them). A run of 30 blocks or more keeps 5
// blocks at either end and the stretch between them is not decoded.
constexpr uint64_t kCutBlocks = 6;
constexpr uint64_t kSkipBlocks = 30;
constexpr uint64_t kEdgeBlocks = 5;

// The noise is measured again in the fifth of the blocks with the least power.
constexpr double kQuietPercentile = 0.2;

// The deviation of white noise from the median of its differences, which is 0.6745·√2·σ; the median is
// read from a histogram of 1/64 sample units (the differences of 8-bit samples stay below 512).
class DifferenceHistogram {
public:
    DifferenceHistogram() : bins(kBins + 1, 0) {}
    void add(double difference) {
        ++bins[std::min<size_t>(kBins, static_cast<size_t>(std::fabs(difference) * kBinsPerUnit))];
        ++total;
    }
    double sigma() const {
        if (total == 0)
            return 0.0;
        const uint64_t half = (total + 1) / 2;
        uint64_t seen = 0;
        size_t b = 0;
        for (; b < kBins; ++b) {
            seen += bins[b];
            if (seen >= half)
                break;
        }
        return (static_cast<double>(b) + 0.5) / kBinsPerUnit / (0.6745 * std::sqrt(2.0));
    }

private:
    static constexpr double kBinsPerUnit = 64.0;
    static constexpr size_t kBins = 512 * 64;
    std::vector<uint64_t> bins;
    uint64_t total = 0;
};

// The largest value of `values` within `radius` entries of each entry, by a monotone queue.
std::vector<double> slidingMaximum(const std::vector<double>& values, int64_t radius) {
    const int64_t n = static_cast<int64_t>(values.size());
    std::vector<double> out(values.size());
    std::vector<int64_t> queue(values.size());
    size_t head = 0;
    size_t tail = 0;
    int64_t next = 0;
    for (int64_t i = 0; i < n; ++i) {
        for (; next < n && next <= i + radius; ++next) {
            while (tail > head &&
                   values[static_cast<size_t>(queue[tail - 1])] <= values[static_cast<size_t>(next)])
                --tail;
            queue[tail++] = next;
        }
        while (queue[head] < i - radius)
            ++head;
        out[static_cast<size_t>(i)] = values[static_cast<size_t>(queue[head])];
    }
    return out;
}

// The active samples of a window, by value, in two Fenwick trees (counts and sums) over the 256 sample
// bytes, so that the window can move by a sample and be split at its mean in a few steps.
class ValueCounts {
public:
    void add(uint8_t sample, int sign) {
        total += sign;
        valueSum += sign * (sample - 128);
        for (unsigned k = sample + 1u; k <= 256; k += k & (0u - k)) {
            counts[k] += sign;
            sums[k] += sign * (sample - 128);
        }
    }
    uint64_t count() const { return static_cast<uint64_t>(total); }

    // The mean of the samples at or below the window's mean and of those above it: the low and the high
    // level of a square wave whatever its duty cycle. None when the two are not a swing of at least
    // `amplitude` apart, as when every active sample is at one level (a lone pulse or a held level).
    std::optional<std::pair<double, double>> levels(double amplitude) const {
        const double mean = static_cast<double>(valueSum) / static_cast<double>(total);
        int64_t lowCount = 0;
        int64_t lowSum = 0;
        // Samples whose byte is at most 128 + floor(mean).
        const int last = std::clamp(static_cast<int>(std::floor(mean)) + 128, -1, 255);
        for (unsigned k = static_cast<unsigned>(last + 1); k > 0; k -= k & (0u - k)) {
            lowCount += counts[k];
            lowSum += sums[k];
        }
        const int64_t highCount = total - lowCount;
        if (lowCount == 0 || highCount == 0)
            return std::nullopt;
        const double low = static_cast<double>(lowSum) / static_cast<double>(lowCount);
        const double high = static_cast<double>(valueSum - lowSum) / static_cast<double>(highCount);
        if (high - low < amplitude)
            return std::nullopt;
        return std::make_pair(low, high);
    }

private:
    int64_t counts[257] = {};
    int64_t sums[257] = {};
    int64_t total = 0;
    int64_t valueSum = 0;
};

} // namespace

DecoderConditioning::DecoderConditioning(const uint8_t* samples, uint64_t sampleCount, uint32_t sampleRate)
    : samples(samples), count(sampleCount) {
    halfWindow = static_cast<uint32_t>(std::lround(kWindowSeconds * sampleRate)) / 2;
    block = std::max<uint32_t>(1, sampleRate / 100);
    if (count == 0)
        return;
    measureNoiseAndPower();
    estimateAmplitudes();
    cutPieces();
}

std::vector<double> DecoderConditioning::movingMean(uint64_t from, uint64_t to, uint64_t h) const {
    std::vector<double> mean(to - from);
    // The window [i-h, i+h] clipped to the recording: [lo, hi).
    uint64_t lo = from > h ? from - h : 0;
    uint64_t hi = std::min(count, from + h + 1);
    int64_t sum = 0;
    for (uint64_t k = lo; k < hi; ++k)
        sum += samples[k] - 128;
    for (uint64_t i = from; i < to; ++i) {
        mean[i - from] = static_cast<double>(sum) / static_cast<double>(hi - lo);
        if (i + h + 1 < count) {
            sum += samples[i + h + 1] - 128;
            ++hi;
        }
        if (i >= h) {
            sum -= samples[i - h] - 128;
            ++lo;
        }
    }
    return mean;
}

void DecoderConditioning::measureNoiseAndPower() {
    const uint64_t blocks = (count + block - 1) / block;
    blockPower.assign(blocks, 0.0);
    DifferenceHistogram all;
    // In slices, so that the moving mean of an hour-long recording is never held whole.
    constexpr uint64_t kSlice = uint64_t{1} << 20;
    double previous = 0.0;
    int64_t sum = 0;
    for (uint64_t from = 0; from < count; from += kSlice) {
        const uint64_t to = std::min(count, from + kSlice);
        const std::vector<double> mean = movingMean(from, to, halfWindow);
        for (uint64_t i = from; i < to; ++i) {
            const double x1 = (samples[i] - 128) - mean[i - from];
            sum += samples[i] - 128;
            blockPower[i / block] += x1 * x1;
            if (i > 0)
                all.add(x1 - previous);
            previous = x1;
        }
    }
    for (uint64_t j = 0; j < blocks; ++j) {
        const uint64_t length = std::min<uint64_t>(block, count - j * block);
        blockPower[j] /= static_cast<double>(length);
    }
    meanValue = static_cast<double>(sum) / static_cast<double>(count);

    // Where a strong signal clips, its differences understate the noise; the quietest blocks show it as it
    // is (and where they are quieter than the rest, as on a tape with clean gaps, the whole one holds).
    std::vector<double> sorted = blockPower;
    const size_t rank = static_cast<size_t>(kQuietPercentile * static_cast<double>(blocks - 1));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
    const double quietPower = sorted[rank];
    DifferenceHistogram quietest;
    for (uint64_t j = 0; j < blocks; ++j) {
        if (blockPower[j] > quietPower)
            continue;
        const uint64_t from = j * block;
        const uint64_t to = std::min(count, from + block);
        const std::vector<double> mean = movingMean(from, to, halfWindow);
        for (uint64_t i = from + 1; i < to; ++i)
            quietest.add((samples[i] - 128) - mean[i - from] - ((samples[i - 1] - 128) - mean[i - 1 - from]));
    }
    sigma = std::max({all.sigma(), quietest.sigma(), 1.0});
}

void DecoderConditioning::estimateAmplitudes() {
    const std::vector<double>& power = blockPower;
    const size_t blocks = power.size();
    std::vector<double> own(blocks);
    const double noisePower = sigma * sigma;
    for (size_t j = 0; j < blocks; ++j)
        own[j] = std::sqrt(std::max(power[j] - noisePower, 0.0));
    // The amplitude over 5 blocks, steadier in noise, tells whether a signal shows.
    std::vector<double> steady(blocks);
    {
        double sum = 0.0;
        size_t lo = 0;
        size_t hi = 0;
        for (size_t j = 0; j < blocks; ++j) {
            for (; hi < std::min(blocks, j + kLocalBlocks + 1); ++hi)
                sum += power[hi];
            for (; lo + kLocalBlocks < j; ++lo)
                sum -= power[lo];
            steady[j] = std::sqrt(std::max(sum / static_cast<double>(hi - lo) - noisePower, 0.0));
        }
    }
    const std::vector<double> held = slidingMaximum(own, kHoldBlocks);
    const std::vector<double> local = slidingMaximum(own, kLocalBlocks);
    std::vector<double> sorted = own;
    const size_t rank = static_cast<size_t>(kGlobalPercentile * static_cast<double>(blocks - 1));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
    const double global = sorted[rank];

    amplitude.resize(blocks);
    quiet.resize(blocks);
    slowAmplitude.resize(blocks);
    for (size_t j = 0; j < blocks; ++j) {
        const double slow = std::max({held[j], kGlobalShare * global, kAmplitudeFloor});
        slowAmplitude[j] = slow;
        // Where a signal shows, its own amplitude; in silences the slow one, so that noise stays costly to
        // explain as pulses.
        quiet[j] = steady[j] < std::max(kSignalShare * slow, kNoiseAmplitudeShare * sigma);
        amplitude[j] = quiet[j] ? slow : std::max(local[j], kAmplitudeFloor);
    }
}

void DecoderConditioning::cutPieces() {
    const uint64_t blocks = quiet.size();
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (uint64_t j = 0; j < blocks;) {
        if (!quiet[j]) {
            ++j;
            continue;
        }
        uint64_t k = j;
        while (k < blocks && quiet[k])
            ++k;
        if (k - j >= kCutBlocks)
            runs.push_back({j, k});
        j = k;
    }
    // Piece boundaries in blocks, and whether the piece that starts there is decoded.
    std::vector<std::pair<uint64_t, bool>> bounds;
    bounds.push_back({0, true});
    for (const auto& [first, last] : runs) {
        if (last - first >= kSkipBlocks) {
            bounds.push_back({first + kEdgeBlocks, false});
            bounds.push_back({last - kEdgeBlocks, true});
        } else {
            bounds.push_back({(first + last) / 2, true});
        }
    }
    for (size_t b = 0; b < bounds.size(); ++b) {
        const uint64_t begin = std::min(count, bounds[b].first * block);
        const uint64_t end = b + 1 < bounds.size() ? std::min(count, bounds[b + 1].first * block) : count;
        if (end > begin)
            pieceList.push_back({begin, end, bounds[b].second});
    }
}

PieceConditioner::PieceConditioner(const DecoderConditioning& conditioning,
                                   const DecoderConditioning::Piece& piece)
    : conditioning(conditioning), piece(piece), computed(piece.begin),
      lastCentre(std::numeric_limits<double>::quiet_NaN()) {}

void PieceConditioner::levelsOf(uint64_t from, uint64_t to, std::vector<double>& lows,
                                std::vector<double>& highs) const {
    const uint64_t count = conditioning.sampleCount();
    const uint64_t h = conditioning.halfWindowLength();
    const uint64_t side = std::max<uint64_t>(1, h / 2);
    const uint32_t block = conditioning.blockLength();
    const std::vector<double>& amplitude = conditioning.blockAmplitudes();
    // The activity is needed on [as, ae), the signal x1 on [xs, xe) for its power.
    const uint64_t as = from > h ? from - h : 0;
    const uint64_t ae = std::min(count, to + h);
    const uint64_t xs = as > side ? as - side : 0;
    const uint64_t xe = std::min(count, ae + side);
    const std::vector<double> mean = conditioning.movingMean(xs, xe, kActivityMeanWindows * h);
    std::vector<double> energy(xe - xs + 1, 0.0);
    for (uint64_t i = xs; i < xe; ++i) {
        const double x1 = conditioning.sampleValue(i) - mean[i - xs];
        energy[i - xs + 1] = energy[i - xs] + x1 * x1;
    }

    // A sample is active when the power on both sides of it exceeds the noise by half the power of the
    // amplitude: a sample at the zero line beside a pulse has the pulse on one side only.
    const double noisePower = conditioning.noiseSigma() * conditioning.noiseSigma();
    std::vector<uint8_t> active(ae - as);
    for (uint64_t i = as; i < ae; ++i) {
        const uint64_t left = i + 1 - std::min(side, i + 1 - xs);
        const uint64_t right = std::min(xe, i + side);
        const double before = (energy[i + 1 - xs] - energy[left - xs]) / static_cast<double>(i + 1 - left);
        const double after = (energy[right - xs] - energy[i - xs]) / static_cast<double>(right - i);
        const double a = amplitude[i / block];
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
            window.add(conditioning.sampleByte(k), 1);
    for (uint64_t i = from; i < to; ++i) {
        if (window.count() >= minimumActive) {
            if (const auto found = window.levels(amplitude[i / block])) {
                lows[i - from] = found->first;
                highs[i - from] = found->second;
            }
        }
        if (i + h + 1 < ae && active[i + h + 1 - as])
            window.add(conditioning.sampleByte(i + h + 1), 1);
        if (i >= as + h && active[i - h - as])
            window.add(conditioning.sampleByte(i - h), -1);
    }
}

double PieceConditioner::centreOf(double low, double high) const {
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

std::span<const float> PieceConditioner::next() {
    out.clear();
    std::vector<double> lows;
    std::vector<double> highs;
    while (out.empty() && computed < piece.end) {
        const uint64_t from = computed;
        const uint64_t to = std::min(piece.end, from + kStretchSamples);
        levelsOf(from, to, lows, highs);
        computed = to;
        uint64_t i = from;
        if (std::isnan(lastCentre)) {
            // The start of the piece takes the first centre that becomes known.
            while (i < to && std::isnan(lows[i - from]))
                ++i;
            for (uint64_t k = from; k < i; ++k)
                waitingValues.push_back(static_cast<float>(conditioning.sampleValue(k)));
            if (i == to) {
                if (computed < piece.end && waitingValues.size() < kLongestWait)
                    continue;
                // No centre in the piece, or none for a long while: the mean of the whole recording stands
                // in for what waited.
                for (float v : waitingValues)
                    out.push_back(static_cast<float>(v - conditioning.overallMean()));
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
            out.push_back(static_cast<float>(conditioning.sampleValue(i) - lastCentre));
        }
    }
    return out;
}
