/*
 * Finds a tone by scanning pulses from pulseIndex against a running mean, and turns it into one
 * #12 block. detectTone updates toneMean at each step and checkPulse compares with it, so
 * checkPulse has a meaning only during or after a scan. ripBlock reads the same static mean for
 * the pulse length, so no other scan may come in between.
 */
#include "rippers/B12_PureTone_Ripper.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "console/Console.h"
#include "rippers/PulseRunBounds.h"
#include "tzx/DataBlocks.h"

namespace Rippers {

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
        // With a mean of 20 samples, a pair adding up to 42 passes and one of 44 is odd.
        if (static_cast<double>(pairDifference) > kPairTolerance * static_cast<double>(mean)) {
            if (++oddPairs > kMaxOddPairs)
                break;
        } else {
            oddPairs = 0;
        }
        if (checkPulse(j))
            break;
        // Up to three odd pulses in a row are still counted and shift the mean.
        ++n;
        sumSamples += pulseLengths[j];
        ++j;
    }
    // The end pulse is tested again because the fourth odd pair leaves the loop before
    // checkPulse(j), yet pulse j may be the long one.
    if (toneMean == 0.0f || n < kMinTonePulses || !checkPulse(j)) {
        if (j - k >= kLongScanPulses)
            proveToneAbsent(k, j);
        return 0;
    }
    return n;
}

bool B12_PureTone_Ripper::ripBlock() {
    block = nullptr;
    const uint64_t start = pulseIndex;
    const uint16_t pulses =
        static_cast<uint16_t>(std::min<uint32_t>(detectTone(static_cast<uint32_t>(start)), kMaxTonePulses));
    if (pulses == 0)
        return false;
    // The fraction is cut off: a mean of 27.3 samples at 44100 Hz gives 2166.
    const uint16_t tStates = static_cast<uint16_t>(
        static_cast<uint32_t>(TSTATES_PER_SECOND_F * toneMean / static_cast<float>(header->SamplesxSec)));

    printTimePrefix(static_cast<uint32_t>(start));
    std::cout << std::dec << Console::RESULT << "Detected #12 Pure Tone Block (" << pulses << " pulses / "
              << tStates << " T-states each)" << Console::RESET << "\n";
    pulseIndex = start + pulses;
    printTimePrefix(static_cast<uint32_t>(pulseIndex));
    std::cout << Console::RESULT << "Adding #12 Pure Tone Block" << Console::RESET << "\n";
    // The long pulse that ended the tone is left for the next ripper.
    block = new TZX_Blocks::Block12(tStates, pulses);
    return true;
}

} // namespace Rippers
