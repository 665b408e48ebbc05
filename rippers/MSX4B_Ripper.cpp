#include "rippers/MSX4B_Ripper.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include "rippers/B13_PulseSequence_Ripper.h"
#include "rippers/PulseRunBounds.h"
#include "tzx/Blocks.h"
#include "console/Console.h"

namespace Rippers {

namespace {

using namespace Console;

// Pulses longer than this end a pilot tone (or follow it as a stray pulse).
constexpr uint32_t MAX_PILOT_PULSE_SAMPLES = 50;
// Pulses longer than this are silence to this ripper.
constexpr uint32_t MAX_DATA_PULSE_SAMPLES = 49;
// checkPulse looks this many pulses ahead (the pulse itself and five more).
constexpr uint64_t SILENCE_LOOKAHEAD = 6;
// The leading bit is only looked for after this many pilot pulses.
constexpr float MIN_PULSES_BEFORE_LEADING_BIT = 20.0f;
constexpr float MIN_PILOT_PULSES = 500.0f;
// The ranges of matchBit's tests are built for a rate once it has been asked for this many times in a
// row.
constexpr uint32_t RANGES_AFTER_ASKS = 16;
// An MSX pilot tone shorter than this is worth a warning.
constexpr uint32_t SHORT_MSX_PILOT_PULSES = 2500;
constexpr uint32_t MSX_BAUD_RATES[] = {1200, 2400};
constexpr uint32_t BAUD_RATE_TOLERANCE = 15;
// The rate of a block without a pilot tone is measured on this many pulses from where it may start.
constexpr uint64_t RATE_WINDOW_PULSES = 1024;
// ZERO pulses are twice as long as ONE pulses; pulses that keep a smaller or greater ratio are no KCS.
constexpr float MIN_ZERO_TO_ONE = 1.5f;
constexpr float MAX_ZERO_TO_ONE = 2.5f;
// Where blocks may come without a pilot tone, a pilot is taken when this share of its pulses lies
// within this part of their average: the pulses of ZERO and ONE bits, half or twice as long as each
// other, lie a third away from theirs.
constexpr float TONE_SHARE = 0.75f;
constexpr float TONE_TOLERANCE = 0.25f;
// A block without a pilot tone starts this many pulses after its pilot-like pulses at most. The pulse
// sequence ripper takes no more pulses at a time, so no start is passed over.
constexpr uint64_t DATA_SEARCH_PULSES = Rippers::B13_PulseSequence_Ripper::MAX_PULSES;

bool isStandardBaudRate(uint32_t baudRate) {
    for (uint32_t standard : MSX_BAUD_RATES) {
        const uint32_t distance = baudRate > standard ? baudRate - standard : standard - baudRate;
        if (distance < BAUD_RATE_TOLERANCE)
            return true;
    }
    return false;
}

} // namespace

MSX4B_Ripper::MSX4B_Ripper(WAV_Class& wav, uint8_t zeroPulses, uint8_t onePulses, uint8_t leadingValue,
                           uint8_t trailingValue, uint8_t leadingBits, uint8_t trailingBits, uint8_t msbFirst,
                           bool noPilot)
    : BlockRipper(wav), standardMsx(zeroPulses == MSX_ZERO_PULSES && onePulses == MSX_ONE_PULSES &&
                                    leadingValue == MSX_LEADING_VALUE &&
                                    trailingValue == MSX_TRAILING_VALUE && leadingBits == MSX_LEADING_BITS &&
                                    trailingBits == MSX_TRAILING_BITS && msbFirst == MSX_MSB_FIRST),
      zeroPulses(zeroPulses), onePulses(onePulses), leadingValue(leadingValue), trailingValue(trailingValue),
      leadingBits(leadingBits), trailingBits(trailingBits), msbFirst(msbFirst), noPilot(noPilot) {}

float MSX4B_Ripper::onePulseSamples() const {
    const float oneTStates = TSTATES_PER_SECOND_F / (4.0f * static_cast<float>(baudRate));
    return oneTStates * static_cast<float>(header->SamplesxSec) / TSTATES_PER_SECOND_F;
}

uint32_t MSX4B_Ripper::onePulseTStates() const {
    return static_cast<uint32_t>(TSTATES_PER_SECOND_F / (4.0f * static_cast<float>(baudRate)));
}

uint64_t MSX4B_Ripper::startOf(uint64_t k) const {
    if (exists(k))
        return pulseStarts[k];
    if (pulseCount() == 0)
        return 0;
    return uint64_t{pulseStarts.back()} + pulseLengths.back();
}

bool MSX4B_Ripper::checkPulse(uint32_t k) {
    for (uint64_t i = k; i < uint64_t{k} + SILENCE_LOOKAHEAD && exists(i); ++i) {
        if (lengthOf(i) > MAX_DATA_PULSE_SAMPLES)
            return true;
    }
    return false;
}

uint32_t MSX4B_Ripper::pulsesPerBit(uint8_t value) const {
    return value ? onePulses : zeroPulses;
}

float MSX4B_Ripper::bitPulseSamples(uint8_t value) const {
    const float one = onePulseSamples();
    return value ? one : 2.0f * one;
}

bool MSX4B_Ripper::bitPulsesFit(uint64_t k, uint8_t value, uint64_t& sum) const {
    const uint32_t n = pulsesPerBit(value);
    sum = 0;
    if (const BitRanges* rate = rangesAtRate()) {
        bool fit = true;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t length = lengthOf(k + i);
            sum += length;
            const bool edge = i == 0 || i == n - 1;
            fit &= (edge ? rate->edge[value] : rate->inner[value]).contains(length);
        }
        return fit;
    }
    const float expected = bitPulseSamples(value);
    // The first and last pulse of a bit may be off by half a ONE pulse, inner pulses by 16 percent.
    const float edgeFactor = value ? 2.0f : 1.0f;
    bool fit = true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t length = lengthOf(k + i);
        sum += length;
        const bool edge = i == 0 || i == n - 1;
        const float bound = edge ? 0.25f * edgeFactor * expected : 0.16f * expected;
        if (std::fabs(static_cast<float>(length) - expected) > bound)
            fit = false;
    }
    return fit;
}

