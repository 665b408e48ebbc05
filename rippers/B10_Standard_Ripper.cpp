/*
 * Finds a standard speed block in the list of pulse lengths and decodes it into a Block10.
 * ripBlock drives the work from pulseIndex: detectPilot measures the tone and sets speed,
 * readSyncs checks the two pulses after it, readBytes collects bytes through readByte, and the
 * checksum and the silence that follows come last. speed scales expectedLength, so the sync and
 * bit tests rely on the pilot having been measured first. Bits that fit neither value, or both, go
 * to settleBit, which predicts, asks or gives up. Long scans without a result leave ranges of
 * starts that later calls skip.
 */
#include "rippers/B10_Standard_Ripper.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "console/Console.h"
#include "rippers/PulseRunBounds.h"
#include "tzx/Blocks.h"

namespace Rippers {

namespace {

using namespace Console;

// A #10 block holds at most this many data bytes (16-bit length field).
constexpr size_t kMaxBlockBytes = 65535;
// The whole silence is reported; the block keeps what its 16-bit pause holds.
constexpr uint32_t kLongestReportedPauseMs = std::numeric_limits<uint32_t>::max();

} // namespace

B10_Standard_Ripper::B10_Standard_Ripper(WAV_Class& wav, StandardTolerance tolerance)
    : BlockRipper(wav), tolerance(tolerance) {}

float B10_Standard_Ripper::expectedLength(uint32_t tStates) const {
    return static_cast<float>(tStates) * speed * static_cast<float>(header->SamplesxSec) /
           TSTATES_PER_SECOND_F;
}

// Zero stands for a pulse past the end of the list, so code that tests or prints a few pulses
// ahead needs no bound of its own.
uint32_t B10_Standard_Ripper::lengthAt(uint64_t k) const {
    return k < pulseLengths.size() ? pulseLengths[k] : 0;
}

bool B10_Standard_Ripper::nearLength(uint64_t k, float expected) const {
    if (k >= pulseLengths.size())
        return false;
    return std::fabs(static_cast<float>(pulseLengths[k]) - expected) <=
           StandardTolerance::kBitShare * expected;
}

bool B10_Standard_Ripper::checkPulse(uint32_t k) {
    return isMillisecondPulse(k);
}

const B10_Standard_Ripper::BitRanges& B10_Standard_Ripper::buildRanges() {
    // The float test decides which whole lengths belong to the range; the first two arguments only
    // say where to look. If 10.6 is expected and the share comes to 3.2, lengths 8 to 13 pass, and
    // the search gets centre 11 and reach 3 + 2 = 5. The extra 2 makes up for rounding the centre
    // and cutting off the share's fraction.
    const auto near = [this](uint32_t tStates) {
        const float expected = expectedLength(tStates);
        return LengthRange::around(static_cast<uint64_t>(std::llround(expected)),
                                   static_cast<uint64_t>(StandardTolerance::kBitShare * expected) + 2,
                                   [&](uint64_t length) {
                                       return std::fabs(static_cast<float>(length) - expected) <=
                                              StandardTolerance::kBitShare * expected;
                                   });
    };
    // The speed is stored with the ranges because they hold for that speed alone.
    bitRanges = {true, speed, near(zeroBitTStates), near(oneBitTStates)};
    return bitRanges;
}

// One fitting pulse of the pair is enough. When one pulse fits a 0 and the other a 1, isZeroBit
// and isOneBit both hold, and readByte takes the bit as ambiguous.
bool B10_Standard_Ripper::isZeroBit(uint32_t k) {
    const LengthRange& zero = rangesAtSpeed().zero;
    return nearRange(k, zero) || nearRange(uint64_t{k} + 1, zero);
}

bool B10_Standard_Ripper::isOneBit(uint32_t k) {
    const LengthRange& one = rangesAtSpeed().one;
    return nearRange(k, one) || nearRange(uint64_t{k} + 1, one);
}

// Returns the number of pilot pulses from k on, or 0 when there is no usable pilot. As a side
// effect speed becomes the measured ratio, or 1 on failure, so a caller in the middle of a block
// has to save it first.
uint32_t B10_Standard_Ripper::detectPilot(uint32_t k) {
    // Back to nominal before expectedLength is used below; otherwise the speed of the previous
    // block would shift the pilot length that this one is measured against.
    speed = 1.0f;
    const uint64_t first = k;
    // The sum starts with two pulses, so both must exist. The second half skips starts that
    // provePilotAbsent has ruled out; noPilotTo itself is not among them.
    if (first + 1 >= pulseLengths.size() || (first >= noPilotFrom && first < noPilotTo))
        return 0;
    const float pilot = expectedLength(kPilotTStates);
    uint32_t count = 2;
    uint64_t sum = uint64_t{pulseLengths[first]} + pulseLengths[first + 1];
    float mean = 0.0f;
    for (uint64_t j = first + 2; j < pulseLengths.size(); ++j) {
        mean = static_cast<float>(sum) / static_cast<float>(count);
        const uint32_t length = pulseLengths[j];
        // The last three pulses drift away from the mean: the tone has ended.
        const uint64_t lastThree = uint64_t{pulseLengths[j - 2]} + pulseLengths[j - 1] + length;
        // Three pulses are taken together so that one misplaced edge, which lengthens a pulse and
        // shortens its neighbour, cancels out. With a mean of 20 their sum should be near 60;
        // pulses of 20, 20 and 8 give 48, a drift of 12 to be held against the allowed share of
        // 20.
        if (count > 4 &&
            std::fabs(static_cast<float>(lastThree) - 3.0f * mean) > StandardTolerance::kDriftShare * mean)
            break;
        // A pulse this short is the first sync pulse.
        if (count > 2 && static_cast<float>(length) <= StandardTolerance::kSyncPulseShare * pilot)
            break;
        // A pulse is added only after both tests, so the one that stops the scan is not counted:
        // start plus count is then the index of the first sync pulse.
        ++count;
        sum += length;
    }
    // The mean is that of the round in which the scan stopped; 0 when no round ran.
    if (mean == 0.0f || count < kMinPilotPulses || std::fabs(mean - pilot) > tolerance.speedShare * pilot) {
        // The proof goes over the run again, so it is tried only after long scans, where
        // rescanning from each later start would cost the most.
        if (count >= kLongScanPulses)
            provePilotAbsent(first, first + count);
        return 0;
    }
    // Off the default window a pilot must be long: a run of ONE bits is a tone too.
    const bool offDefaultWindow = std::fabs(mean - pilot) > StandardTolerance::kDefaultSpeedShare * pilot;
    if (offDefaultWindow && count < StandardTolerance::kMinOffSpeedPilotPulses)
        return 0;
    // A mean of 22 samples against a nominal 20 gives 1.1, and expectedLength scales every later
    // length by it.
    speed = mean / pilot;
    return count;
}

// Looks ahead with detectPilot, which overwrites speed, and puts the block's own speed back before
// returning. The order matters: `one` is worked out at the block's speed, toneMean at the speed
// just found, which makes it the measured mean of the tone.
bool B10_Standard_Ripper::pilotFollowsAt(uint64_t k) {
    const float blockSpeed = speed;
    const float one = expectedLength(oneBitTStates);
    const bool found = detectPilot(static_cast<uint32_t>(k)) != 0;
    const float toneMean = expectedLength(kPilotTStates);
    speed = blockSpeed;
    // In a wider window a run of this block's ONE bits passes for a pilot tone; the pilot of the next
    // block, played at about the same speed, is longer than they.
    if (found && tolerance.widened() && std::fabs(toneMean - one) <= StandardTolerance::kBitShare * one)
        return false;
    return found;
}

// True means that block holds a new Block10. Without a pilot or with refused syncs pulseIndex is
// left at the start; once the syncs are accepted it moves on, even if no byte follows and the
// result is false.
bool B10_Standard_Ripper::ripBlock() {
    // The pointer is dropped without deleting what it points to, so a block from an earlier call
    // must have been taken over by then.
    block = nullptr;
    bytesRead = 0;
    const uint64_t start = pulseIndex;
    if (start >= noBlockFrom && start < noBlockTo)
        return false;
    const uint32_t pilotPulses = detectPilot(static_cast<uint32_t>(start));
    if (pilotPulses == 0)
        return false;
    if (outOfRange(static_cast<uint32_t>(start + pilotPulses))) {
        // The tone runs to the end of the list without a sync. After a long one it pays to show
        // that later starts end the same way, which fills the range tested at the top.
        if (pilotPulses >= kLongScanPulses)
            proveToneToTheEnd(start);
        return false;
    }
    printTimePrefix(start);
    std::cout << RESULT << "Detected #10 Standard Speed Pilot tone (" << std::dec << pilotPulses
              << " pulses|speed:x" << speed << ")" << lengthsAt(start, 4) << RESET << '\n';

    const uint64_t syncs = start + pilotPulses;
    if (!readSyncs(static_cast<uint32_t>(syncs), pilotPulses))
        return false;
    // The second sync may be missing at the end of the list, hence the limit.
    pulseIndex = std::min<uint64_t>(syncs + 2, pulseLengths.size());
    // Has to come after detectPilot has set speed and pulseIndex has reached the first data pulse,
    // since both go into the record.
    recordBitLengths();

    const BlockBytes data = readBytes();
    printChecksum(data);
    // Comes before the test for empty data, so the silence is handled even when no byte was read.
    const uint32_t pauseMs = skipSilence(kLongestReportedPauseMs);
    if (data.bytes.empty())
        return false;
    // A silence too long for the 16-bit pause keeps the longest pause the block can hold.
    const auto pause = static_cast<uint16_t>(std::min<uint32_t>(pauseMs, 0xFFFF));
    // A silence of 70000 ms reaches the block as 65535.
    block = new TZX_Blocks::Block10(pause, data.bytes);
    printTimePrefix(pulseIndex);
    std::cout << RESULT << "Adding #10 Standard Speed Data Block" << RESET << '\n';
    return true;
}

void B10_Standard_Ripper::recordBitLengths() {
    const BitRanges& ranges = rangesAtSpeed();
    const auto value = [this](uint32_t tStates, const LengthRange& range) {
        const BitLengths::Range lengths{range.low, range.high};
        return BitLengths::Value{2, expectedLength(tStates), lengths, lengths};
    };
    record.bitLengths =
        BitLengths{pulseIndex, {value(zeroBitTStates, ranges.zero), value(oneBitTStates, ranges.one)}};
}

// Reads bytes until silence, an abandoned bit, the next pilot, the end of the list or the size
// limit. On return data.checksum is the XOR of the bytes before the last one and data.lastByte is
// the last one, which printChecksum compares.
B10_Standard_Ripper::BlockBytes B10_Standard_Ripper::readBytes() {
    BlockBytes data;
    uint8_t previousChecksum = 0;
    bool pilotFollows = false;
    while (!atEnd() && data.bytes.size() < kMaxBlockBytes) {
        // note() copies this into events, so it must hold the index of the byte about to be read
        // before readByte can report anything.
        bytesRead = data.bytes.size();
        const uint16_t value = readByte();
        if (value == END_OF_BLOCK)
            break;
        const auto byte = static_cast<uint8_t>(value);
        data.bytes.push_back(byte);
        // A byte equal to the XOR so far is the checksum when the next block's pilot starts right here.
        if (byte == data.checksum) {
            // Some blocks are followed by a pilot with no silence between. Without this look ahead
            // its pulses would be read as further data bits. It is done only when the checksum
            // fits, which spares a pilot scan after most bytes.
            pilotFollows = pilotFollowsAt(pulseIndex);
            if (pilotFollows) {
                data.lastByte = byte;
                break;
            }
        }
        // Keeps the XOR without this byte in case it proves to be the last. With a running XOR of
        // 0x5A and a final byte 0x5A, the XOR turns to 0x00; restoring 0x5A lets it match
        // lastByte.
        previousChecksum = data.checksum;
        data.checksum ^= byte;
        if (verbose)
            printByteLine(pulseIndex, data.bytes.size(), byte);
        data.lastByte = byte;
    }
    // Unless a pilot ended the block, the last byte read went into the running XOR: take it back out.
    if (!pilotFollows)
        data.checksum = previousChecksum;
    return data;
}

void B10_Standard_Ripper::printChecksum(const BlockBytes& data) {
    // The record gets the computed value; the byte from the tape is the one printed as expected
    // when the two differ.
    record.checksum = data.checksum;
    record.checksumOk = data.lastByte == data.checksum;
    printTimePrefix(pulseIndex);
    std::cout << "Extracted data: " << std::dec << data.bytes.size() << " bytes" << '\n';
    printTimePrefix(pulseIndex);
    if (data.lastByte == data.checksum) {
        printSuccessTag();
        std::cout << ": CHECKSUM OK [0x" << std::hex << static_cast<unsigned>(data.checksum) << "]"
                  << std::dec << '\n';
    } else {
        printErrorTag();
        std::cout << ": CHECKSUM ERR [0x" << std::hex << static_cast<unsigned>(data.checksum)
                  << " but expected 0x" << static_cast<unsigned>(data.lastByte) << "]" << std::dec << '\n';
    }
}

// Accepts the syncs in one of three ways: the first pulse fits, the sum of both fits, or the user
// says so. Only a refusal returns false, and pulseIndex is not touched either way.
bool B10_Standard_Ripper::readSyncs(uint32_t firstSync, uint32_t pilotPulses) {
    const uint64_t second = uint64_t{firstSync} + 1;
    const float sync1 = expectedLength(kSync1TStates);
    const float sync2 = expectedLength(kSync2TStates);
    if (std::fabs(static_cast<float>(lengthAt(firstSync)) - sync1) <= StandardTolerance::kSyncShare * sync1) {
        if (verbose) {
            printTimePrefix(firstSync);
            std::cout << "  SYNC#1 PULSE OK" << lengthsAt(firstSync, 1) << '\n';
        }
        // With a good first sync, a bad second one brings only a warning. If the list ends before
        // it, there is nothing to measure and no warning.
        if (second < pulseLengths.size() &&
            std::fabs(static_cast<float>(lengthAt(second)) - sync2) > StandardTolerance::kSyncShare * sync2) {
            printTimePrefix(second);
            printWarningTag();
            note(RipEventKind::SyncAssumed, second, true);
            std::cout << ": Bad SYNC#2 Pulse: Assuming is OK and continue" << lengthsAt(second, 2) << '\n';
        }
        if (verbose) {
            printTimePrefix(second);
            std::cout << "  SYNC#2 PULSE OK" << lengthsAt(second, 1) << '\n';
        }
        return true;
    }

    // A misplaced edge between the two syncs leaves their sum intact; the ROM's own pilot lengths
    // make a real block likely, so their syncs get a wider margin.
    const bool romPilot =
        pilotPulses == RomTiming::dataPilotPulses || pilotPulses == RomTiming::headerPilotPulses;
    const float sumShare =
        romPilot ? StandardTolerance::kRomPilotSyncSumShare : StandardTolerance::kSyncSumShare;
    const float syncSum = sync1 + sync2;
    // If 8 and 9 samples are expected, pulses of 5 and 12 still sum to 17 and pass here, though
    // the first one may have failed by itself.
    const uint64_t measuredSum = uint64_t{lengthAt(firstSync)} + lengthAt(second);
    // `key`: the answer that kept syncs out of tolerance, 0 when their sum was right.
    const auto printCorrected = [&](char key) {
        printTimePrefix(firstSync);
        printWarningTag();
        RipEvent& corrected = note(RipEventKind::SyncCorrected, firstSync, true);
        corrected.asked = key != 0;
        corrected.answer = key;
        std::cout << ": Corrected SYNC PULSES (sum are OK)" << lengthsAt(firstSync, 2) << '\n';
    };
    if (std::fabs(static_cast<float>(measuredSum) - syncSum) <= sumShare * syncSum) {
        printCorrected(0);
        return true;
    }
    if (interactive) {
        printTimePrefix(firstSync);
        printWarningTag();
        RipEvent& refused = note(RipEventKind::SyncRefused, firstSync, true);
        refused.asked = true;
        std::cout << ": Bad SYNC#1 Pulse " << lengthsAt(firstSync, 2) << '\n';
        const char key = askSyncKey(firstSync);
        // Stored before printCorrected adds its own event, so an accepted answer leaves two
        // events: the refusal with its key, then the correction.
        refused.answer = key;
        if (key == 'O' || key == 'o') {
            printCorrected(key);
            return true;
        }
    }
    printTimePrefix(firstSync);
    printErrorTag();
    // In interactive mode the refusal was noted before the question; noting it here as well would
    // count it twice.
    if (!interactive)
        note(RipEventKind::SyncRefused, firstSync, false);
    std::cout << ": Bad SYNC#1 Pulse!" << lengthsAt(firstSync, 2) << '\n';
    return false;
}

// Reads eight bits of two pulses each and moves pulseIndex past them. The 16-bit result leaves
// room for END_OF_BLOCK beside the byte values; when that is returned, the bits already read of
// this byte are lost.
uint16_t B10_Standard_Ripper::readByte() {
    const uint64_t start = pulseIndex;
    if (verbose) {
        printTimePrefix(start);
        std::cout << "-------------------------------" << '\n';
    }
    // Silence at a byte boundary is the normal end of a block, so it leaves no event or warning,
    // unlike silence found inside a byte below.
    if (checkPulse(static_cast<uint32_t>(start)) || checkPulse(static_cast<uint32_t>(start + 1))) {
        printTimePrefix(start);
        std::cout << "Silence detected. Ending block read..." << '\n';
        return END_OF_BLOCK;
    }
    uint64_t bitStart = start;
    uint8_t value = 0;
    // The first bit on tape is the highest: bits 0 1 0 0 0 0 0 1 set 0x40 and 0x01, giving 0x41.
    // bitNumber runs along with the mask from 8 down to 1, and events carry that number.
    uint8_t mask = 0x80;
    for (uint32_t bitNumber = 8; bitNumber >= 1; --bitNumber, bitStart += 2, mask >>= 1) {
        if (bitStart >= pulseLengths.size()) {
            // The recording ends inside the byte: the missing bits read as 0.
            pulseIndex = pulseLengths.size();
            return value;
        }
        const auto k = static_cast<uint32_t>(bitStart);
        const bool zero = isZeroBit(k);
        const bool one = isOneBit(k);
        bool bit = one;
        // Equal answers mean that the pulses fit neither value or both. Silence is ruled out
        // first, because it is an end of data and not a bit to settle.
        if (zero == one) {
            if (checkPulse(k) || checkPulse(k + 1)) {
                printTimePrefix(bitStart);
                printWarningTag();
                note(RipEventKind::SilenceInBlock, bitStart, true).bit = static_cast<int8_t>(bitNumber);
                std::cout << ": Silence detected. Ending block read..." << lengthsAt(bitStart, 1) << '\n';
                // Stops at the silent pulse itself, where ripBlock then calls skipSilence. If only
                // the second pulse is silent, the first is passed over as the rest of a broken
                // bit.
                pulseIndex = checkPulse(k) ? bitStart : bitStart + 1;
                return END_OF_BLOCK;
            }
            printTimePrefix(bitStart);
            printWarningTag();
            note(RipEventKind::BadBit, bitStart, true).bit = static_cast<int8_t>(bitNumber);
            std::cout << ": Bad/Ambiguous pulse length in BIT #" << std::dec << bitNumber
                      << lengthsAt(bitStart, 2) << '\n';
            char key = 0;
            const BitAnswer answer = settleBit(k, bitNumber, key);
            if (answer == BitAnswer::Abort) {
                // pulseIndex is still at the start of the byte: its bits read so far are dropped.
                printTimePrefix(bitStart);
                RipEvent& abandoned = note(RipEventKind::AbandonedBit, bitStart, false);
                abandoned.bit = static_cast<int8_t>(bitNumber);
                abandoned.asked = interactive;
                abandoned.answer = key;
                // Marks the whole record, because ripBlock still makes a block from the bytes
                // before this one.
                record.abandoned = true;
                std::cout << "Ending block read..." << '\n';
                return END_OF_BLOCK;
            }
            bit = answer == BitAnswer::One;
        }
        if (verbose) {
            printTimePrefix(bitStart);
            std::cout << "  BIT #" << std::dec << bitNumber << (bit ? ": 1" : ": 0") << lengthsAt(bitStart, 2)
                      << '\n';
        }
        if (bit)
            value |= mask;
    }
    // When the list ends after the first pulse of the last bit, bitStart is one past the end, so
    // it is cut back.
    pulseIndex = std::min<uint64_t>(bitStart, pulseLengths.size());
    return value;
}

// Tries prediction first, if enabled, then the user, if interactive, and otherwise gives Abort.
// `key` is set only when a question was asked, so the caller can put the answer into its own
// event.
B10_Standard_Ripper::BitAnswer B10_Standard_Ripper::settleBit(uint32_t bitStart, uint32_t bitNumber,
                                                              char& key) {
    const auto predicted = [&](Prediction how, bool one) {
        RipEvent& event = note(RipEventKind::PredictedBit, bitStart, false);
        event.bit = static_cast<int8_t>(bitNumber);
        event.value = one ? 1 : 0;
        event.how = how;
        return one ? BitAnswer::One : BitAnswer::Zero;
    };
    if (predictive) {
        // The two pulses of a bit together are closer to one bit cycle than the other, even when an
        // edge between them is misplaced.
        const auto cycle = static_cast<uint16_t>(lengthAt(bitStart) + lengthAt(uint64_t{bitStart} + 1));
        const float distanceOne = std::fabs(static_cast<float>(cycle) - 2.0f * expectedLength(oneBitTStates));
        const float distanceZero =
            std::fabs(static_cast<float>(cycle) - 2.0f * expectedLength(zeroBitTStates));
        // With 0 pulses of 10 and 1 pulses of 20 samples the cycles are 20 and 40. Pulses of 13
        // and 14 sum to 27, 7 away from a 0 and 13 from a 1, so the bit is a 0.
        if (distanceOne != distanceZero) {
            const bool one = distanceZero > distanceOne;
            printTimePrefix(bitStart);
            printSuccessTag();
            const BitAnswer settled = predicted(Prediction::CycleSum, one);
            std::cout << ": cycle sum closest to BIT #" << std::dec << bitNumber
                      << (one ? " like a 1" : " like a 0") << '\n';
            return settled;
        }
        // Reached only on an exact tie, such as a sum of 30 between cycles of 20 and 40. A pulse
        // that fits a 0 with silence right after the bit then decides for 0.
        if (isZeroBit(bitStart) && checkPulse(bitStart + 2)) {
            printTimePrefix(bitStart);
            printSuccessTag();
            const BitAnswer settled = predicted(Prediction::LastBitZero, false);
            std::cout << ": last bit in this block and seems a 0" << lengthsAt(bitStart, 4) << '\n';
            return settled;
        }
    }
    if (!interactive)
        return BitAnswer::Abort;
    key = askBitKey(bitStart);
    // Any key but the two digits gives up the bit, and no AnsweredBit event is noted; the caller
    // records the key with the abandoned bit.
    if (key != '0' && key != '1')
        return BitAnswer::Abort;
    RipEvent& answered = note(RipEventKind::AnsweredBit, bitStart, false);
    answered.bit = static_cast<int8_t>(bitNumber);
    answered.value = key == '1' ? 1 : 0;
    answered.asked = true;
    answered.answer = key;
    return key == '1' ? BitAnswer::One : BitAnswer::Zero;
}

// Adds an event at pulse k with the index of the current byte and returns it, so the caller can
// fill in bit, value or answer. Sync events get byte 0, as ripBlock clears bytesRead first.
RipEvent& B10_Standard_Ripper::note(RipEventKind kind, uint64_t k, bool warning) {
    RipEvent& event = noteEvent(kind, k);
    event.byteIndex = bytesRead;
    event.warning = warning;
    return event;
}

bool B10_Standard_Ripper::askSyncAction(uint32_t firstSync) {
    const char key = askSyncKey(firstSync);
    return key == 'O' || key == 'o';
}

// Shows both measured lengths and returns the key itself rather than a decision, because readSyncs
// also keeps it in the event.
char B10_Standard_Ripper::askSyncKey(uint32_t firstSync) {
    std::cout << '\n'
              << GREEN << "   Sync#1  Sync#2  " << '\n'
              << "          _________" << '\n'
              << "         |         " << '\n'
              << "  ''''''''         " << RESET << '\n'
              << "    " << lengthField(lengthAt(firstSync)) << "      "
              << lengthField(lengthAt(uint64_t{firstSync} + 1));
    const std::string prompt =
        std::string("\n\n") + EMPHASIS +
        "Sync pulse lengths are out of tolerance limits (values must be Sync#1=8 & Sync#2=9 samples)\n" +
        HIGHLIGHT + "Select action (Sync bits are [O]K/[A]bort)? " + RESET;
    return askChoice(prompt, "OoAa");
}

B10_Standard_Ripper::BitAnswer B10_Standard_Ripper::askBitValue(uint32_t bitStart) {
    switch (askBitKey(bitStart)) {
    case '0':
        return BitAnswer::Zero;
    case '1':
        return BitAnswer::One;
    default: // abort, also at the end of input
        return BitAnswer::Abort;
    }
}

// Draws the same two pulses once as a 0 and once as a 1, so the user can compare them with the
// expected lengths in the prompt.
char B10_Standard_Ripper::askBitKey(uint32_t bitStart) {
    const auto printFollowing = [&] {
        // Pulses 2 to 15 after bitStart are the 14 pulses of the next seven bits; near the end of
        // the list lengthAt gives zeros for the missing ones.
        for (uint64_t k = uint64_t{bitStart} + 2; k <= uint64_t{bitStart} + 15; ++k)
            std::cout << lengthField(lengthAt(k)) << " ";
    };
    const std::string first = lengthField(lengthAt(bitStart));
    const std::string second = lengthField(lengthAt(uint64_t{bitStart} + 1));
    std::cout << '\n'
              << GREEN << "Bit 0  ___" << '\n'
              << "      |   " << '\n'
              << "  '''''          Next pulse lengths (samples/pulse):" << RESET << '\n'
              << "  " << first << " " << second << "        ";
    printFollowing();
    std::cout << "\n\n"
              << GREEN << "Bit 1    ______" << '\n'
              << "        |      " << '\n'
              << "  '''''''        Next pulse lengths (samples/pulse):" << RESET << '\n'
              << "   " << first << "    " << second << "    ";
    printFollowing();
    std::ostringstream prompt;
    prompt << "\n\n"
           << EMPHASIS << "Some Pulse lengths are out of tolerance limits (0 pulses: "
           << static_cast<uint32_t>(expectedLength(zeroBitTStates))
           << " samples, 1 pulses: " << static_cast<uint32_t>(expectedLength(oneBitTStates)) << " samples)."
           << '\n'
           << HIGHLIGHT << "Select correct bit value from above ([0]/[1]/[A]bort)? " << RESET;
    return askChoice(prompt.str(), "01Aa");
}

} // namespace Rippers
