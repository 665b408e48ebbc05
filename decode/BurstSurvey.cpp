#include "decode/BurstSurvey.h"

#include "wav/MainsHum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The moving means span 10 ms; the amplitude is measured in blocks of 10 ms.
constexpr double kWindowSeconds = 0.010;
// The amplitude of a silence is held from the signal within 3 s on either side.
constexpr int64_t kHoldBlocks = 300;
// The local amplitude is the largest of 5 blocks.
constexpr size_t kLocalBlocks = 2;
// A block shows a signal of its own when its amplitude over 5 blocks reaches this share of the slow one
// (a signal 20 dB weaker than the strongest within 3 s still counts, print-through 25 dB or more below it
// does not) and stands clear of what noise alone gives 5 blocks (their power estimate varies by about
// 0.03·σ²).
constexpr double kSignalShare = 0.08;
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
// Coloured noise is measured by its power in the quietest 3 % of the blocks (the gaps of a tape), when
// that power is below a tenth of the loud blocks' (the 95th percentile) and those blocks are no signal: a
// square wave keeps to its two levels (a kurtosis of 1), noise does not (3 for gaussian noise, 1.5 for a
// hum).
constexpr double kSilentPercentile = 0.03;
constexpr double kSilentPowerShare = 0.1;
constexpr double kNoiseKurtosis = 1.4;
constexpr double kNoiseBlockRatio = 4.0;
constexpr double kColouredShare = 1.1;
// Gaussian noise has a kurtosis of 3; a square wave under noise of a tenth of its level, 1.06.
constexpr double kGaussianKurtosis = 2.4;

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

// A fine block is a whole share of a block, as near to a tenth as the block's length allows (at most a
// fourteenth, at least a sixth; the block itself where none divides it).
uint32_t fineBlockOf(uint32_t blockSamples) {
    for (uint32_t distance = 0; distance <= 4; ++distance)
        for (const uint32_t shares : {10 - distance, 10 + distance})
            if (blockSamples % shares == 0 && blockSamples / shares >= 2)
                return blockSamples / shares;
    return blockSamples;
}

// A fine block lies in a dip when its own amplitude is below half its block's and still this far above
// the noise (its power estimate over a millisecond varies by about 0.2·σ²), and the blocks within 30 ms
// on either side carry signal; with signal on one side only, it must stand three times the noise clear.
constexpr double kDipShare = 0.5;
constexpr double kDipNoisePower = 2.25;
constexpr double kOneSidedDipNoisePower = 9.0;
// A dip also keeps a fourteenth (23 dB below) of the strongest signal within 3 s: the print-through of a
// neighbouring block in a silence next to a block, or between two, is a steady signal clear of the noise
// too, but no dip.
constexpr double kDeepestDipShare = 1.0 / 14;
constexpr double kSteadyRatio = 1.5;
constexpr double kDipKurtosis = 1.5;
constexpr uint64_t kDipReachBlocks = 3;
constexpr uint64_t kDipRampBlocks = 2;

// The recording is read in slices of this many samples in the passes over all of it, and runs of up to
// this many quiet blocks at once.
constexpr uint64_t kSliceSamples = uint64_t{1} << 20;
constexpr uint64_t kQuietRunBlocks = 256;
// Full scale in sample units of 8 bits; fine values stay within 128 times full scale.
constexpr float kUnitsToFullScale = 128.0f;
constexpr long kLargestFineValue = 128L * 128 * BurstSurvey::kFineSteps;
// The gain of a quiet recording: for a level below a quarter of full scale (32 units), up to half of
// full scale (64 units), at most 256 (a 16-bit recording is then read at 8 bits' steps).
constexpr double kGainPercentile = 0.999;
constexpr double kQuietLevel = 32.0;
constexpr double kGainTarget = 64.0;
constexpr int32_t kLargestGain = 256;

} // namespace

double BurstSurvey::dipAmplitude(uint64_t f) const {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    if (f >= finePower.size())
        return kNone;
    const uint64_t j = f * samplesPerFineBlock / samplesPerBlock;
    if (j < kDipReachBlocks || j + kDipReachBlocks >= quiet.size())
        return kNone;
    const double own = std::sqrt(std::max(0.0, finePower[f] - sigma * sigma));
    if (own >= kDipShare * amplitude[j] || own * own <= kDipNoisePower * sigma * sigma ||
        own < kDeepestDipShare * slowAmplitude[j])
        return kNone;
    const bool clear = own * own > kOneSidedDipNoisePower * sigma * sigma;
    // A weaker signal keeps to its two levels; noise of that power (a stretch of noise inside a burst) does
    // not: its kurtosis is that of noise (3 gaussian, 1.8 uniform) where a square wave under noise of a
    // third of its level has 1.3.
    if (fineFourthMoment[f] >= kDipKurtosis * finePower[f] * finePower[f])
        return kNone;
    // Signal on both sides, or on one side when the dip stands far clear of the noise: a dip may run into
    // the end of a block, but so does the ringing of a filtered signal after it.
    const auto signalFrom = [&](uint64_t first, uint64_t last) {
        for (uint64_t k = first; k <= last; ++k)
            if (quiet[k])
                return false;
        return true;
    };
    const bool before = signalFrom(j - kDipReachBlocks, j);
    const bool after = signalFrom(j, j + kDipReachBlocks);
    if (before && after)
        return own;
    return clear && (before || after) && steadyDip(f, own) ? own : kNone;
}