const MSX4B_Ripper::BitRanges* MSX4B_Ripper::rangesAtRate() const {
    if (ranges.rate == baudRate && baudRate != 0)
        return &ranges;
    if (baudRate != lastRateAsked) {
        lastRateAsked = baudRate;
        timesAsked = 0;
    }
    if (baudRate == 0 || ++timesAsked < RANGES_AFTER_ASKS)
        return nullptr;
    // The very tests of bitPulsesFit and matchBit, asked of whole lengths.
    ranges.rate = baudRate;
    for (uint8_t value = 0; value <= 1; ++value) {
        const float expected = bitPulseSamples(value);
        const float edgeFactor = value ? 2.0f : 1.0f;
        const float edgeBound = 0.25f * edgeFactor * expected;
        const float innerBound = 0.16f * expected;
        const auto centre = static_cast<uint64_t>(std::llround(expected));
        ranges.edge[value] =
            LengthRange::around(centre, static_cast<uint64_t>(edgeBound) + 2, [&](uint64_t length) {
                return !(std::fabs(static_cast<float>(length) - expected) > edgeBound);
            });
        ranges.inner[value] =
            LengthRange::around(centre, static_cast<uint64_t>(innerBound) + 2, [&](uint64_t length) {
                return !(std::fabs(static_cast<float>(length) - expected) > innerBound);
            });
        const uint32_t n = pulsesPerBit(value);
        const float nominal = static_cast<float>(n) * expected;
        const float sumBound = 0.25f * static_cast<float>(n) * expected;
        ranges.sum[value] = LengthRange::around(
            static_cast<uint64_t>(std::llround(nominal)), static_cast<uint64_t>(sumBound) + 2,
            [&](uint64_t sum) { return std::fabs(static_cast<float>(sum) - nominal) <= sumBound; });
    }
    return &ranges;
}

bool MSX4B_Ripper::bitFitsPulses(uint64_t k, uint8_t value) const {
    uint64_t sum = 0;
    return bitExists(k, value) && bitPulsesFit(k, value, sum);
}

bool MSX4B_Ripper::bitCutShort(uint64_t k, uint8_t value, uint32_t& present, uint32_t cutAt) const {
    const uint32_t n = std::min(pulsesPerBit(value), cutAt);
    present = 0;
    if (n == 0 || baudRate == 0)
        return false;
    while (present < n && exists(k + present) && lengthOf(k + present) <= MAX_DATA_PULSE_SAMPLES)
        ++present;
    if (present == pulsesPerBit(value))
        return false;
    // The pulses before the cut: the first is an edge pulse, the others inner ones.
    const float expected = bitPulseSamples(value);
    const float edgeFactor = value ? 2.0f : 1.0f;
    for (uint32_t i = 0; i < present; ++i) {
        const float bound = i == 0 ? 0.25f * edgeFactor * expected : 0.16f * expected;
        if (std::fabs(static_cast<float>(lengthOf(k + i)) - expected) > bound)
            return false;
    }
    return true;
}

