#include "rippers/B11_Turbo_Ripper.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "console/Console.h"
#include "tzx/Blocks.h"
#include "tzx/RomTiming.h"

namespace Rippers {

namespace {

using namespace Console;

// The whole silence is reported; the block keeps what its 16-bit pause holds.
constexpr uint32_t kLongestReportedPauseMs = std::numeric_limits<uint32_t>::max();
// Every bit of the last byte is used: a block is read in whole bytes.
constexpr uint8_t kWholeByte = 8;

// Within `share` of `expected`, as the standard speed ripper tests a length.
bool within(float length, float expected, float share) {
    return std::fabs(length - expected) <= share * expected;
}

// The median of some pulse lengths (reordered), and the mean of those near it: one cluster of bit
// pulses without the odd pulse that noise split or joined. Near is within the bit tolerance and a
// sample more, since each edge of a pulse falls on a whole sample: a pulse of 5.4 samples comes as 5
// or 6.
float clusterMean(std::vector<uint32_t>& lengths) {
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    const auto median = static_cast<float>(*middle);
    uint64_t total = 0;
    uint32_t count = 0;
    for (uint32_t length : lengths) {
        if (std::fabs(static_cast<float>(length) - median) <= StandardTolerance::kBitShare * median + 1.0f) {
            total += length;
            ++count;
        }
    }
    return static_cast<float>(total) / static_cast<float>(count);
}

// The edges of a run of pulses against a straight line, by least squares in double precision: where
// the run's edges lie between two samples. None where the run is too short or an edge strays from the
// line (a pulse lost, split or of the other bit value).
struct EdgeFit {
    static constexpr size_t kFewestEdges = 16;
    // The furthest an edge may lie from the line, in samples.
    static constexpr double kStray = 1.5;

    double offset = 0.0; // the line, less the edge it is asked about
    double spread = 0.0; // root mean square of the edges about the line
    double zero = 0.0;   // the pulse lengths of the data's line, in samples
    double one = 0.0;
};

// Edges e_j (e_0 = 0, the start of the first pulse) against e = a + p * j; the line at the end of the
// last pulse, less that edge: where the run ends, from all its edges.
std::optional<EdgeFit> fitRunEnd(std::span<const uint32_t> lengths) {
    const size_t n = lengths.size();
    if (n < EdgeFit::kFewestEdges)
        return std::nullopt;
    double sx = 0, sy = 0, sxx = 0, sxy = 0, edge = 0;
    for (size_t j = 0; j < n; ++j) {
        const auto x = static_cast<double>(j);
        sx += x;
        sy += edge;
        sxx += x * x;
        sxy += x * edge;
        edge += lengths[j];
    }
    const auto count = static_cast<double>(n);
    const double p = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    const double a = (sy - p * sx) / count;
    double squares = 0;
    edge = 0;
    for (size_t j = 0; j < n; ++j) {
        const double residual = edge - (a + p * static_cast<double>(j));
        if (std::fabs(residual) > EdgeFit::kStray)
            return std::nullopt;
        squares += residual * residual;
        edge += lengths[j];
    }
    return EdgeFit{a + p * count - edge, std::sqrt(squares / count), 0.0, 0.0};
}

// Edges e_j of data pulses (e_0 = 0) against e = c + z * zeros(j) + o * ones(j), the counts of ZERO and
// ONE pulses before pulse j: c, where the data starts, and the lengths z and o, from its first edges.
std::optional<EdgeFit> fitDataStart(std::span<const uint32_t> lengths, const std::vector<bool>& ones) {
    const size_t n = std::min(lengths.size(), ones.size());
    if (n < EdgeFit::kFewestEdges)
        return std::nullopt;
    // The normal equations of (c, z, o) over the rows (1, zeros, ones), and the edges on the right.
    double m[3][4] = {};
    double zeros = 0, onesBefore = 0, edge = 0;
    for (size_t j = 0; j < n; ++j) {
        const double row[3] = {1.0, zeros, onesBefore};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
            m[r][3] += row[r] * edge;
        }
        (ones[j] ? onesBefore : zeros) += 1.0;
        edge += lengths[j];
    }
    // Gauss-Jordan elimination with partial pivoting; data of one bit value leaves it singular.
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        if (std::fabs(m[pivot][col]) < 1e-9)
            return std::nullopt;
        std::swap(m[col], m[pivot]);
        for (int r = 0; r < 3; ++r) {
            if (r == col)
                continue;
            const double factor = m[r][col] / m[col][col];
            for (int c = col; c < 4; ++c)
                m[r][c] -= factor * m[col][c];
        }
    }
    const double start = m[0][3] / m[0][0];
    const double zero = m[1][3] / m[1][1];
    const double one = m[2][3] / m[2][2];
    double squares = 0;
    zeros = onesBefore = edge = 0;
    for (size_t j = 0; j < n; ++j) {
        const double residual = edge - (start + zero * zeros + one * onesBefore);
        if (std::fabs(residual) > EdgeFit::kStray)
            return std::nullopt;
        squares += residual * residual;
        (ones[j] ? onesBefore : zeros) += 1.0;
        edge += lengths[j];
    }
    return EdgeFit{start, std::sqrt(squares / static_cast<double>(n)), zero, one};
}

} // namespace