// A dip keeps its level (worn oxide), where a signal that a filter bent rings down after a block: with
// signal on one side only, a dip is three fine blocks in a row of about the same amplitude.
bool BurstSurvey::steadyDip(uint64_t f, double own) const {
    const auto near = [&](uint64_t g) {
        if (g >= finePower.size())
            return false;
        const double other = std::sqrt(std::max(0.0, finePower[g] - sigma * sigma));
        return other < kSteadyRatio * own && own < kSteadyRatio * other;
    };
    const bool left = f > 0 && near(f - 1);
    const bool right = near(f + 1);
    return (left && right) || (left && f > 1 && near(f - 2)) || (right && near(f + 2));
}

// The two fine blocks on either side of a dip hold its ramps: they take its amplitude too (a full level
// read with a smaller amplitude still reads as that level; a ramp read with the full one reads as
// silence where it is below half of it).
double BurstSurvey::fineAmplitude(uint64_t f) const {
    double a = amplitude[f * samplesPerFineBlock / samplesPerBlock];
    for (uint64_t g = f > kDipRampBlocks ? f - kDipRampBlocks : 0; g <= f + kDipRampBlocks; ++g)
        a = std::min(a, dipAmplitude(g));
    return a;
}

BurstSurvey::BurstSurvey(const SampleStream& samples)
    : samples(samples), totalSamples(samples.sampleCount()), samplesPerSecond(samples.sampleRate()) {
    samplesPerHalfWindow = static_cast<uint32_t>(std::lround(kWindowSeconds * samplesPerSecond)) / 2;
    samplesPerBlock = std::max<uint32_t>(1, samplesPerSecond / 100);
    samplesPerFineBlock = fineBlockOf(samplesPerBlock);
    if (totalSamples == 0)
        return;
    chooseGain();
    measureHum();
    measureNoiseAndPower();
    estimateAmplitudes();
    cutBursts();
}