bool MSX4B_Ripper::silenceAhead(uint64_t k) {
    for (uint64_t m = 0; m < 4; ++m)
        if (checkPulse(static_cast<uint32_t>(k + m)))
            return true;
    return false;
}

bool MSX4B_Ripper::lastPulseIntoSilence(uint64_t k, uint8_t value) {
    const uint32_t n = pulsesPerBit(value);
    if (n < 2 || !bitExists(k, value) || !silenceAhead(k))
        return false;
    uint32_t present = 0;
    return bitCutShort(k, value, present, n - 1) &&
           static_cast<float>(lengthOf(k + n - 1)) > bitPulseSamples(value);
}

bool MSX4B_Ripper::readLastDataBit(uint64_t k, uint8_t& value, uint32_t& pulses) {
    uint32_t fitting = 0;
    for (uint8_t v = 0; v <= 1; ++v) {
        uint32_t present = 0;
        const bool cut = bitCutShort(k, v, present);
        if (cut ? present > 0 : matchBit(static_cast<uint32_t>(k), v) != 0 || lastPulseIntoSilence(k, v)) {
            ++fitting;
            value = v;
            pulses = cut ? present : pulsesPerBit(v);
        }
    }
    return fitting == 1;
}

bool MSX4B_Ripper::bitExists(uint64_t k, uint8_t value) const {
    const uint32_t n = pulsesPerBit(value);
    // Without a measured rate there is no expected length to compare with.
    return n != 0 && baudRate != 0 && exists(k + n - 1);
}

uint32_t MSX4B_Ripper::matchBit(uint32_t k, uint8_t value) const {
    const uint32_t n = pulsesPerBit(value);
    if (n == 0 || baudRate == 0 || !exists(uint64_t{k} + n - 1))
        return 0;
    if (ranges.rate == baudRate) {
        // Most calls, within a block: the tests as ranges of the rate already built.
        const uint32_t* p = pulseLengths.data() + k;
        const LengthRange& edge = ranges.edge[value];
        const LengthRange& inner = ranges.inner[value];
        bool fit = edge.contains(p[0]) && edge.contains(p[n - 1]);
        uint64_t sum = p[0] + (n > 1 ? uint64_t{p[n - 1]} : 0);
        for (uint32_t i = 1; i + 1 < n; ++i) {
            fit &= inner.contains(p[i]);
            sum += p[i];
        }
        return fit || ranges.sum[value].contains(sum) ? n : 0;
    }
    uint64_t sum = 0;
    if (bitPulsesFit(k, value, sum))
        return n;
    if (const BitRanges* rate = rangesAtRate())
        return rate->sum[value].contains(sum) ? n : 0;
    const float expected = bitPulseSamples(value);
    const float nominal = static_cast<float>(n) * expected;
    if (std::fabs(static_cast<float>(sum) - nominal) <= 0.25f * static_cast<float>(n) * expected)
        return n;
    return 0;
}

bool MSX4B_Ripper::pilotPulseBeforeLeadingBit(uint64_t j) const {
    uint64_t sum = 0;
    return bitExists(j, leadingValue) && bitExists(j + 1, leadingValue) &&
           !bitPulsesFit(j, leadingValue, sum) && bitPulsesFit(j + 1, leadingValue, sum);
}