B11_Turbo_Ripper::B11_Turbo_Ripper(WAV_Class& wav, StandardTolerance tolerance)
    : B10_Standard_Ripper(wav, tolerance) {}

float B11_Turbo_Ripper::toTStates(float samples) const {
    return samples * TSTATES_PER_SECOND_F / static_cast<float>(header->SamplesxSec);
}

B11_Turbo_Ripper::Tone B11_Turbo_Ripper::scanTone(uint64_t k) const {
    Tone tone;
    if (k + 1 >= pulseLengths.size())
        return tone;
    tone.pulses = 2;
    tone.samples = uint64_t{pulseLengths[k]} + pulseLengths[k + 1];
    for (uint64_t j = k + 2; j < pulseLengths.size() && tone.pulses <= kMaxPilotPulses; ++j) {
        const float mean = tone.mean();
        const uint32_t length = pulseLengths[j];
        const uint64_t lastThree = uint64_t{pulseLengths[j - 2]} + pulseLengths[j - 1] + length;
        if (tone.pulses > 4 &&
            std::fabs(static_cast<float>(lastThree) - 3.0f * mean) > StandardTolerance::kDriftShare * mean)
            break;
        if (tone.pulses > 2 && static_cast<float>(length) <= StandardTolerance::kSyncPulseShare * mean)
            break;
        ++tone.pulses;
        tone.samples += length;
    }
    return tone;
}

bool B11_Turbo_Ripper::measureBits(uint64_t first, float pilotSamples, float& zero, float& one) const {
    // Pulse by pulse, not by pairs: a pulse that noise splits or joins would shift every pair after it.
    // The pulses end at a silence, or where the next block's pilot follows without one: a run of
    // pulses at this pilot's length, which no bit has.
    std::vector<uint32_t> pulses;
    uint32_t pilotLike = 0;
    for (uint64_t j = first; j < pulseLengths.size() && pulses.size() < kMeasuredPulses; ++j) {
        if (isMillisecondPulse(static_cast<uint32_t>(j)))
            break;
        const bool atPilot =
            within(static_cast<float>(pulseLengths[j]), pilotSamples, StandardTolerance::kBitShare);
        pilotLike = atPilot ? pilotLike + 1 : 0;
        if (pilotLike > kNextPilotPulses) {
            pulses.resize(pulses.size() - kNextPilotPulses);
            break;
        }
        pulses.push_back(pulseLengths[j]);
    }
    if (pulses.size() < kFewestPulses)
        return false;
    // Two clusters by iterated halving: the threshold halfway between the means on either side of it,
    // from halfway between the tenth and the ninetieth percentile, which the odd pulse does not move.
    std::vector<uint32_t> sorted = pulses;
    std::sort(sorted.begin(), sorted.end());
    float threshold = (static_cast<float>(sorted[sorted.size() / 10]) +
                       static_cast<float>(sorted[sorted.size() * 9 / 10])) /
                      2.0f;
    std::vector<uint32_t> shorter;
    std::vector<uint32_t> longer;
    for (int round = 0; round < 32; ++round) {
        shorter.clear();
        longer.clear();
        for (uint32_t length : pulses)
            (static_cast<float>(length) <= threshold ? shorter : longer).push_back(length);
        const auto mean = [](const std::vector<uint32_t>& part) {
            uint64_t total = 0;
            for (uint32_t length : part)
                total += length;
            return static_cast<float>(total) / static_cast<float>(part.size());
        };
        if (shorter.empty() || longer.empty())
            break;
        const float next = (mean(shorter) + mean(longer)) / 2.0f;
        if (next == threshold)
            break;
        threshold = next;
    }
    zero = 0.0f;
    one = 0.0f;
    // A cluster of a handful of pulses is what noise made of a block of one bit value.
    const size_t fewest = std::max<size_t>(2, pulses.size() / 100);
    if (shorter.size() >= fewest && longer.size() >= fewest) {
        zero = clusterMean(shorter);
        one = clusterMean(longer);
    }
    // Data of the scheme is pulses of these two lengths, but for the odd one that noise split or joined.
    const auto near = [](uint32_t length, float expected) {
        return std::fabs(static_cast<float>(length) - expected) <=
               StandardTolerance::kBitShare * expected + 1.0f;
    };
    size_t fitting = 0;
    for (uint32_t length : pulses)
        fitting += (near(length, zero) || near(length, one)) ? 1 : 0;
    if (zero != 0.0f && static_cast<float>(fitting) < kFittingShare * static_cast<float>(pulses.size()))
        return false;
    // Two lengths only where the bit tolerance keeps them apart; otherwise every bit has one value, and
    // the other is taken at the ROM's ratio, the one its ratio to the pilot is nearer to.
    const float apart = (1.0f + StandardTolerance::kBitShare) / (1.0f - StandardTolerance::kBitShare);
    if (zero == 0.0f || one < apart * zero) {
        const float length = clusterMean(pulses);
        const float romZero = static_cast<float>(RomTiming::zeroTStates) / RomTiming::pilotTStates;
        const float romOne = static_cast<float>(RomTiming::oneTStates) / RomTiming::pilotTStates;
        const float ratio = length / pilotSamples;
        const float romRatio = static_cast<float>(RomTiming::oneTStates) / RomTiming::zeroTStates;
        if (ratio * ratio < romZero * romOne) {
            zero = length;
            one = length * romRatio;
        } else {
            one = length;
            zero = length / romRatio;
        }
    }
    return true;
}