FineStretch BurstSurvey::read(uint64_t from, uint64_t to) const {
    to = std::min(to, totalSamples);
    from = std::min(from, to);
    std::vector<float> values(to - from);
    samples.read(from, values);
    // Fractions of full scale to sample units of 8 bits: exact in floating point.
    for (float& v : values)
        v *= kUnitsToFullScale;
    if (hum.present())
        hum.remove(from, values);
    std::vector<int32_t> fine(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        fine[i] = static_cast<int32_t>(
            std::clamp<long>(std::lround(static_cast<double>(values[i]) * kFineSteps) * valueGain,
                             -kLargestFineValue, kLargestFineValue));
    return FineStretch(from, std::move(fine), totalSamples);
}

// The gain of a quiet recording: where its samples are finer than 8 bits and the level that 99.9 % of
// them stay under is below a quarter of full scale, the power of two that brings that level up to half
// of full scale at most. The noise floor and the amplitude floor, in sample units, then keep the
// meaning they have for a loud recording. A recording of 8-bit samples is read as it is: its steps are
// its noise.
void BurstSurvey::chooseGain() {
    constexpr int kBinsPerUnit = 16;
    constexpr size_t kBins = 128 * kBinsPerUnit;
    std::vector<uint64_t> counts(kBins, 0);
    int64_t belowEightBits = 0;
    std::vector<float> values;
    for (uint64_t from = 0; from < totalSamples; from += kSliceSamples) {
        values.resize(std::min(kSliceSamples, totalSamples - from));
        samples.read(from, values);
        for (float x : values) {
            const long fine = std::lround(static_cast<double>(x) * kUnitsToFullScale * kFineSteps);
            belowEightBits |= fine & (kFineSteps - 1);
            ++counts[std::min<size_t>(kBins - 1,
                                      static_cast<size_t>(std::labs(fine)) * kBinsPerUnit / kFineSteps)];
        }
    }
    if (belowEightBits == 0)
        return;
    const auto rank = static_cast<uint64_t>(kGainPercentile * static_cast<double>(totalSamples));
    uint64_t seen = 0;
    size_t bin = 0;
    for (; bin + 1 < kBins && seen + counts[bin] <= rank; ++bin)
        seen += counts[bin];
    const double level = static_cast<double>(bin + 1) / kBinsPerUnit;
    if (level >= kQuietLevel)
        return;
    while (valueGain < kLargestGain && 2.0 * valueGain * level <= kGainTarget)
        valueGain *= 2;
}

// A hum is taken out of the values before anything else: it would move the centre and lift the quiet blocks.
void BurstSurvey::measureHum() {
    hum = MainsHum(
        [this](uint64_t first, std::span<float> out) {
            samples.read(first, out);
            for (float& v : out)
                v *= kUnitsToFullScale;
        },
        totalSamples, samplesPerSecond);
}

void BurstSurvey::measureNoiseAndPower() {
    const uint64_t blocks = (totalSamples + samplesPerBlock - 1) / samplesPerBlock;
    blockPower.assign(blocks, 0.0);
    blockFourthMoment.assign(blocks, 0.0);
    finePower.assign((totalSamples + samplesPerFineBlock - 1) / samplesPerFineBlock, 0.0f);
    fineFourthMoment.assign(finePower.size(), 0.0f);
    std::vector<double> fineFirst(finePower.size(), 0.0);
    std::vector<double> fineSum(finePower.size(), 0.0);
    std::vector<double> fineThird(finePower.size(), 0.0);
    std::vector<double> fineFourth(finePower.size(), 0.0);
    DifferenceHistogram all;
    // In slices, so that the recording is never held whole.
    double previous = 0.0;
    int64_t sum = 0;
    const uint64_t h = samplesPerHalfWindow;
    for (uint64_t from = 0; from < totalSamples; from += kSliceSamples) {
        const uint64_t to = std::min(totalSamples, from + kSliceSamples);
        const FineStretch values = read(from > h ? from - h : 0, to + h);
        const std::vector<double> mean = values.movingMean(from, to, h);
        for (uint64_t i = from; i < to; ++i) {
            const double x1 = values.sampleValue(i) - mean[i - from];
            sum += values.fineValue(i);
            blockPower[i / samplesPerBlock] += x1 * x1;
            blockFourthMoment[i / samplesPerBlock] += x1 * x1 * x1 * x1;
            fineFirst[i / samplesPerFineBlock] += x1;
            fineSum[i / samplesPerFineBlock] += x1 * x1;
            fineThird[i / samplesPerFineBlock] += x1 * x1 * x1;
            fineFourth[i / samplesPerFineBlock] += x1 * x1 * x1 * x1;
            if (i > 0)
                all.add(x1 - previous);
            previous = x1;
        }
    }
    for (uint64_t j = 0; j < blocks; ++j) {
        const uint64_t length = std::min<uint64_t>(samplesPerBlock, totalSamples - j * samplesPerBlock);
        blockPower[j] /= static_cast<double>(length);
        blockFourthMoment[j] /= static_cast<double>(length);
    }
    for (uint64_t f = 0; f < finePower.size(); ++f) {
        const auto length = static_cast<double>(
            std::min<uint64_t>(samplesPerFineBlock, totalSamples - f * samplesPerFineBlock));
        // About the fine block's own mean: beside a block, the moving mean still holds part of it, and
        // the offset that leaves in a silence is no swing of a signal.
        const double mean = fineFirst[f] / length;
        finePower[f] = static_cast<float>(std::max(0.0, fineSum[f] / length - mean * mean));
        fineFourthMoment[f] =
            static_cast<float>(fineFourth[f] / length - 4.0 * mean * fineThird[f] / length +
                               6.0 * mean * mean * fineSum[f] / length - 3.0 * mean * mean * mean * mean);
    }
    meanValue = static_cast<double>(sum) / (kFineSteps * static_cast<double>(totalSamples));

    // Where a strong signal clips, its differences understate the noise; the quietest blocks show it as it
    // is (and where they are quieter than the rest, as on a tape with clean gaps, the whole one holds).
    std::vector<double> sorted = blockPower;
    const size_t rank = static_cast<size_t>(kQuietPercentile * static_cast<double>(blocks - 1));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
    const double quietPower = sorted[rank];
    DifferenceHistogram quietest;
    for (uint64_t j = 0; j < blocks;) {
        if (blockPower[j] > quietPower) {
            ++j;
            continue;
        }
        // A run of quiet blocks is read at once.
        uint64_t last = j + 1;
        while (last < blocks && last - j < kQuietRunBlocks && blockPower[last] <= quietPower)
            ++last;
        const uint64_t first = j * samplesPerBlock;
        const FineStretch values = read(first > h ? first - h : 0, last * samplesPerBlock + h);
        for (; j < last; ++j) {
            const uint64_t from = j * samplesPerBlock;
            const uint64_t to = std::min(totalSamples, from + samplesPerBlock);
            const std::vector<double> mean = values.movingMean(from, to, h);
            for (uint64_t i = from + 1; i < to; ++i)
                quietest.add(values.sampleValue(i) - mean[i - from] -
                             (values.sampleValue(i - 1) - mean[i - 1 - from]));
        }
    }
    sigma = std::max({all.sigma(), quietest.sigma(), 1.0});
    measureColouredNoise();
}

// The differences of coloured noise (pink, brown, a band of hiss) or of a hum are small beside its power,
// so they understate it; the quietest blocks of a tape show it as it is.
void BurstSurvey::measureColouredNoise() {
    const size_t blocks = blockPower.size();
    std::vector<double> sorted = blockPower;
    const auto at = [&](double percentile) {
        const size_t rank = static_cast<size_t>(percentile * static_cast<double>(blocks - 1));
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
        return sorted[rank];
    };
    const double loudPower = at(kGlobalPercentile);
    const double silentPower = at(kSilentPercentile);
    if (!(silentPower < kSilentPowerShare * loudPower))
        return;
    double second = 0.0;
    double fourth = 0.0;
    double count = 0.0;
    for (size_t j = 0; j < blocks; ++j) {
        if (blockPower[j] <= silentPower) {
            second += blockPower[j];
            fourth += blockFourthMoment[j];
            count += 1.0;
        }
    }
    // The kurtosis of those blocks together: the mean fourth moment over the squared mean power.
    if (!(second > 0.0 && fourth * count >= kNoiseKurtosis * second * second))
        return;
    // The power of coloured noise varies much from block to block (a band of a few hundred hertz has few
    // degrees of freedom in 10 ms). Its blocks are those within a few times the quietest; their mean power
    // is the noise, and up to the most that 5 of them reach together a block stays quiet.
    size_t noiseBlocks = 0;
    double sum = 0.0;
    for (size_t j = 0; j < blocks; ++j) {
        if (blockPower[j] < kNoiseBlockRatio * silentPower) {
            sum += blockPower[j];
            ++noiseBlocks;
        }
    }
    const double noisePower = sum / static_cast<double>(noiseBlocks);
    // White noise gives about the deviation of its differences: only noise whose power clearly exceeds it
    // is coloured.
    if (std::sqrt(noisePower) < kColouredShare * sigma)
        return;
    sigma = std::sqrt(noisePower);
    double loudestNoise = 0.0;
    for (size_t j = 0; j < blocks; ++j) {
        // The window of 5 blocks as estimateAmplitudes() takes it, clipped at the ends of the recording.
        const size_t lo = j > kLocalBlocks ? j - kLocalBlocks : 0;
        const size_t hi = std::min(blocks, j + kLocalBlocks + 1);
        double five = 0.0;
        bool allNoise = true;
        for (size_t k = lo; k < hi && allNoise; ++k) {
            allNoise = blockPower[k] < kNoiseBlockRatio * silentPower;
            five += blockPower[k];
        }
        if (allNoise)
            loudestNoise = std::max(loudestNoise, five / static_cast<double>(hi - lo));
    }
    quietSpreadPower = std::max(0.0, loudestNoise - sigma * sigma);
}

void BurstSurvey::estimateAmplitudes() {
    const std::vector<double>& power = blockPower;
    const size_t blocks = power.size();
    std::vector<double> own(blocks);
    const double noisePower = sigma * sigma;
    for (size_t j = 0; j < blocks; ++j)
        own[j] = std::sqrt(std::max(power[j] - noisePower, 0.0));
    // The amplitude over 5 blocks, steadier in noise, tells whether a signal shows.
    // Where the noise is coloured, 5 blocks that spread as gaussian noise does are noise however loud: a
    // signal keeps to its levels.
    std::vector<double> steady(blocks);
    std::vector<bool> noiseLike(blocks, false);
    {
        double sum = 0.0;
        double fourth = 0.0;
        size_t lo = 0;
        size_t hi = 0;
        for (size_t j = 0; j < blocks; ++j) {
            for (; hi < std::min(blocks, j + kLocalBlocks + 1); ++hi) {
                sum += power[hi];
                fourth += blockFourthMoment[hi];
            }
            for (; lo + kLocalBlocks < j; ++lo) {
                sum -= power[lo];
                fourth -= blockFourthMoment[lo];
            }
            const double n = static_cast<double>(hi - lo);
            steady[j] = std::sqrt(std::max(sum / n - noisePower, 0.0));
            noiseLike[j] = quietSpreadPower > 0.0 && fourth * n >= kGaussianKurtosis * sum * sum;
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
        quiet[j] = noiseLike[j] || steady[j] < std::max({kSignalShare * slow, kNoiseAmplitudeShare * sigma,
                                                         std::sqrt(quietSpreadPower)});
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
