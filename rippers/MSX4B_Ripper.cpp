#include "rippers/MSX4B_Ripper.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "console/Console.h"
#include "rippers/B13_PulseSequence_Ripper.h"
#include "tzx/Blocks.h"

namespace Rippers {

namespace {

using namespace Console;

// checkPulse looks this many pulses ahead (the pulse itself and five more).
constexpr uint64_t kSilenceLookahead = 6;
// An MSX pilot tone shorter than this is worth a warning (fixed by the output, as the tolerance of
// the baud rate).
constexpr uint32_t kShortMsxPilotPulses = 2500;
constexpr uint32_t kBaudRateTolerance = 15;

bool isStandardBaudRate(uint32_t baudRate) {
    for (uint32_t standard : kMsxBaudRates) {
        const uint32_t distance = baudRate > standard ? baudRate - standard : standard - baudRate;
        if (distance < kBaudRateTolerance)
            return true;
    }
    return false;
}

} // namespace

MSX4B_Ripper::MSX4B_Ripper(WAV_Class& wav, uint8_t zeroPulses, uint8_t onePulses, uint8_t leadingValue,
                           uint8_t trailingValue, uint8_t leadingBits, uint8_t trailingBits, uint8_t msbFirst,
                           bool noPilot)
    : BlockRipper(wav), standardMsx(KcsFraming{zeroPulses, onePulses, leadingValue, trailingValue,
                                               leadingBits, trailingBits, msbFirst} == KcsFraming::msx()),
      zeroPulses(zeroPulses), onePulses(onePulses), leadingValue(leadingValue), trailingValue(trailingValue),
      leadingBits(leadingBits), trailingBits(trailingBits), msbFirst(msbFirst), noPilot(noPilot),
      bits(pulseLengths, baudRate, header->SamplesxSec, framing()),
      pilotScan(
          bits, baudRate, header->SamplesxSec,
          [this](uint64_t first) { return predictFrame(static_cast<uint32_t>(first), -1, 0, true) != 0; }),
      dataStart(bits, baudRate, header->SamplesxSec) {}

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
    for (uint64_t i = k; i < uint64_t{k} + kSilenceLookahead && exists(i); ++i) {
        if (lengthOf(i) > kMaxDataPulseSamples)
            return true;
    }
    return false;
}

uint32_t MSX4B_Ripper::detectPilot(uint32_t k) {
    return pilotScan.detect(k);
}

void MSX4B_Ripper::makePulseSequence(uint64_t end) {
    std::vector<uint16_t> tStates;
    uint64_t k = pulseIndex;
    for (; k < end && tStates.size() < B13_PulseSequence_Ripper::kMaxPulses; ++k)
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
    bitConfig = framing().bitConfig();
    byteConfig = framing().byteConfig();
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
        if (last & kLastByte) {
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
    pilotPulses = static_cast<uint16_t>(std::min<uint32_t>(pilotCount, std::numeric_limits<uint16_t>::max()));
}

void MSX4B_Ripper::recordBitLengths() {
    BitLengths lengths;
    lengths.dataPulse = pulseIndex;
    for (uint8_t value = 0; value < 2; ++value) {
        const BitTolerance tolerance = bits.tolerance(value);
        const BitTolerance::Ranges ranges = tolerance.ranges();
        lengths.of[value] = {tolerance.pulses,
                             tolerance.expected,
                             {ranges.edge.low, ranges.edge.high},
                             {ranges.inner.low, ranges.inner.high}};
    }
    record.bitLengths = lengths;
}

void MSX4B_Ripper::enterData(uint64_t first, uint32_t pilotCount) {
    uint64_t j = first + pilotCount;
    if (lengthOf(j) > KcsPilotScan::kMaxPilotPulseSamples) {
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
    if (standardMsx && pilotPulses < kShortMsxPilotPulses) {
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
    KcsDataStart::Start start;
    const bool dataFound = noPilot && dataStart.find(first, start);
    const bool pilotTooShort = dataFound && start.pilot == first &&
                               static_cast<float>(start.data - first) < KcsPilotScan::kMinPilotPulses;
    uint32_t pilotCount = 0;
    bool withPilot = false;
    if (!pilotTooShort) {
        pilotCount = detectPilot(static_cast<uint32_t>(first));
        // Where blocks may come without one, a pilot must also be a tone: a leader of bytes passes
        // the pilot test as well.
        withPilot = baudRate != 0 && pilotCount != 0 && (!noPilot || dataStart.isTone(first, pilotCount));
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
    recordBitLengths();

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