void B11_Turbo_Ripper::proveToneTooLong(uint64_t k) {
    // A scan ends only at a pulse of at most 0.55 of its mean or where three pulses drift from it by
    // half a pulse. While no pulse is that short beside the longest of the run, and every three pulses
    // lie between 2.5 times the longest and 3.5 times the shortest, neither can happen for any mean of
    // the run: every scan from a start in it runs to its end, and is too long where that is far enough.
    constexpr double margin = 1e-4;
    uint32_t shortest = pulseLengths[k];
    uint32_t longest = shortest;
    uint64_t lowestThree = std::numeric_limits<uint64_t>::max();
    uint64_t highestThree = 0;
    uint64_t end = k + 1;
    for (; end < pulseLengths.size(); ++end) {
        const uint32_t length = pulseLengths[end];
        const uint32_t low = std::min(shortest, length);
        const uint32_t high = std::max(longest, length);
        uint64_t lowThree = lowestThree;
        uint64_t highThree = highestThree;
        if (end >= k + 2) {
            const uint64_t three = uint64_t{pulseLengths[end - 2]} + pulseLengths[end - 1] + length;
            lowThree = std::min(lowThree, three);
            highThree = std::max(highThree, three);
        }
        const bool steady = low > StandardTolerance::kSyncPulseShare * high * (1.0 + margin) &&
                            (end < k + 2 || (static_cast<double>(lowThree) >= 2.5 * high * (1.0 + margin) &&
                                             static_cast<double>(highThree) <= 3.5 * low * (1.0 - margin)));
        if (!steady)
            break;
        shortest = low;
        longest = high;
        lowestThree = lowThree;
        highestThree = highThree;
    }
    if (end - k > kMaxPilotPulses) {
        noToneFrom = k;
        noToneTo = end - kMaxPilotPulses;
    }
}

std::optional<B11_Turbo_Ripper::Measured> B11_Turbo_Ripper::measure(uint64_t k) {
    if (k >= noToneFrom && k < noToneTo)
        return std::nullopt;
    const Tone tone = scanTone(k);
    if (tone.pulses > kMaxPilotPulses)
        proveToneTooLong(k);
    if (tone.pulses < kMinPilotPulses || tone.pulses > kMaxPilotPulses)
        return std::nullopt;
    const float pilot = tone.mean();
    const uint64_t syncs = k + tone.pulses;
    if (syncs + 1 >= pulseLengths.size() || pilot >= static_cast<float>(header->SamplesxSec / 1000))
        return std::nullopt;
    const auto isSync = [&](uint64_t j) {
        return static_cast<float>(pulseLengths[j]) <= StandardTolerance::kSyncPulseShare * pilot;
    };
    if (!isSync(syncs) || !isSync(syncs + 1))
        return std::nullopt;
    Measured block;
    if (!measureBits(syncs + 2, pilot, block.zeroSamples, block.oneSamples))
        return std::nullopt;
    // A tone at the length of either bit is a run of data bits, not a pilot.
    if (within(pilot, block.zeroSamples, StandardTolerance::kBitShare) ||
        within(pilot, block.oneSamples, StandardTolerance::kBitShare))
        return std::nullopt;
    block.pilotPulses = tone.pulses;
    block.pilotSamples = pilot;
    block.pilotTStates = static_cast<uint16_t>(toTStates(pilot));
    block.sync1TStates = static_cast<uint16_t>(toTStates(static_cast<float>(pulseLengths[syncs])));
    block.sync2TStates = static_cast<uint16_t>(toTStates(static_cast<float>(pulseLengths[syncs + 1])));
    block.zeroTStates = static_cast<uint16_t>(toTStates(block.zeroSamples));
    block.oneTStates = static_cast<uint16_t>(toTStates(block.oneSamples));
    return block;
}