uint32_t MSX4B_Ripper::predictFrame(uint32_t k0, int8_t bit, uint8_t value, bool withStartBit) const {
    uint64_t k = k0;
    if (bit >= 0) {
        k += value ? MSX_ONE_PULSES : MSX_ZERO_PULSES;
        if (verbose) {
            printTimePrefix(k);
            std::cout << "  Prediction using value " << (value ? "1" : "0") << '\n';
        }
    }
    if (!exists(k))
        return 0;
    for (int b = bit + 1; b <= 7; ++b) {
        const bool zero = matchBit(static_cast<uint32_t>(k), 0) != 0;
        const bool one = matchBit(static_cast<uint32_t>(k), 1) != 0;
        if (zero == one)
            return 0;
        const uint32_t n = zero ? MSX_ZERO_PULSES : MSX_ONE_PULSES;
        if (verbose) {
            printTimePrefix(k);
            std::cout << "    Bit#" << std::dec << b + 1 << (zero ? ": 0 OK" : ": 1 OK") << pulseList(k, n)
                      << '\n';
        }
        k += n;
        if (!exists(k))
            return 0;
    }
    if (!exists(k + 4) || matchBit(static_cast<uint32_t>(k), 1) == 0)
        return 0;
    if (verbose) {
        printTimePrefix(k);
        std::cout << "    Stop bit#1 OK " << pulseList(k, 4) << '\n';
    }
    if (!exists(k + 8) || matchBit(static_cast<uint32_t>(k + 4), 1) == 0)
        return 0;
    if (verbose) {
        printTimePrefix(k + 4);
        std::cout << "    Stop bit#2 OK " << pulseList(k + 4, 4) << '\n';
    }
    if (!withStartBit)
        return static_cast<uint32_t>(k + 8);
    // The next start bit may come after idle line. Pilot pulses read as a frame of ONE bits followed by
    // idle line, so after idle line only a start bit that fits pulse by pulse is taken.
    const uint64_t s = skipIdleBits(k + 8);
    if (!exists(s + 2) || matchBit(static_cast<uint32_t>(s), 0) == 0 || (s != k + 8 && !bitFitsPulses(s, 0)))
        return 0;
    if (verbose) {
        printTimePrefix(s);
        std::cout << "    Start bit OK " << pulseList(s, 2) << '\n';
    }
    return static_cast<uint32_t>(s + 2);
}

bool MSX4B_Ripper::pilotEndsAt(uint64_t j, uint32_t startPulses) const {
    // The last pilot pulse and the first pulse of a ZERO start bit sum to three ONE pulses, exactly
    // the edge of the ZERO bit's sum tolerance: on a clean recording they pass for a start bit about
    // half the time, and the frames would then be read one pulse off. Such a pulse stays pilot when
    // the bit at j fits only by its sum while the bit one pulse on fits pulse by pulse.
    if (!predictive)
        return !pilotPulseBeforeLeadingBit(j);
    // With prediction the tone ends only where a whole frame and the next start bit follow, so that a
    // damaged pilot pulse does not cut it short. A frame read one pulse off can fit by chance, so the
    // pulse above stays pilot also when a frame fits one pulse on.
    if (predictFrame(static_cast<uint32_t>(j + startPulses), -1, 0, true) == 0)
        return false;
    return !(pilotPulseBeforeLeadingBit(j) &&
             predictFrame(static_cast<uint32_t>(j + 1 + startPulses), -1, 0, true) != 0);
}

uint32_t MSX4B_Ripper::detectPilot(uint32_t k) {
    if (!exists(k) || (k >= noPilotFrom && k < noPilotTo))
        return 0;
    const uint32_t startPulses = pulsesPerBit(leadingValue);
    float count = 1.0f;
    float sum = static_cast<float>(lengthOf(k));
    float average = 0.0f;
    uint64_t j = uint64_t{k} + 1;
    for (; exists(j); ++j) {
        average = sum / count;
        baudRate = static_cast<uint32_t>(static_cast<float>(header->SamplesxSec) * 0.25f / average);
        if (lengthOf(j) > MAX_PILOT_PULSE_SAMPLES)
            break;
        if (count > MIN_PULSES_BEFORE_LEADING_BIT && matchBit(static_cast<uint32_t>(j), leadingValue) != 0 &&
            pilotEndsAt(j, startPulses))
            break;
        count += 1.0f;
        sum += static_cast<float>(lengthOf(j));
    }
    if (average == 0.0f || count < MIN_PILOT_PULSES ||
        matchBit(static_cast<uint32_t>(j), leadingValue) == 0) {
        if (j - k >= kLongScanPulses)
            provePilotAbsent(k, j);
        return 0;
    }
    return static_cast<uint32_t>(count);
}

bool MSX4B_Ripper::bitPossible(uint64_t j, uint8_t value, double low, double high) const {
    const uint32_t n = pulsesPerBit(value);
    if (n == 0 || !exists(j + n - 1))
        return false;
    // matchBit fits every pulse, the first within a quarter of the expected length times the edge
    // factor, or the sum within a quarter of n expected lengths; the margin covers the rounding of its
    // single-precision arithmetic many times over.
    constexpr double margin = 1e-4;
    const double edge = 0.25 * (value ? 2.0 : 1.0);
    const double first = lengthOf(j);
    if (first >= low * (1.0 - edge) * (1.0 - margin) && first <= high * (1.0 + edge) * (1.0 + margin))
        return true;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += lengthOf(j + i);
    return static_cast<double>(sum) >= n * low * 0.75 * (1.0 - margin) &&
           static_cast<double>(sum) <= n * high * 1.25 * (1.0 + margin);
}

