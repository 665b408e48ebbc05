#include "decode/BurstSurvey.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The moving means span 10 ms; the amplitude is measured in blocks of 10 ms.
constexpr double kWindowSeconds = 0.010;
// The amplitude of a silence is held from the signal within 3 s on either side.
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
// Bursts are cut apart in runs of at least 6 quiet blocks, which a silence of 100 ms gives (the local
// amplitude of the 2 blocks at either end still sees the signal next to them). A run of 30 blocks or more
// keeps 5 blocks at either end, and the blocks between them are a burst of silence that is not decoded.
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

} // namespace

BurstSurvey::BurstSurvey(const uint8_t* samples, uint64_t sampleCount, uint32_t sampleRate)
    : samples(samples), totalSamples(sampleCount), samplesPerSecond(sampleRate) {
    samplesPerHalfWindow = static_cast<uint32_t>(std::lround(kWindowSeconds * sampleRate)) / 2;
    samplesPerBlock = std::max<uint32_t>(1, sampleRate / 100);
    if (totalSamples == 0)
        return;
    measureNoiseAndPower();
    estimateAmplitudes();
    cutBursts();
}

std::vector<double> BurstSurvey::movingMean(uint64_t from, uint64_t to, uint64_t h) const {
    std::vector<double> mean(to - from);
    // The window [i-h, i+h] clipped to the recording: [lo, hi).
    uint64_t lo = from > h ? from - h : 0;
    uint64_t hi = std::min(totalSamples, from + h + 1);
    int64_t sum = 0;
    for (uint64_t k = lo; k < hi; ++k)
        sum += samples[k] - 128;
    for (uint64_t i = from; i < to; ++i) {
        mean[i - from] = static_cast<double>(sum) / static_cast<double>(hi - lo);
        if (i + h + 1 < totalSamples) {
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

void BurstSurvey::measureNoiseAndPower() {
    const uint64_t blocks = (totalSamples + samplesPerBlock - 1) / samplesPerBlock;
    blockPower.assign(blocks, 0.0);
    DifferenceHistogram all;
    // In slices, so that the moving mean of an hour-long recording is never held whole.
    constexpr uint64_t kSlice = uint64_t{1} << 20;
    double previous = 0.0;
    int64_t sum = 0;
    for (uint64_t from = 0; from < totalSamples; from += kSlice) {
        const uint64_t to = std::min(totalSamples, from + kSlice);
        const std::vector<double> mean = movingMean(from, to, samplesPerHalfWindow);
        for (uint64_t i = from; i < to; ++i) {
            const double x1 = (samples[i] - 128) - mean[i - from];
            sum += samples[i] - 128;
            blockPower[i / samplesPerBlock] += x1 * x1;
            if (i > 0)
                all.add(x1 - previous);
            previous = x1;
        }
    }
    for (uint64_t j = 0; j < blocks; ++j) {
        const uint64_t length = std::min<uint64_t>(samplesPerBlock, totalSamples - j * samplesPerBlock);
        blockPower[j] /= static_cast<double>(length);
    }
    meanValue = static_cast<double>(sum) / static_cast<double>(totalSamples);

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
        const uint64_t from = j * samplesPerBlock;
        const uint64_t to = std::min(totalSamples, from + samplesPerBlock);
        const std::vector<double> mean = movingMean(from, to, samplesPerHalfWindow);
        for (uint64_t i = from + 1; i < to; ++i)
            quietest.add((samples[i] - 128) - mean[i - from] - ((samples[i - 1] - 128) - mean[i - 1 - from]));
    }
    sigma = std::max({all.sigma(), quietest.sigma(), 1.0});
}

void BurstSurvey::estimateAmplitudes() {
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

void BurstSurvey::cutBursts() {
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
    // Burst boundaries in blocks, and whether the burst that starts there is decoded.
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
        const uint64_t begin = std::min(totalSamples, bounds[b].first * samplesPerBlock);
        const uint64_t end = b + 1 < bounds.size()
                                 ? std::min(totalSamples, bounds[b + 1].first * samplesPerBlock)
                                 : totalSamples;
        if (end > begin)
            burstList.push_back({begin, end, bounds[b].second});
    }
}