bool B11_Turbo_Ripper::hasRomBits(const Measured& block, float share) const {
    return within(block.zeroSamples, expectedLength(kZeroTStates), share) &&
           within(block.oneSamples, expectedLength(kOneTStates), share);
}

void B11_Turbo_Ripper::refineTimings(uint64_t start, const std::vector<uint8_t>& bytes, Measured& m) const {
    // Each pulse of a bit is known to the sample only, but every edge of the data lies on one line of
    // its ZERO and ONE lengths once the bits are known: that line gives the lengths of a short block
    // better than the means of its pulses do, since its error does not grow with the pulses counted.
    // A sync is one pulse, its edges known to the sample only. The end of the pilot and the start of the
    // data come from lines through many edges, so the two syncs together are known to a fraction of a
    // sample, the edge between them to half a sample (more where the pilot's edges stray).
    const uint64_t syncs = start + m.pilotPulses;
    const uint32_t fitted = std::min(m.pilotPulses, kFittedPulses);
    const uint64_t dataPulses = std::min<uint64_t>(
        {uint64_t{kFittedPulses}, 16 * uint64_t{bytes.size()}, pulseLengths.size() - (syncs + 2)});
    std::vector<bool> ones(dataPulses);
    for (uint64_t j = 0; j < dataPulses; ++j)
        ones[j] = (bytes[j / 16] >> (7 - j / 2 % 8)) & 1;
    const std::optional<EdgeFit> pilotEnd = fitRunEnd(pulseLengths.subspan(syncs - fitted, fitted));
    const std::optional<EdgeFit> dataStart = fitDataStart(pulseLengths.subspan(syncs + 2, dataPulses), ones);
    if (!dataStart)
        return;
    m.zeroTStates = static_cast<uint16_t>(toTStates(static_cast<float>(dataStart->zero)));
    m.oneTStates = static_cast<uint16_t>(toTStates(static_cast<float>(dataStart->one)));
    if (!pilotEnd)
        return;
    const double sum = static_cast<double>(pulseLengths[syncs]) + pulseLengths[syncs + 1] - pilotEnd->offset +
                       dataStart->offset;
    const double measured = static_cast<double>(pulseLengths[syncs]) - pilotEnd->offset;
    const double halfWidth = std::max(0.5, 2.0 * pilotEnd->spread);
    // Where the edge allows it, the syncs keep the ROM's proportion, as loaders that scale the ROM's
    // timings do; elsewhere the edge decides.
    const double romShare =
        double{RomTiming::sync1TStates} / (double{RomTiming::sync1TStates} + RomTiming::sync2TStates);
    const double romFirst = sum * romShare;
    const double first = std::fabs(romFirst - measured) <= halfWidth ? romFirst : measured;
    if (first <= 0.0 || first >= sum)
        return;
    m.sync1TStates = static_cast<uint16_t>(toTStates(static_cast<float>(first)));
    m.sync2TStates = static_cast<uint16_t>(toTStates(static_cast<float>(sum - first)));
}

uint64_t B11_Turbo_Ripper::badBitsFrom(uint64_t first) {
    uint64_t bad = 0;
    for (uint64_t k = first; k + 1 < std::min<uint64_t>(pulseLengths.size(), first + kMeasuredPulses);
         k += 2) {
        if (isMillisecondPulse(static_cast<uint32_t>(k)) || isMillisecondPulse(static_cast<uint32_t>(k + 1)))
            break;
        bad += isZeroBit(static_cast<uint32_t>(k)) == isOneBit(static_cast<uint32_t>(k)) ? 1 : 0;
    }
    return bad;
}