void MSX4B_Ripper::provePilotAbsent(uint64_t k, uint64_t stop) {
    // A scan from any start s in k+1 .. stop-1 meets no pulse longer than 50 samples before `stop`, so
    // it ends there, or earlier where a leading bit fits and the pilot is taken to end. Its average is
    // that of pulses of this run, give or take the rounding of its single-precision sum (and a count
    // that stops growing at 2^24); so is the rate that matchBit uses.
    const PulseRunBounds run = PulseRunBounds::of(pulseLengths, k + 1, stop, 1);
    const double rounding = floatRoundingBound(static_cast<double>(run.totalSamples));
    const double lowAverage = (run.shortest - rounding) * (1.0 - 1e-5);
    double highAverage = run.longest + rounding;
    if (stop - (k + 1) > (uint64_t{1} << 24))
        highAverage = std::max(highAverage, static_cast<double>(run.totalSamples) / 16777216.0 + rounding);
    highAverage *= 1.0 + 1e-5;
    if (lowAverage <= 0.0)
        return;
    // The rate is SamplesxSec / 4 over the average, truncated; a ONE pulse lasts SamplesxSec / 4 over
    // the rate. One rate more or less covers the rounding on the way.
    const double quarterRate = static_cast<double>(header->SamplesxSec) * 0.25;
    const double highestRate = std::floor(quarterRate / lowAverage) + 1.0;
    const double lowestRate = std::max(1.0, std::floor(quarterRate / highAverage) - 1.0);
    const double factor = leadingValue ? 1.0 : 2.0;
    const double shortestExpected = factor * quarterRate / highestRate;
    const double longestExpected = factor * quarterRate / lowestRate;
    // The leading bit is only looked for after 20 pilot pulses.
    for (uint64_t j = k + 1 + static_cast<uint64_t>(MIN_PULSES_BEFORE_LEADING_BIT); j < stop; ++j) {
        if (bitPossible(j, leadingValue, shortestExpected, longestExpected))
            return;
    }
    // At `stop` the scan ends without a pilot at the end of the list, with fewer than 500 pulses, or
    // when no leading bit fits there.
    uint64_t from = k + 1;
    if (exists(stop) && bitPossible(stop, leadingValue, shortestExpected, longestExpected))
        from = std::max<uint64_t>(
            from, stop > MIN_PILOT_PULSES ? stop - static_cast<uint64_t>(MIN_PILOT_PULSES) + 1 : 0);
    noPilotFrom = from;
    noPilotTo = stop;
}

bool MSX4B_Ripper::measureRateOnData(uint64_t k) {
    // The lengths of the pulses up to the silence, as counts per length: data pulses are at most 49
    // samples long.
    uint32_t counts[MAX_DATA_PULSE_SAMPLES + 1] = {};
    uint32_t shortest = MAX_DATA_PULSE_SAMPLES;
    uint32_t longest = 0;
    for (uint64_t e = k; e < k + RATE_WINDOW_PULSES && exists(e) && lengthOf(e) <= MAX_DATA_PULSE_SAMPLES;
         ++e) {
        ++counts[lengthOf(e)];
        shortest = std::min(shortest, lengthOf(e));
        longest = std::max(longest, lengthOf(e));
    }
    if (static_cast<float>(longest) < MIN_ZERO_TO_ONE * static_cast<float>(shortest))
        return false;
    // Two kinds of pulses, split where the means of the two kinds meet.
    float split = 0.5f * static_cast<float>(shortest + longest);
    float shortSum = 0.0f, longSum = 0.0f, shortCount = 0.0f, longCount = 0.0f;
    for (int pass = 0; pass < 16; ++pass) {
        shortSum = longSum = shortCount = longCount = 0.0f;
        for (uint32_t length = shortest; length <= longest; ++length) {
            const float n = static_cast<float>(counts[length]);
            if (static_cast<float>(length) < split) {
                shortSum += n * static_cast<float>(length);
                shortCount += n;
            } else {
                longSum += n * static_cast<float>(length);
                longCount += n;
            }
        }
        if (shortCount == 0.0f || longCount == 0.0f)
            return false;
        const float next = 0.5f * (shortSum / shortCount + longSum / longCount);
        if (next == split)
            break;
        split = next;
    }
    const float ratio = (longSum / longCount) / (shortSum / shortCount);
    if (ratio < MIN_ZERO_TO_ONE || ratio > MAX_ZERO_TO_ONE)
        return false;
    // A ZERO pulse counts as two ONE pulses.
    const float one = (shortSum + 0.5f * longSum) / (shortCount + longCount);
    baudRate = static_cast<uint32_t>(static_cast<float>(header->SamplesxSec) * 0.25f / one);
    return baudRate != 0;
}

