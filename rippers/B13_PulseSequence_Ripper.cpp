/*
 * Gathers pulses from pulseIndex on, converted to T-states, until checkPulse finds a long one, the
 * list ends or the block is full. pulseIndex moves only when a block is made, and then to the
 * first pulse not taken, so a full block leaves the rest of the run for another call.
 */
#include "rippers/B13_PulseSequence_Ripper.h"

#include <iostream>
#include <vector>

#include "console/Console.h"
#include "tzx/DataBlocks.h"

namespace Rippers {

namespace {} // namespace

B13_PulseSequence_Ripper::B13_PulseSequence_Ripper(WAV_Class& wav) : BlockRipper(wav) {}

uint16_t B13_PulseSequence_Ripper::tStatesOf(uint32_t samples, uint32_t sampleRate) {
    // The fraction is cut off: 10 samples at 44100 Hz give 793. Pulses that ripBlock passes last
    // at most 1 ms, about 3500 T-states, so they fit in 16 bits.
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<float>(samples) * TSTATES_PER_SECOND_F /
                                                       static_cast<float>(sampleRate)));
}

bool B13_PulseSequence_Ripper::checkPulse(uint32_t k) {
    return !outOfRange(k) &&
           1000.0f * static_cast<float>(pulseLengths[k]) / static_cast<float>(header->SamplesxSec) > 1.0f;
}

bool B13_PulseSequence_Ripper::ripBlock() {
    block = nullptr;
    uint64_t i = pulseIndex;
    std::vector<uint16_t> tStates;
    while (!outOfRange(static_cast<uint32_t>(i)) && !checkPulse(static_cast<uint32_t>(i)) &&
           tStates.size() < kMaxPulses) {
        tStates.push_back(tStatesOf(pulseLengths[i], header->SamplesxSec));
        ++i;
    }
    if (tStates.empty())
        return false;

    printTimePrefix(static_cast<uint32_t>(pulseIndex));
    std::cout << std::dec << Console::RESULT << "Detected #13 Pulse Sequence Block (" << tStates.size()
              << " pulses)" << Console::RESET << "\n";
    printTimePrefix(static_cast<uint32_t>(i));
    std::cout << Console::RESULT << "Adding #13 Pulse Sequence Block" << Console::RESET << "\n";
    pulseIndex = i;
    block = new TZX_Blocks::Block13(tStates);
    return true;
}

} // namespace Rippers