bool B11_Turbo_Ripper::readsBetterMeasured(uint64_t start, const Measured& m) {
    if (hasRomBits(m, StandardTolerance::kRomBitsShare))
        return false;
    if (!hasRomBits(m, 2.0f * StandardTolerance::kRomBitsShare))
        return true;
    // The bits that neither or both values fit, by the ROM's lengths at the pilot's speed and by the
    // measured ones; the measured lengths take the block only where they read clearly more bits.
    const uint64_t data = start + m.pilotPulses + 2;
    const float standardSpeed = speed;
    const uint64_t romBad = badBitsFrom(data);
    speed = 1.0f;
    setBitTStates(m.zeroTStates, m.oneTStates);
    const uint64_t measuredBad = badBitsFrom(data);
    speed = standardSpeed;
    setBitTStates(kZeroTStates, kOneTStates);
    const uint64_t bits =
        std::min<uint64_t>(pulseLengths.size() - std::min<uint64_t>(data, pulseLengths.size()),
                           kMeasuredPulses) /
        2;
    return romBad >= 2 * measuredBad + std::max<uint64_t>(2, bits / 100);
}

bool B11_Turbo_Ripper::ripBlock() {
    block = nullptr;
    readingMeasured = false;
    setBitTStates(kZeroTStates, kOneTStates);
    const uint64_t start = pulseIndex;
    const std::optional<Measured> measured = measure(start);
    // What the standard speed ripper reads by the ROM's timings stays its own.
    if (detectPilot(static_cast<uint32_t>(start)) != 0 &&
        (!measured || !readsBetterMeasured(start, *measured)))
        return B10_Standard_Ripper::ripBlock();
    if (!measured)
        return false;
    return ripMeasured(start, *measured);
}

bool B11_Turbo_Ripper::ripMeasured(uint64_t start, Measured m) {
    bytesRead = 0;
    const uint64_t syncs = start + m.pilotPulses;
    printTimePrefix(start);
    std::cout << RESULT << "Detected #11 Turbo Speed Pilot tone (" << std::dec << m.pilotPulses
              << " pulses of " << m.pilotTStates << " T-states)" << lengthsAt(start, 4) << RESET << '\n';
    if (verbose) {
        printTimePrefix(syncs);
        std::cout << "  SYNC PULSES" << lengthsAt(syncs, 2) << '\n';
    }

    // The bytes are read by the lengths the block will play back with.
    speed = 1.0f;
    setBitTStates(m.zeroTStates, m.oneTStates);
    pulseIndex = syncs + 2;
    recordBitLengths();
    readingMeasured = true;
    const BlockBytes data = readBytes();
    readingMeasured = false;
    printChecksum(data);
    const uint32_t pauseMs = skipSilence(kLongestReportedPauseMs);
    if (data.bytes.empty())
        return false;
    refineTimings(start, data.bytes, m);
    // A silence too long for the 16-bit pause keeps the longest pause the block can hold.
    const auto pause = static_cast<uint16_t>(std::min<uint32_t>(pauseMs, 0xFFFF));
    block = new TZX_Blocks::Block11(m.pilotTStates, m.sync1TStates, m.sync2TStates, m.zeroTStates,
                                    m.oneTStates, static_cast<uint16_t>(m.pilotPulses), kWholeByte, pause,
                                    data.bytes.data(), static_cast<uint32_t>(data.bytes.size()));
    printTimePrefix(pulseIndex);
    std::cout << RESULT << "Adding #11 Turbo Speed Data Block (pilot " << m.pilotTStates << ", syncs "
              << m.sync1TStates << " " << m.sync2TStates << ", bits " << m.zeroTStates << " " << m.oneTStates
              << " T-states)" << RESET << '\n';
    return true;
}

bool B11_Turbo_Ripper::pilotFollowsAt(uint64_t k) {
    if (!readingMeasured)
        return B10_Standard_Ripper::pilotFollowsAt(k);
    // The next block's pilot: a tone of at least the standard's fewest pulses, at neither bit length of
    // this block, that ends in a sync pulse.
    const Tone tone = scanTone(k);
    const float mean = tone.mean();
    const uint64_t end = k + tone.pulses;
    if (tone.pulses < StandardTolerance::kMinPilotPulses || end >= pulseLengths.size())
        return false;
    const float zero = expectedLength(zeroBitTStates);
    const float one = expectedLength(oneBitTStates);
    if (within(mean, zero, StandardTolerance::kBitShare) || within(mean, one, StandardTolerance::kBitShare))
        return false;
    return static_cast<float>(pulseLengths[end]) <= StandardTolerance::kSyncPulseShare * mean;
}

} // namespace Rippers