bool MSX4B_Ripper::isTone(uint64_t first, uint32_t count) const {
    float sum = 0.0f;
    for (uint64_t k = first; k < first + count; ++k)
        sum += static_cast<float>(lengthOf(k));
    const float average = sum / static_cast<float>(count);
    uint32_t near = 0;
    for (uint64_t k = first; k < first + count; ++k)
        if (std::fabs(static_cast<float>(lengthOf(k)) - average) <= TONE_TOLERANCE * average)
            ++near;
    return static_cast<float>(near) >= TONE_SHARE * static_cast<float>(count);
}

bool MSX4B_Ripper::pilotLikePulse(uint64_t k) const {
    const float one = onePulseSamples();
    return exists(k) && std::fabs(static_cast<float>(lengthOf(k)) - one) <= 0.5f * one;
}

uint64_t MSX4B_Ripper::cleanFrameEnd(uint64_t k, uint8_t& value, bool& cut) const {
    value = 0;
    cut = false;
    for (uint32_t i = 0; i < leadingBits; ++i) {
        if (!bitFitsPulses(k, leadingValue))
            return 0;
        k += pulsesPerBit(leadingValue);
    }
    for (uint32_t t = 0; t < 8; ++t) {
        const bool zero = bitFitsPulses(k, 0);
        const bool one = bitFitsPulses(k, 1);
        uint8_t bit = one ? 1 : 0;
        uint32_t pulses = pulsesPerBit(bit);
        if (zero == one) {
            // Only the last data bit may be cut short, and then it ends the frame.
            uint32_t zeroPulsesThere = 0, onePulsesThere = 0;
            const bool zeroCut = bitCutShort(k, 0, zeroPulsesThere) && zeroPulsesThere > 0;
            const bool oneCut = bitCutShort(k, 1, onePulsesThere) && onePulsesThere > 0;
            if (t != 7 || zero || zeroCut == oneCut)
                return 0;
            bit = oneCut ? 1 : 0;
            pulses = oneCut ? onePulsesThere : zeroPulsesThere;
            cut = true;
        }
        if (bit)
            value |= static_cast<uint8_t>(msbFirst ? 0x80 >> t : 1 << t);
        k += pulses;
        if (cut)
            return k;
    }
    for (uint32_t j = 0; j < trailingBits; ++j) {
        if (!bitFitsPulses(k, trailingValue)) {
            uint32_t present = 0;
            if (!bitCutShort(k, trailingValue, present))
                return 0;
            cut = true;
            return k + present;
        }
        k += pulsesPerBit(trailingValue);
    }
    return skipIdleBits(k);
}

bool MSX4B_Ripper::framesDecodeFrom(uint64_t k) const {
    uint64_t e = k;
    for (uint32_t frames = 1;; ++frames) {
        uint8_t value = 0;
        bool cut = false;
        const uint64_t next = cleanFrameEnd(e, value, cut);
        if (next == 0)
            return false;
        if (frames >= FRAMES_WITHOUT_PILOT)
            return true;
        if (cut || !exists(next))
            return false;
        e = next;
    }
}

uint64_t MSX4B_Ripper::alignOnLeader(uint64_t k) const {
    // Whether leader frames followed by a sync frame start at c.
    const auto leaderAt = [this](uint64_t c) {
        uint8_t value = 0;
        bool cut = false;
        uint32_t leaderFrames = 0;
        for (uint64_t next = cleanFrameEnd(c, value, cut); next != 0 && value == LEADER_BYTE && !cut;
             next = cleanFrameEnd(c, value, cut)) {
            ++leaderFrames;
            c = next;
        }
        return leaderFrames > 0 && cleanFrameEnd(c, value, cut) != 0 && value == SYNC_BYTE;
    };
    uint64_t c = k;
    for (uint32_t bit = 0; bit < 8u + trailingBits; ++bit) {
        if (leaderAt(c))
            return c;
        const bool zero = bitFitsPulses(c, 0);
        const bool one = bitFitsPulses(c, 1);
        if (zero == one)
            break;
        c += pulsesPerBit(one ? 1 : 0);
    }
    return k;
}

