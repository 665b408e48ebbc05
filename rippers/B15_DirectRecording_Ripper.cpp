#include "rippers/B15_DirectRecording_Ripper.h"

#include <iostream>
#include <vector>

#include "console/Console.h"
#include "tzx/DataBlocks.h"

namespace Rippers {

namespace {

constexpr float kEndPulseMs = 5.0f;

// The samples of a direct recording block, packed most significant bit first.
class BitPacker {
public:
    // Appends `count` samples of `level`; with `trace` prints "*" or "-" per sample and "|" per byte.
    void emit(uint32_t count, bool level, bool trace) {
        for (uint32_t n = 0; n < count; ++n) {
            if (level)
                current |= static_cast<uint8_t>(0x80 >> bit);
            if (trace)
                std::cout << (level ? "*" : "-");
            if (++bit == 8) {
                bytes.push_back(current);
                current = 0;
                bit = 0;
                if (trace)
                    std::cout << "|";
            }
        }
    }
    // Whether `count` more samples still fit in a block of `maxBytes` bytes.
    bool fits(uint32_t count, uint64_t maxBytes) const {
        return bytes.size() * 8 + bit + count <= maxBytes * 8;
    }
    // Closes a partly filled last byte (its unused low bits stay 0); returns the samples it holds, 8 for
    // a full byte.
    uint8_t finish() {
        if (bit == 0)
            return 8;
        const uint8_t used = static_cast<uint8_t>(bit);
        bytes.push_back(current);
        current = 0;
        bit = 0;
        return used;
    }
    const std::vector<uint8_t>& data() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
    uint8_t current = 0;
    uint32_t bit = 0;
};

} // namespace

B15_DirectRecording_Ripper::B15_DirectRecording_Ripper(WAV_Class& wav) : BlockRipper(wav) {}

bool B15_DirectRecording_Ripper::checkPulse(uint32_t k) {
    return !outOfRange(k) &&
           1000.0f * static_cast<float>(pulseLengths[k]) / static_cast<float>(header->SamplesxSec) >=
               kEndPulseMs;
}

uint32_t B15_DirectRecording_Ripper::tStatesPerSample() const {
    const uint32_t rate = header->SamplesxSec;
    return (rate / 2 + TSTATES_PER_SECOND) / rate;
}

bool B15_DirectRecording_Ripper::ripBlock() {
    block = nullptr;
    uint64_t i = pulseIndex;
    if (outOfRange(static_cast<uint32_t>(i)))
        return false;
    bool level = isHighSample(static_cast<int32_t>(pulseStarts[i]));
    BitPacker packer;
    // A pulse that would take the data past the 24-bit length field is left for the next block.
    while (!outOfRange(static_cast<uint32_t>(i)) && !checkPulse(static_cast<uint32_t>(i)) &&
           packer.fits(pulseLengths[i], kMaxDataBytes)) {
        const uint32_t n = pulseLengths[i];
        ++i;
        if (verbose) {
            printTimePrefix(static_cast<uint32_t>(i));
            std::cout << std::dec << "  " << n << " -> ";
        }
        packer.emit(n, level, verbose);
        if (verbose)
            std::cout << "\n";
        level = !level;
    }
    const uint8_t usedBits = packer.finish();
    const std::vector<uint8_t>& data = packer.data();
    if (data.empty())
        return false;

    printTimePrefix(static_cast<uint32_t>(pulseIndex));
    std::cout << std::dec << Console::RESULT << "Detected #15 Direct Recording Block (" << data.size()
              << " samples)" << Console::RESET << "\n";
    const uint32_t tStates = tStatesPerSample();
    if (verbose) {
        printTimePrefix(static_cast<uint32_t>(pulseIndex));
        std::cout << Console::EMPHASIS << "T-states/Sample: " << tStates << Console::RESET << "\n";
        printTimePrefix(static_cast<uint32_t>(pulseIndex));
        std::cout << Console::EMPHASIS << "Samples:         " << data.size() << Console::RESET << "\n";
    }
    printTimePrefix(static_cast<uint32_t>(i));
    std::cout << Console::RESULT << "Adding #15 Direct Recording Block" << Console::RESET << "\n";
    pulseIndex = i;
    block = new TZX_Blocks::Block15(static_cast<uint16_t>(tStates), 0, usedBits, data);
    return true;
}

} // namespace Rippers
