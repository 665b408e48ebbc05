#include "rippers/B12_PureTone_Ripper.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "rippers/PulseRunBounds.h"
#include "tzx/DataBlocks.h"
#include "console/Console.h"

namespace Rippers {

namespace {

// A pair of pulses whose sum is further than this share of the mean from two means is odd (the
// tolerances here are fixed by the output).
constexpr double kPairTolerance = 0.15;
// Odd pairs in a row that still count as part of the tone; one more ends it.
constexpr uint32_t kMaxOddPairs = 3;
// A pulse at least this many times the tone's mean ends the tone.
constexpr float kEndPulseFactor = 5.0f;

} // namespace

B12_PureTone_Ripper::B12_PureTone_Ripper(WAV_Class& wav) : BlockRipper(wav) {}

bool B12_PureTone_Ripper::checkPulse(uint32_t k) {
    return !outOfRange(k) && static_cast<float>(pulseLengths[k]) >= kEndPulseFactor * toneMean;
}

uint32_t B12_PureTone_Ripper::detectTone(uint32_t k) {
    toneMean = 0.0f;
    if (outOfRange(k) || (k >= noToneFrom && k < noToneTo))
        return 0;
    uint32_t n = 1;
    uint64_t sumSamples = pulseLengths[k];
    uint32_t oddPairs = 0;
    uint32_t j = k + 1;
    while (!outOfRange(j)) {
        const float mean = static_cast<float>(sumSamples) / static_cast<float>(n);
        toneMean = mean;
        // The pair test looks at two pulses at once, so a tone of alternating unequal halves still
        // counts as a tone.
        const float pairDifference =
            std::fabs(static_cast<float>(pulseLengths[j - 1] + pulseLengths[j]) - 2.0f * mean);
        if (static_cast<double>(pairDifference) > kPairTolerance * static_cast<double>(mean)) {
            if (++oddPairs > kMaxOddPairs)
                break;
        } else {
            oddPairs = 0;
        }
        if (checkPulse(j))
            break;
        ++n;
        sumSamples += pulseLengths[j];
        ++j;
    }
    if (toneMean == 0.0f || n < MIN_TONE_PULSES || !checkPulse(j)) {
        if (j - k >= kLongScanPulses)
            proveToneAbsent(k, j);
        return 0;
    }
    return n;
}

void B12_PureTone_Ripper::proveToneAbsent(uint64_t k, uint64_t stop) {
    // A long scan that finds no tone ends at the end of the list or after four odd pairs in a row. A
    // scan from a later start is a tone only where it ends at a pulse of five times its mean, its mean
    // being that of at least 50 pulses. When no pulse up to the stop is that long for any such mean of
    // this run, and (short of the end) the four pairs before the stop are odd for any mean of the run
    // so that every later scan ends there at the latest, no start up to the stop gives a tone.
    const PulseRunBounds run = PulseRunBounds::of(pulseLengths, k + 1, stop, MIN_TONE_PULSES);
    constexpr double margin = 1e-4;
    const double endLimit = kEndPulseFactor * run.lowestMean * (1.0 - margin);
    for (uint64_t j = k + 2; j <= stop && !outOfRange(static_cast<uint32_t>(j)); ++j) {
        if (pulseLengths[j] >= endLimit)
            return;
    }
    uint64_t to = stop;
    if (!outOfRange(static_cast<uint32_t>(stop))) {
        for (uint64_t j = stop - kMaxOddPairs; j <= stop; ++j) {
            const double pair = static_cast<double>(pulseLengths[j - 1]) + pulseLengths[j];
            const bool odd = pair > (2.0 + kPairTolerance) * run.longest * (1.0 + margin) ||
                             pair < (2.0 - kPairTolerance) * run.shortest * (1.0 - margin);
            if (!odd)
                return;
        }
        to = stop - kMaxOddPairs;
    }
    noToneFrom = k + 1;
    noToneTo = to;
}

bool B12_PureTone_Ripper::ripBlock() {
    block = nullptr;
    const uint64_t start = pulseIndex;
    const uint16_t pulses =
        static_cast<uint16_t>(std::min<uint32_t>(detectTone(static_cast<uint32_t>(start)), MAX_TONE_PULSES));
    if (pulses == 0)
        return false;
    const uint16_t tStates = static_cast<uint16_t>(
        static_cast<uint32_t>(TSTATES_PER_SECOND_F * toneMean / static_cast<float>(header->SamplesxSec)));

    printTimePrefix(static_cast<uint32_t>(start));
    std::cout << std::dec << Console::RESULT << "Detected #12 Pure Tone Block (" << pulses
              << " pulses / " << tStates << " T-states each)" << Console::RESET << "\n";
    pulseIndex = start + pulses;
    printTimePrefix(static_cast<uint32_t>(pulseIndex));
    std::cout << Console::RESULT << "Adding #12 Pure Tone Block" << Console::RESET << "\n";
    // The long pulse that ended the tone is left for the next ripper.
    block = new TZX_Blocks::Block12(tStates, pulses);
    return true;
}

} // namespace Rippers