bool MSX4B_Ripper::findDataStart(uint64_t k, DataStart& start) {
    const uint32_t rateBefore = baudRate;
    if (!measureRateOnData(k)) {
        baudRate = rateBefore;
        return false;
    }
    uint64_t pilotEnd = k;
    while (pilotEnd - k < 65535 && pilotLikePulse(pilotEnd))
        ++pilotEnd;
    for (uint64_t p = k; p < pilotEnd + DATA_SEARCH_PULSES && exists(p); ++p) {
        // A block does not span a silence.
        if (lengthOf(p) > MAX_DATA_PULSE_SAMPLES)
            break;
        if (!framesDecodeFrom(p))
            continue;
        start.baudRate = baudRate;
        start.data = leadingBits == 0 ? alignOnLeader(p) : p;
        start.pilot = start.data;
        while (start.pilot > k && pilotLikePulse(start.pilot - 1))
            --start.pilot;
        return true;
    }
    baudRate = rateBefore;
    return false;
}

void MSX4B_Ripper::makePulseSequence(uint64_t end) {
    std::vector<uint16_t> tStates;
    uint64_t k = pulseIndex;
    for (; k < end && tStates.size() < B13_PulseSequence_Ripper::MAX_PULSES; ++k)
        tStates.push_back(B13_PulseSequence_Ripper::tStatesOf(lengthOf(k), header->SamplesxSec));
    printTimePrefix(pulseIndex);
    std::cout << std::dec << RESULT << "Detected #13 Pulse Sequence Block (" << tStates.size() << " pulses)"
              << RESET << '\n';
    printTimePrefix(k);
    std::cout << RESULT << "Adding #13 Pulse Sequence Block" << RESET << '\n';
    pulseIndex = k;
    block = new TZX_Blocks::Block13(tStates);
}

void MSX4B_Ripper::packConfiguration() {
    // Pulse counts are stored modulo 16 in their nibble: 16 is 0.
    bitConfig = static_cast<uint8_t>((zeroPulses & 0x0F) << 4 | (onePulses & 0x0F));
    byteConfig =
        static_cast<uint8_t>((leadingBits & 0x03) << 6 | (leadingValue & 0x01) << 5 |
                             (trailingBits & 0x03) << 3 | (trailingValue & 0x01) << 2 | (msbFirst & 0x01));
}

void MSX4B_Ripper::readData(std::vector<uint8_t>& data, uint16_t& last) {
    last = 0;
    while (!atEnd()) {
        bytesRead = data.size();
        last = readByte();
        if (last >= END_OF_PULSES)
            return;
        const auto byte = static_cast<uint8_t>(last);
        if (verbose)
            printByteLine(pulseIndex, data.size(), byte);
        data.push_back(byte);
        bytesRead = data.size();
        if (last & LAST_BYTE) {
            last = SILENCE_FOLLOWS;
            return;
        }
    }
}

void MSX4B_Ripper::skipNoiseAfterData() {
    const uint64_t from = pulseIndex;
    const uint32_t samplesSkipped = skipInvalidPulses();
    if (pulseIndex == from)
        return;
    printTimePrefix(from);
    printWarningTag();
    noteWarning(from);
    std::cout << ": Skipping " << std::dec << pulseIndex - from << " pulses after data block for "
              << static_cast<float>(samplesSkipped) / static_cast<float>(header->SamplesxSec) << "sec"
              << '\n';
}

void MSX4B_Ripper::measurePause() {
    // The pause field is 16 bits wide; a longer silence keeps the longest pause it can hold.
    pauseMs = static_cast<uint16_t>(skipSilence(std::numeric_limits<uint16_t>::max()));
}

RipEvent& MSX4B_Ripper::noteBitEvent(RipEventKind kind, uint64_t k, uint32_t bit, uint8_t value,
                                     bool warning) {
    RipEvent& event = noteEvent(kind, k);
    event.byteIndex = bytesRead;
    event.bit = static_cast<int8_t>(bit);
    event.value = value;
    event.warning = warning;
    return event;
}

void MSX4B_Ripper::noteWarning(uint64_t k) {
    RipEvent& event = noteEvent(RipEventKind::OtherWarning, k);
    event.byteIndex = bytesRead;
    event.warning = true;
}

