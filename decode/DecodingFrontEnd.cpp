/*
 * Turns a recording into one level byte per sample, burst by burst. The survey splits the
 * recording; worker threads then share it read-only and fill separate ranges of result vectors
 * sized beforehand. Each decoded burst is read once to choose its signal families and again to
 * feed centred, noise-weighted samples to the Viterbi search, whose signs are finally mapped to
 * level bytes in place.
 */
#include "decode/DecodingFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "decode/BurstCentring.h"
#include "decode/PilotFamilies.h"
#include "decode/SegmentViterbi.h"
#include "wav/LevelDecision.h"
#include "wav/WorkerThreads.h"

namespace {

// The pilots are looked for around a moving mean worked out in windows of this many samples.
constexpr uint64_t kPilotWindowSamples = uint64_t{1} << 16;
constexpr FamilySet kKcsFamilies = familyBit(SignalFamily::Kcs1200) | familyBit(SignalFamily::Kcs2400);

// Rounds before clamping, so 130.6 becomes 131 and then 127; the bounds are long to match what
// lround returns.
int8_t clampToByte(float x) {
    return static_cast<int8_t>(std::clamp(std::lround(x), -128L, 127L));
}

} // namespace

DecodingFrontEnd::Result DecodingFrontEnd::decode(const SampleStream& samples) const {
    const uint64_t sampleCount = samples.sampleCount();
    Result result;
    // Full size from the start: the threads write through pointers into this storage, so it must
    // not grow later. Samples outside decoded bursts keep this 0.
    result.levels.assign(sampleCount, 0);
    if (options.keepCentred)
        result.centred.assign(sampleCount, 0);
    // A zero rate still yields one entry per sample, but no bursts.
    if (sampleCount == 0 || samples.sampleRate() == 0)
        return result;
    const BurstSurvey survey(samples);
    const std::vector<BurstSurvey::Burst>& bursts = survey.bursts();
    // Listed before the threads start, since they may finish in a different order.
    for (const BurstSurvey::Burst& burst : bursts)
        if (burst.decode)
            result.bursts.push_back({burst.begin, burst.end});
    // Bursts are independent: each thread takes the next one.
    WorkerThreads::run(bursts.size(), options.threads != 0 ? options.threads : WorkerThreads::count(),
                       [&](size_t b) {
                           if (bursts[b].decode)
                               decodeBurst(survey, bursts[b], result);
                           else if (options.keepCentred)
                               centreBurst(survey, bursts[b], result);
                       });
    return result;
}

// The pilots show as well around the moving mean, which is far cheaper than the centre. So a burst is
// read twice, and never held whole: once here, and once to decode it.
FamilySet DecodingFrontEnd::familiesIn(const BurstSurvey& survey, const BurstSurvey::Burst& burst) const {
    PilotFamilies pilots(survey, burst);
    std::vector<float> around;
    const uint64_t h = survey.halfWindowSamples();
    for (uint64_t from = burst.begin; from < burst.end; from += kPilotWindowSamples) {
        const uint64_t to = std::min(burst.end, from + kPilotWindowSamples);
        // The mean at to - 1 reaches sample to - 1 + h, hence the margin of h on both sides. With
        // h = 220, a window starting at 65536 reads from 65316; near the start of the recording
        // the test keeps the unsigned difference from wrapping.
        const FineStretch values = survey.read(from > h ? from - h : 0, to + h);
        const std::vector<double> mean = values.movingMean(from, to, h);
        around.resize(to - from);
        for (uint64_t i = from; i < to; ++i)
            around[i - from] = static_cast<float>(values.sampleValue(i) - mean[i - from]);
        pilots.add(around);
    }
    FamilySet families = pilots.found();
    // With this option the set is never empty, so the fallback to all families below applies only
    // without it.
    if (options.kcsWithoutPilot)
        families |= kKcsFamilies;
    return families != 0 ? families : kAllFamilies;
}

DecoderGrammar DecodingFrontEnd::grammarFor(const BurstSurvey& survey, const BurstSurvey::Burst& burst,
                                            FamilySet families) const {
    return DecoderGrammar({.sampleRate = survey.sampleRate(),
                           .kcsFraming = options.kcsFraming,
                           .families = families,
                           .endsRecording = burst.end == survey.sampleCount()});
}

void DecodingFrontEnd::decodeBurst(const BurstSurvey& survey, const BurstSurvey::Burst& burst,
                                   Result& result) const {
    const DecoderGrammar grammar = grammarFor(survey, burst, familiesIn(survey, burst));
    // The amplitude, and with it the cost of a level, holds over fine blocks, so that a dip is followed.
    const uint32_t blockSamples = survey.fineBlockSamples();
    const double inverseNoise = 1.0 / (survey.noiseSigma() * survey.noiseSigma());
    std::vector<double> amplitude;
    std::vector<float> blockCost;
    // Blocks are numbered from the start of the recording, so lookups subtract firstBlock. With
    // blocks of 300, a burst from 900 to 1400 takes blocks 3 and 4, and sample 1399 finds entry 1.
    const uint64_t firstBlock = burst.begin / blockSamples;
    for (uint64_t f = firstBlock; f * blockSamples < burst.end; ++f) {
        amplitude.push_back(survey.fineAmplitude(f));
        // In Gaussian noise, level s (+1 or -1) beats silence by s * x * A / sigma^2 - A^2 / (2 *
        // sigma^2). This is the second term; the evidence below is the first. For A = 20, sigma =
        // 4 and x = 20 they are 12.5 and 25, a net gain of 12.5 for high.
        blockCost.push_back(static_cast<float>(amplitude.back() * amplitude.back() * 0.5 * inverseNoise));
    }
    std::span<int8_t> levels(result.levels.data() + burst.begin, burst.end - burst.begin);
    SegmentViterbi viterbi(grammar, std::move(blockCost), blockSamples, levels);
    BurstCentring centring(survey, burst);
    std::vector<float> evidence;
    uint64_t at = burst.begin;
    for (std::span<const float> x = centring.next(); !x.empty(); x = centring.next()) {
        evidence.resize(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            evidence[i] =
                static_cast<float>(x[i] * amplitude[(at + i) / blockSamples - firstBlock] * inverseNoise);
            if (options.keepCentred)
                result.centred[at + i] = clampToByte(x[i]);
        }
        // Advanced only after the whole stretch, because at + i above is a position in the
        // recording.
        at += x.size();
        viterbi.add(evidence);
    }
    // The loop below overwrites the signs in place, so the search must be finished first.
    viterbi.finish();
    for (int8_t& level : levels)
        level = level > 0   ? LevelDecision::highByte
                : level < 0 ? LevelDecision::lowByte
                            : LevelDecision::noneByte;
}

// Needs result.centred already sized, which decode does only with keepCentred.
void DecodingFrontEnd::centreBurst(const BurstSurvey& survey, const BurstSurvey::Burst& burst,
                                   Result& result) const {
    BurstCentring centring(survey, burst);
    uint64_t at = burst.begin;
    for (std::span<const float> x = centring.next(); !x.empty(); x = centring.next())
        for (float value : x)
            result.centred[at++] = clampToByte(value);
}
