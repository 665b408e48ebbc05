// The byte frame decoder of the KCS ripper: leading bits, eight data bits and trailing bits, with
// prediction and the question to the user for bits that cannot be read.
#include <iostream>
#include <sstream>

#include "rippers/MSX4B_Ripper.h"
#include "console/Console.h"

namespace Rippers {

namespace {

using namespace Console;

// More ONE-shaped pulses than this where a frame should start are the next block's pilot tone.
constexpr uint64_t PILOT_AHEAD_PULSES = 100;

// The bit an answer to the question gives: 0, 1, or -1 for abort.
int8_t bitOfKey(char key) {
    return key == '0' ? 0 : key == '1' ? 1 : -1;
}

} // namespace

bool MSX4B_Ripper::pilotAhead(uint64_t k) const {
    uint64_t e = k;
    while (matchBit(static_cast<uint32_t>(e), 1) != 0 &&
           matchBit(static_cast<uint32_t>(e), leadingValue) == 0)
        e += onePulses;
    return e - k > PILOT_AHEAD_PULSES;
}

uint64_t MSX4B_Ripper::skipIdleBits(uint64_t k) const {
    // Idle line continues the trailing bits. Without leading bits, or with leading bits of the
    // trailing value, it cannot be told from the next frame.
    if (trailingBits == 0 || leadingBits == 0 || leadingValue == trailingValue || pilotAhead(k))
        return k;
    uint64_t e = k;
    while (bitFitsPulses(e, trailingValue))
        e += pulsesPerBit(trailingValue);
    // Idle line up to the end of the pulses is idle line to there (the silence ends the block anyway).
    uint32_t present = 0;
    if (bitCutShort(e, trailingValue, present) && !exists(e + present))
        e += present;
    return e;
}

uint16_t MSX4B_Ripper::readByte() {
    uint64_t d = pulseIndex;
    if (verbose) {
        printTimePrefix(pulseIndex);
        std::cout << "-------------------------------" << '\n';
    }
    if (lookForPilot && pilotAhead(d)) {
        printTimePrefix(pulseIndex);
        std::cout << "Pilot detected. Ending block read..." << '\n';
        return PILOT_FOLLOWS;
    }

    if (uint16_t end = readLeadingBits(d))
        return end;
    uint8_t value = 0;
    bool complete = false;
    if (uint16_t end = readDataBits(d, value, complete))
        return end;
    // A frame whose data bits are all there keeps its byte when the pulses end after them.
    if (!exists(d)) {
        pulseIndex = d;
        return complete ? LAST_BYTE | value : END_OF_PULSES;
    }
    bool trailingBitsFit = true;
    if (uint16_t end = readTrailingBits(d, complete, trailingBitsFit))
        return end == LAST_BYTE ? LAST_BYTE | value : end;
    // Without leading and trailing bits a frame that starts with fewer than three pulses left reads
    // no data bit: that is the end of the pulses, not a byte, or the block would never end.
    if (d == pulseIndex)
        return END_OF_PULSES;
    // Idle line only after trailing bits that were there: after assumed ones the frame may be off.
    pulseIndex = trailingBitsFit ? skipIdleBits(d) : d;
    return value;
}

uint16_t MSX4B_Ripper::readLeadingBits(uint64_t& d) {
    for (uint32_t i = 1; i <= leadingBits; ++i) {
        uint32_t f = matchBit(static_cast<uint32_t>(d), leadingValue);
        if (f == 0 || !exists(d + f)) {
            if (checkPulse(static_cast<uint32_t>(d)) || checkPulse(static_cast<uint32_t>(d + 1))) {
                printTimePrefix(d);
                std::cout << "Silence detected. Ending block read..." << '\n';
                return SILENCE_FOLLOWS;
            }
            // A start bit that the rest of the frame confirms is taken without a word.
            if (!predictive || predictFrame(static_cast<uint32_t>(d + 2), -1, 0, true) == 0) {
                printTimePrefix(d);
                printWarningTag();
                noteBitEvent(RipEventKind::StartBitAssumed, d, i, leadingValue, true);
                std::cout << ": Bad start bit#" << std::dec << i << ": Assuming "
                          << static_cast<unsigned>(leadingValue) << " and continue..." << '\n';
            } else {
                noteBitEvent(RipEventKind::StartBitAssumed, d, i, leadingValue, false).how =
                    Prediction::FrameForward;
            }
            f = pulsesPerBit(leadingValue);
        }
        if (verbose) {
            printTimePrefix(d);
            std::cout << "  START BIT#" << std::dec << i << ": " << static_cast<unsigned>(leadingValue)
                      << pulseList(d, 2) << '\n';
        }
        d += f;
        if (!exists(d)) {
            pulseIndex = d;
            return END_OF_PULSES;
        }
    }
    return 0;
}

uint16_t MSX4B_Ripper::readDataBits(uint64_t& d, uint8_t& value, bool& complete) {
    complete = false;
    for (uint32_t t = 0; t < 8; ++t) {
        const bool last = t == 7;
        uint8_t bit = 0;
        uint32_t lastPulses = 0;
        // The last data bit of a frame may run into the silence or the end of the pulses: it reads by
        // the pulses it has.
        const bool lastBitRead = last && readLastDataBit(d, bit, lastPulses);
        if (!lastBitRead) {
            // Too few pulses left for a bit: the rest of the frame reads as end of pulses.
            if (!exists(d + 2))
                return 0;
            const bool zero = matchBit(static_cast<uint32_t>(d), 0) != 0;
            const bool one = matchBit(static_cast<uint32_t>(d), 1) != 0;
            bit = one ? 1 : 0;
            if (zero == one) {
                for (uint64_t m = 0; m < 4; ++m) {
                    if (checkPulse(static_cast<uint32_t>(d + m))) {
                        printTimePrefix(d);
                        noteBitEvent(RipEventKind::SilenceInBlock, d, t + 1, 0, false);
                        std::cout << "Silence detected. Ending block read..." << pulseList(d, 4) << '\n';
                        pulseIndex = d + m;
                        return SILENCE_FOLLOWS;
                    }
                }
                printTimePrefix(d);
                printWarningTag();
                noteBitEvent(RipEventKind::BadBit, d, t + 1, 0, true);
                std::cout << ": Bad/Ambiguous pulse length in BIT #" << std::dec << t + 1 << pulseList(d, 4)
                          << '\n';
                if (predictive && predictBit(d, t, bit)) {
                    printTimePrefix(d);
                    printSuccessTag();
                    noteBitEvent(RipEventKind::PredictedBit, d, t + 1, bit, false).how =
                        Prediction::FrameForward;
                    std::cout << ": Predictive Bits Forward: Solved using BIT #" << std::dec << t + 1
                              << " like a " << (bit ? "1" : "0") << '\n';
                } else {
                    const char key = interactive ? askBitKey(static_cast<uint32_t>(d)) : char{0};
                    const int8_t answer = bitOfKey(key);
                    if (answer < 0) {
                        printTimePrefix(d);
                        RipEvent& abandoned = noteBitEvent(RipEventKind::AbandonedBit, d, t + 1, 0, false);
                        abandoned.asked = interactive;
                        abandoned.answer = key;
                        record.abandoned = true;
                        std::cout << "Ending block read..." << '\n';
                        return ABANDONED;
                    }
                    bit = static_cast<uint8_t>(answer);
                    RipEvent& answered = noteBitEvent(RipEventKind::AnsweredBit, d, t + 1, bit, false);
                    answered.asked = true;
                    answered.answer = key;
                }
            }
        }
        if (verbose) {
            printTimePrefix(d);
            std::cout << "  BIT #" << std::dec << t + 1 << (bit ? ": 1" : ": 0") << pulseList(d, bit ? 4 : 2)
                      << '\n';
        }
        d += lastBitRead ? lastPulses : pulsesPerBit(bit);
        if (bit)
            value |= static_cast<uint8_t>(msbFirst ? 0x80 >> t : 1 << t);
    }
    complete = true;
    return 0;
}

uint16_t MSX4B_Ripper::readTrailingBits(uint64_t& d, bool complete, bool& allFit) {
    // Once the data bits are all read, the silence or the end of the pulses in the trailing bits ends
    // the block after this byte.
    const uint16_t cutShort = complete ? LAST_BYTE : SILENCE_FOLLOWS;
    for (uint32_t j = 1; j <= trailingBits; ++j) {
        uint32_t k = matchBit(static_cast<uint32_t>(d), trailingValue);
        if (k == 0) {
            for (uint64_t m = 0; m < trailingBits; ++m) {
                if (checkPulse(static_cast<uint32_t>(d + m))) {
                    printTimePrefix(d);
                    printWarningTag();
                    noteBitEvent(RipEventKind::SilenceInBlock, d, j, 0, true);
                    std::cout << ": Bad stop bit#" << std::dec << j
                              << ": Silence detected. Ending block read..." << pulseList(d, 4) << '\n';
                    pulseIndex = d + m;
                    return cutShort;
                }
            }
            allFit = false;
            printTimePrefix(d);
            printWarningTag();
            noteBitEvent(RipEventKind::StopBitAssumed, d, j, trailingValue, true);
            std::cout << ": Bad stop bit #" << std::dec << j << " Assuming value "
                      << static_cast<unsigned>(trailingValue) << " and continue..." << pulseList(d, 4)
                      << '\n';
            k = pulsesPerBit(trailingValue);
        }
        if (verbose) {
            printTimePrefix(d);
            std::cout << "  STOP BIT #" << std::dec << j << ": " << static_cast<unsigned>(trailingValue)
                      << pulseList(d, 4) << '\n';
        }
        d += k;
        if (!exists(d)) {
            pulseIndex = d;
            return complete ? LAST_BYTE : END_OF_PULSES;
        }
    }
    return 0;
}

bool MSX4B_Ripper::predictBit(uint64_t& d, uint32_t t, uint8_t& value) const {
    const auto fits = [this, t](uint64_t at, uint8_t assumed, bool withStartBit) {
        return predictFrame(static_cast<uint32_t>(at), static_cast<int8_t>(t), assumed, withStartBit) != 0;
    };
    bool zero = fits(d, 0, false);
    bool one = fits(d, 1, false);
    if (zero && one) {
        if (verbose) {
            printTimePrefix(d);
            std::cout << "  Inconclusive prediction. Using next Start Bit too..." << '\n';
        }
        zero = fits(d, 0, true);
        one = fits(d, 1, true);
    }
    if (zero != one) {
        value = one ? 1 : 0;
        return true;
    }
    // The bit may have been cut one pulse early or late: try the frame shifted by one pulse each way.
    for (const uint64_t at : {d - 1, d + 1}) {
        if (at == d - 1 && d == 0)
            continue;
        zero = fits(at, 0, true);
        one = fits(at, 1, true);
        if (zero != one) {
            d = at;
            value = one ? 1 : 0;
            return true;
        }
    }
    return false;
}

int8_t MSX4B_Ripper::askBitValue(uint32_t k) const {
    return bitOfKey(askBitKey(k));
}

char MSX4B_Ripper::askBitKey(uint32_t k) const {
    // Blank where the list has no such pulse.
    const auto field = [this](uint64_t i) {
        return exists(i) ? lengthField(lengthOf(i)) : std::string(3, ' ');
    };
    const uint64_t at = k;
    std::cout << '\n'
              << GREEN << "Bit 0     _______" << '\n'
              << "         |       " << '\n'
              << "  ''''''''         Next pulse lengths (samples/pulse):" << RESET << '\n';
    std::cout << "   " << field(at) << "    " << field(at + 1) << "      ";
    for (uint64_t i = at + 2; i < at + 16; ++i)
        std::cout << field(i) << " ";
    std::cout << '\n' << '\n';
    std::cout << GREEN << "Bit 1 ___     ___" << '\n'
              << "     |   |   |   " << '\n'
              << "  ''''   '''''     Next pulse lengths (samples/pulse):" << RESET << '\n';
    std::cout << "  " << field(at) << " " << field(at + 1) << " " << field(at + 2) << " " << field(at + 3)
              << "  ";
    for (uint64_t i = at + 4; i < at + 18; ++i)
        std::cout << field(i) << " ";

    const float one = onePulseSamples();
    std::ostringstream prompt;
    prompt << "\n\n"
           << EMPHASIS
           << "Some Pulse lengths are out of tolerance limits (single pulse: " << static_cast<uint32_t>(one)
           << " samples, double: " << static_cast<uint32_t>(2.0f * one) << " samples)." << '\n'
           << HIGHLIGHT << "Select correct bit value from above ([0]/[1]/[A]bort)? " << RESET;
    return askChoice(prompt.str(), "01Aa");
}

} // namespace Rippers
