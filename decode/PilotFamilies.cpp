#include "decode/PilotFamilies.h"

#include <algorithm>
#include <cmath>

#include "tzx/KcsFraming.h"
#include "tzx/RomTiming.h"
#include "tzx/TapeClock.h"

namespace {

// A pilot pulse may be this much shorter or longer than the standard one (a tape played off speed).
constexpr double kShortest = 0.8;
constexpr double kLongest = 1.25;
// The autocorrelation must dip below this share of the signal's part of the power, and the first dip
// counts that comes within this share of the deepest one.
constexpr double kDipShare = 0.4;
constexpr double kDipNearest = 0.8;
// A full period on, the pilot tone must be back to this share of the signal's power.
constexpr double kPeriodShare = 0.5;
// A pilot shows in at least half of 20 consecutive blocks (noise hides it in some).
constexpr size_t kWindowBlocks = 20;
constexpr int kPilotBlocks = 10;
constexpr double kStandardPilotSeconds =
    static_cast<double>(RomTiming::pilotTStates) / static_cast<double>(TapeClock::tStatesPerSecond);

} // namespace

PilotFamilies::PilotFamilies(const BurstSurvey& survey, const BurstSurvey::Burst& burst)
    : survey(survey), nextBlockStart(burst.begin) {
    const uint32_t sampleRate = survey.sampleRate();
    std::array<double, kSignalFamilyCount> pilotPulse{};
    // A KCS pilot tone is of ONE pulses.
    for (const SignalFamily kcs : {SignalFamily::Kcs1200, SignalFamily::Kcs2400})
        pilotPulse[static_cast<int>(kcs)] = onePulseSamples(sampleRate, baudOf(kcs));
    pilotPulse[static_cast<int>(SignalFamily::StandardSpeed)] = sampleRate * kStandardPilotSeconds;
    for (int f = 0; f < kSignalFamilyCount; ++f) {
        ranges[f] = {static_cast<uint32_t>(std::ceil(kShortest * pilotPulse[f])),
                     static_cast<uint32_t>(std::floor(kLongest * pilotPulse[f]))};
        longestLagSamples = std::max(longestLagSamples, ranges[f].maxSamples);
    }
}

void PilotFamilies::add(std::span<const float> centred) {
    pending.insert(pending.end(), centred.begin(), centred.end());
    const uint64_t block = survey.blockSamples();
    size_t start = 0;
    // A block is examined once the lags past its end are there too.
    while (pending.size() - start >= block + longestLagSamples + 1) {
        examineBlock(pending.data() + start, pending.size() - start, block);
        start += block;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
}

FamilySet PilotFamilies::found() {
    const uint64_t block = survey.blockSamples();
    for (size_t start = 0; start < pending.size(); start += block)
        examineBlock(pending.data() + start, pending.size() - start,
                     std::min<uint64_t>(block, pending.size() - start));
    pending.clear();
    return families;
}

void PilotFamilies::examineBlock(const float* x, uint64_t available, uint64_t length) {
    const uint64_t j = nextBlockStart / survey.blockSamples();
    nextBlockStart += length;
    int family = -1;
    if (!survey.isQuietBlock(j)) {
        const double a = survey.blockAmplitudes()[j];
        const double noisePower = survey.noiseSigma() * survey.noiseSigma();
        family = blockFamily(x, available, length, a * a / (a * a + noisePower));
    }
    if (recent.size() == kWindowBlocks) {
        if (recent.front() >= 0)
            --seen[static_cast<size_t>(recent.front())];
        recent.pop_front();
    }
    recent.push_back(family);
    if (family >= 0 && ++seen[static_cast<size_t>(family)] >= kPilotBlocks)
        families |= familyBit(static_cast<SignalFamily>(family));
}

// The family whose pilot fits the first deep dip of the autocorrelation of the `length` samples at x
// (with `available` samples from x on), or -1. `share` is the part of the power that the signal holds.
int PilotFamilies::blockFamily(const float* x, uint64_t available, uint64_t length, double share) const {
    double energy = 0.0;
    for (uint64_t i = 0; i < length; ++i)
        energy += static_cast<double>(x[i]) * x[i];
    if (energy <= 0.0)
        return -1;
    std::vector<double> r(longestLagSamples + 2, 0.0);
    for (uint32_t k = 1; k <= longestLagSamples + 1; ++k) {
        const uint64_t m = std::min<uint64_t>(length, available > k ? available - k : 0);
        float sum = 0.0f;
        for (uint64_t i = 0; i < m; ++i)
            sum += x[i] * x[i + k];
        r[k] = sum / energy;
    }
    double lowest = 0.0;
    for (uint32_t k = 1; k <= longestLagSamples; ++k)
        lowest = std::min(lowest, r[k]);
    if (lowest > -kDipShare * share)
        return -1;
    for (uint32_t k = 1; k <= longestLagSamples; ++k) {
        if (r[k] > kDipNearest * lowest || r[k] > r[k - 1] || r[k] > r[k + 1])
            continue;
        // A pilot tone repeats: a full period on, the signal is back (data of mixed pulses is not).
        double period = -1.0;
        for (uint32_t q = 2 * k - 1; q <= 2 * k + 1; ++q) {
            const uint64_t m = std::min<uint64_t>(length, available > q ? available - q : 0);
            float sum = 0.0f;
            for (uint64_t i = 0; i < m; ++i)
                sum += x[i] * x[i + q];
            period = std::max(period, static_cast<double>(sum) / energy);
        }
        if (period < kPeriodShare * share)
            return -1;
        for (int f = 0; f < kSignalFamilyCount; ++f)
            if (k >= ranges[f].minSamples && k <= ranges[f].maxSamples)
                return f;
        return -1;
    }
    return -1;
}