void MSX4B_Ripper::reportPilot(uint64_t first, const char* label, bool withPilot) {
    printTimePrefix(first);
    std::cout << RESULT << "Detected #4B " << label
              << (withPilot ? " Pilot tone (" : " data without pilot tone (") << std::dec << baudRate
              << " bauds)" << RESET << '\n';
    if (standardMsx && !isStandardBaudRate(baudRate)) {
        printTimePrefix(first);
        printWarningTag();
        noteWarning(first);
        std::cout << ": No standard baudrate!" << '\n';
    }
}

void MSX4B_Ripper::setTimings(uint32_t pilotCount) {
    const uint32_t oneTStates = onePulseTStates();
    pilotPulseLength = static_cast<uint16_t>(oneTStates);
    onePulseLength = static_cast<uint16_t>(oneTStates);
    zeroPulseLength = static_cast<uint16_t>(2 * oneTStates);
    // The pilot count field is 16 bits wide; a longer tone keeps the longest count it can hold.
    pilotPulses = static_cast<uint16_t>(std::min<uint32_t>(pilotCount, 65535));
}

void MSX4B_Ripper::enterData(uint64_t first, uint32_t pilotCount) {
    uint64_t j = first + pilotCount;
    if (lengthOf(j) > MAX_PILOT_PULSE_SAMPLES) {
        printTimePrefix(j);
        std::cout << "Pulse aberration found, skip & continue with header detection..." << '\n';
        ++j;
    }
    const float seconds =
        static_cast<float>(startOf(j) - startOf(first)) / static_cast<float>(header->SamplesxSec);
    pulseIndex = j;
    printTimePrefix(j);
    std::cout << "Header pulses: " << std::dec << pilotPulses << " in " << seconds << " seconds"
              << pulseList(j, 4) << '\n';
    if (standardMsx && pilotPulses < SHORT_MSX_PILOT_PULSES) {
        printTimePrefix(j);
        printWarningTag();
        noteWarning(j);
        std::cout << ": Detected header with very few pulses... " << '\n';
    }
}

bool MSX4B_Ripper::ripBlock() {
    block = nullptr;
    pauseMs = pilotPulseLength = pilotPulses = zeroPulseLength = onePulseLength = 0;
    bytesRead = 0;
    packConfiguration();
    const char* label = standardMsx ? "MSX" : "KCS";
    // Prediction knows only the MSX frame: any other framing switches it off for every ripper.
    if (!standardMsx)
        setPredictive(false);

    const uint64_t first = pulseIndex;
    lookForPilot = true;
    // Data that start at once, or after a pilot too short to be one, are read as they are: their own
    // pulses could pass for a pilot tone.
    DataStart start;
    const bool dataFound = noPilot && findDataStart(first, start);
    const bool pilotTooShort =
        dataFound && start.pilot == first && static_cast<float>(start.data - first) < MIN_PILOT_PULSES;
    uint32_t pilotCount = 0;
    bool withPilot = false;
    if (!pilotTooShort) {
        pilotCount = detectPilot(static_cast<uint32_t>(first));
        // Where blocks may come without one, a pilot must also be a tone: a leader of bytes passes
        // the pilot test as well.
        withPilot = baudRate != 0 && pilotCount != 0 && (!noPilot || isTone(first, pilotCount));
    }
    if (!withPilot) {
        if (!dataFound)
            return false;
        // What comes before the pilot-like pulses and the frames is kept as it is.
        if (start.pilot > first) {
            makePulseSequence(start.pilot);
            return true;
        }
        baudRate = start.baudRate;
        pilotCount = static_cast<uint32_t>(start.data - first);
        // ONE bits of frames without leading bits cannot be told from a pilot tone.
        lookForPilot = leadingBits != 0;
    }
    reportPilot(first, label, withPilot);
    setTimings(pilotCount);
    enterData(first, pilotCount);

    std::vector<uint8_t> data;
    uint16_t last = 0;
    readData(data, last);
    printTimePrefix(pulseIndex);
    std::cout << "Extracted data: " << std::dec << data.size() << " bytes" << '\n';
    // A pilot right behind the data belongs to the next block: nothing is skipped.
    if (last != PILOT_FOLLOWS)
        skipNoiseAfterData();
    measurePause();

    if (pilotPulses == 0 && data.empty())
        return false;
    block = new TZX_Blocks::Block4B(pauseMs, pilotPulseLength, pilotPulses, zeroPulseLength, onePulseLength,
                                    bitConfig, byteConfig, data);
    printTimePrefix(pulseIndex);
    std::cout << RESULT << "Adding #4B " << label << " Block" << RESET << '\n';
    return true;
}

} // namespace Rippers
