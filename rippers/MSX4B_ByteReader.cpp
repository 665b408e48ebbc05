// The byte frame decoder of the KCS ripper: leading bits, eight data bits and trailing bits, with
// prediction and the question to the user for bits that cannot be read.
#include <iostream>
#include <sstream>
#include <string_view>

#include "console/Console.h"
#include "rippers/MSX4B_Ripper.h"

namespace Rippers {

namespace {

using namespace Console;

// The frame prediction knows only the MSX framing.
constexpr KcsFraming kMsx = KcsFraming::msx();
// The messages show the pulses of an MSX bit whatever the framing: two for a ZERO, four for a ONE.
constexpr uint32_t kZeroBitListed = kMsx.zeroPulses;
constexpr uint32_t kOneBitListed = kMsx.onePulses;
// Where a leading bit does not fit, checkPulse looks for the silence at its first two pulses; where a
// data bit does not, at its first four (fixed by the output).
constexpr uint64_t kLeadingSilenceLookahead = 2;
constexpr uint64_t kDataSilenceLookahead = 4;
// A data bit is only read where the pulse two on from its first exists.
constexpr uint64_t kDataBitLookahead = 2;

// The bit an answer to the question gives: 0, 1, or -1 for abort.
int8_t bitOfKey(char key) {
    return key == '0' ? 0 : key == '1' ? 1 : -1;
}

} // namespace

// A message about a leading or trailing bit: after the time prefix (and the WARNING tag), `text`, in
// which "{n}" stands for the bit's number and "{v}" for its value, then the lengths of `listed`
// pulses from the bit's first.
struct MSX4B_Ripper::FramingLine {
    bool warning;
    std::string_view text;
    uint32_t listed;
};

// How readFramingBits reads the leading or the trailing bits of a frame and what it says of them.
struct MSX4B_Ripper::FramingBits {
    uint32_t count;
    uint8_t value;
    // Whether a bit fits only where a pulse follows it (as the data bits do after the leading bits).
    bool needsPulseAfter;
    // Where a bit does not fit, checkPulse looks for the silence at this many pulses from its first.
    uint64_t silenceLookahead;
    // Whether the frame then ends on the pulse at which the silence was found (else where it starts),
    // and what it returns.
    bool endsAtSilence;
    uint16_t silenceEnd;
    // What the frame returns when the pulses end after a bit.
    uint16_t pulsesEnd;
    // Whether a bit that does not fit is taken without a word when the rest of the frame confirms it.
    bool confirmedByPrediction;
    RipEventKind assumedKind;
    FramingLine silence;
    FramingLine assumed;
    FramingLine verboseLine;
};

MSX4B_Ripper::FramingBits MSX4B_Ripper::leadingFramingBits() const {
    return {.count = leadingBits,
            .value = leadingValue,
            .needsPulseAfter = true,
            .silenceLookahead = kLeadingSilenceLookahead,
            .endsAtSilence = false,
            .silenceEnd = SILENCE_FOLLOWS,
            .pulsesEnd = END_OF_PULSES,
            .confirmedByPrediction = true,
            .assumedKind = RipEventKind::StartBitAssumed,
            .silence = {false, "Silence detected. Ending block read...", 0},
            .assumed = {true, ": Bad start bit#{n}: Assuming {v} and continue...", 0},
            .verboseLine = {false, "  START BIT#{n}: {v}", kZeroBitListed}};
}

MSX4B_Ripper::FramingBits MSX4B_Ripper::trailingFramingBits(bool complete) const {
    // Once the data bits are all read, the silence or the end of the pulses in the trailing bits ends
    // the block after this byte.
    return {.count = trailingBits,
            .value = trailingValue,
            .needsPulseAfter = false,
            .silenceLookahead = trailingBits,
            .endsAtSilence = true,
            .silenceEnd = complete ? kLastByte : SILENCE_FOLLOWS,
            .pulsesEnd = complete ? kLastByte : END_OF_PULSES,
            .confirmedByPrediction = false,
            .assumedKind = RipEventKind::StopBitAssumed,
            .silence = {true, ": Bad stop bit#{n}: Silence detected. Ending block read...", kOneBitListed},
            .assumed = {true, ": Bad stop bit #{n} Assuming value {v} and continue...", kOneBitListed},
            .verboseLine = {false, "  STOP BIT #{n}: {v}", kOneBitListed}};
}

void MSX4B_Ripper::printFramingLine(uint64_t cursor, const FramingLine& line, uint32_t number,
                                    uint8_t value) const {
    printTimePrefix(cursor);
    if (line.warning)
        printWarningTag();
    std::string_view text = line.text;
    for (size_t field = text.find('{'); field != std::string_view::npos; field = text.find('{')) {
        std::cout << text.substr(0, field) << std::dec;
        if (text[field + 1] == 'n')
            std::cout << number;
        else
            std::cout << static_cast<unsigned>(value);
        text.remove_prefix(field + 3);
    }
    std::cout << text;
    if (line.listed != 0)
        std::cout << pulseList(cursor, line.listed);
    std::cout << '\n';
}

uint16_t MSX4B_Ripper::readByte() {
    uint64_t cursor = pulseIndex;
    if (verbose) {
        printTimePrefix(pulseIndex);
        std::cout << "-------------------------------" << '\n';
    }
    if (lookForPilot && bits.pilotAhead(cursor)) {
        printTimePrefix(pulseIndex);
        std::cout << "Pilot detected. Ending block read..." << '\n';
        return PILOT_FOLLOWS;
    }

    bool assumed = false;
    if (uint16_t end = readFramingBits(cursor, leadingFramingBits(), assumed))
        return end;
    uint8_t value = 0;
    bool complete = false;
    if (uint16_t end = readDataBits(cursor, value, complete))
        return end;
    // A frame whose data bits are all there keeps its byte when the pulses end after them.
    if (!exists(cursor)) {
        pulseIndex = cursor;
        return complete ? kLastByte | value : END_OF_PULSES;
    }
    assumed = false;
    if (uint16_t end = readFramingBits(cursor, trailingFramingBits(complete), assumed))
        return end == kLastByte ? kLastByte | value : end;
    // Without leading and trailing bits a frame that starts with fewer than three pulses left reads
    // no data bit: that is the end of the pulses, not a byte, or the block would never end.
    if (cursor == pulseIndex)
        return END_OF_PULSES;
    // Idle line only after trailing bits that were there: after assumed ones the frame may be off.
    pulseIndex = assumed ? cursor : bits.skipIdleBits(cursor);
    return value;
}

uint16_t MSX4B_Ripper::readFramingBits(uint64_t& cursor, const FramingBits& framingBits, bool& assumed) {
    const uint8_t value = framingBits.value;
    for (uint32_t number = 1; number <= framingBits.count; ++number) {
        uint32_t pulses = bits.matchBit(cursor, value);
        if (pulses == 0 || (framingBits.needsPulseAfter && !exists(cursor + pulses))) {
            for (uint64_t m = 0; m < framingBits.silenceLookahead; ++m) {
                if (!checkPulse(static_cast<uint32_t>(cursor + m)))
                    continue;
                printFramingLine(cursor, framingBits.silence, number, value);
                if (framingBits.silence.warning)
                    noteBitEvent(RipEventKind::SilenceInBlock, cursor, number, 0, true);
                if (framingBits.endsAtSilence)
                    pulseIndex = cursor + m;
                return framingBits.silenceEnd;
            }
            // A leading bit that the rest of the frame confirms is taken without a word.
            if (framingBits.confirmedByPrediction && predictive &&
                predictFrame(static_cast<uint32_t>(cursor + kMsx.pulsesOf(kMsx.leadingValue)), -1, 0, true) !=
                    0) {
                noteBitEvent(framingBits.assumedKind, cursor, number, value, false).how =
                    Prediction::FrameForward;
            } else {
                printFramingLine(cursor, framingBits.assumed, number, value);
                noteBitEvent(framingBits.assumedKind, cursor, number, value, true);
                assumed = true;
            }
            pulses = pulsesPerBit(value);
        }
        if (verbose)
            printFramingLine(cursor, framingBits.verboseLine, number, value);
        cursor += pulses;
        if (!exists(cursor)) {
            pulseIndex = cursor;
            return framingBits.pulsesEnd;
        }
    }
    return 0;
}

uint16_t MSX4B_Ripper::readDataBits(uint64_t& cursor, uint8_t& value, bool& complete) {
    complete = false;
    for (uint32_t dataBit = 0; dataBit < 8; ++dataBit) {
        uint8_t bit = 0;
        uint32_t lastPulses = 0;
        // The last data bit of a frame may run into the silence or the end of the pulses: it reads by
        // the pulses it has.
        const bool lastBitRead = dataBit == 7 && readLastDataBit(cursor, bit, lastPulses);
        if (!lastBitRead) {
            // Too few pulses left for a bit: the rest of the frame reads as end of pulses.
            if (!exists(cursor + kDataBitLookahead))
                return 0;
            const bool zero = bits.matchBit(cursor, 0) != 0;
            const bool one = bits.matchBit(cursor, 1) != 0;
            bit = one ? 1 : 0;
            if (zero == one) {
                if (uint16_t end = settleBadBit(cursor, dataBit, bit))
                    return end;
            }
        }
        if (verbose) {
            printTimePrefix(cursor);
            std::cout << "  BIT #" << std::dec << dataBit + 1 << (bit ? ": 1" : ": 0")
                      << pulseList(cursor, bit ? kOneBitListed : kZeroBitListed) << '\n';
        }
        cursor += lastBitRead ? lastPulses : pulsesPerBit(bit);
        if (bit)
            value |= static_cast<uint8_t>(msbFirst ? 0x80 >> dataBit : 1 << dataBit);
    }
    complete = true;
    return 0;
}

uint16_t MSX4B_Ripper::settleBadBit(uint64_t& cursor, uint32_t dataBit, uint8_t& bit) {
    const uint32_t number = dataBit + 1;
    for (uint64_t m = 0; m < kDataSilenceLookahead; ++m) {
        if (checkPulse(static_cast<uint32_t>(cursor + m))) {
            printTimePrefix(cursor);
            noteBitEvent(RipEventKind::SilenceInBlock, cursor, number, 0, false);
            std::cout << "Silence detected. Ending block read..." << pulseList(cursor, kOneBitListed) << '\n';
            pulseIndex = cursor + m;
            return SILENCE_FOLLOWS;
        }
    }
    printTimePrefix(cursor);
    printWarningTag();
    noteBitEvent(RipEventKind::BadBit, cursor, number, 0, true);
    std::cout << ": Bad/Ambiguous pulse length in BIT #" << std::dec << number
              << pulseList(cursor, kOneBitListed) << '\n';
    if (predictive && predictBit(cursor, dataBit, bit)) {
        printTimePrefix(cursor);
        printSuccessTag();
        noteBitEvent(RipEventKind::PredictedBit, cursor, number, bit, false).how = Prediction::FrameForward;
        std::cout << ": Predictive Bits Forward: Solved using BIT #" << std::dec << number << " like a "
                  << (bit ? "1" : "0") << '\n';
        return 0;
    }
    const char key = interactive ? askBitKey(static_cast<uint32_t>(cursor)) : char{0};
    const int8_t answer = bitOfKey(key);
    if (answer < 0) {
        printTimePrefix(cursor);
        RipEvent& abandoned = noteBitEvent(RipEventKind::AbandonedBit, cursor, number, 0, false);
        abandoned.asked = interactive;
        abandoned.answer = key;
        record.abandoned = true;
        std::cout << "Ending block read..." << '\n';
        return ABANDONED;
    }
    bit = static_cast<uint8_t>(answer);
    RipEvent& answered = noteBitEvent(RipEventKind::AnsweredBit, cursor, number, bit, false);
    answered.asked = true;
    answered.answer = key;
    return 0;
}

bool MSX4B_Ripper::silenceAhead(uint64_t k) {
    for (uint64_t m = 0; m < kDataSilenceLookahead; ++m)
        if (checkPulse(static_cast<uint32_t>(k + m)))
            return true;
    return false;
}

bool MSX4B_Ripper::lastPulseIntoSilence(uint64_t k, uint8_t value) {
    const uint32_t n = pulsesPerBit(value);
    if (n < 2 || !bits.bitExists(k, value) || !silenceAhead(k))
        return false;
    uint32_t present = 0;
    return bits.bitCutShort(k, value, present, n - 1) &&
           static_cast<float>(lengthOf(k + n - 1)) > bits.bitPulseSamples(value);
}

bool MSX4B_Ripper::readLastDataBit(uint64_t k, uint8_t& value, uint32_t& pulses) {
    uint32_t fitting = 0;
    for (uint8_t candidate = 0; candidate <= 1; ++candidate) {
        uint32_t present = 0;
        const bool cut = bits.bitCutShort(k, candidate, present);
        if (cut ? present > 0 : bits.matchBit(k, candidate) != 0 || lastPulseIntoSilence(k, candidate)) {
            ++fitting;
            value = candidate;
            pulses = cut ? present : pulsesPerBit(candidate);
        }
    }
    return fitting == 1;
}

uint32_t MSX4B_Ripper::predictFrame(uint32_t k, int8_t bit, uint8_t value, bool withStartBit) const {
    uint64_t cursor = k;
    if (bit >= 0) {
        cursor += kMsx.pulsesOf(value);
        if (verbose) {
            printTimePrefix(cursor);
            std::cout << "  Prediction using value " << (value ? "1" : "0") << '\n';
        }
    }
    if (!exists(cursor))
        return 0;
    for (int dataBit = bit + 1; dataBit < 8; ++dataBit) {
        const bool zero = bits.matchBit(cursor, 0) != 0;
        const bool one = bits.matchBit(cursor, 1) != 0;
        if (zero == one)
            return 0;
        const uint32_t pulses = kMsx.pulsesOf(one ? 1 : 0);
        if (verbose) {
            printTimePrefix(cursor);
            std::cout << "    Bit#" << std::dec << dataBit + 1 << (zero ? ": 0 OK" : ": 1 OK")
                      << pulseList(cursor, pulses) << '\n';
        }
        cursor += pulses;
        if (!exists(cursor))
            return 0;
    }
    const uint32_t stopPulses = kMsx.pulsesOf(kMsx.trailingValue);
    for (uint32_t stop = 1; stop <= kMsx.trailingBits; ++stop) {
        if (!exists(cursor + stopPulses) || bits.matchBit(cursor, kMsx.trailingValue) == 0)
            return 0;
        if (verbose) {
            // The number is 1 or 2, the same in any base the stream may be in.
            printTimePrefix(cursor);
            std::cout << "    Stop bit#" << stop << " OK " << pulseList(cursor, stopPulses) << '\n';
        }
        cursor += stopPulses;
    }
    if (!withStartBit)
        return static_cast<uint32_t>(cursor);
    // The next start bit may come after idle line. Pilot pulses read as a frame of ONE bits followed by
    // idle line, so after idle line only a start bit that fits pulse by pulse is taken.
    const uint64_t startBit = bits.skipIdleBits(cursor);
    const uint32_t startPulses = kMsx.pulsesOf(kMsx.leadingValue);
    if (!exists(startBit + startPulses) || bits.matchBit(startBit, kMsx.leadingValue) == 0 ||
        (startBit != cursor && !bits.bitFitsPulses(startBit, kMsx.leadingValue)))
        return 0;
    if (verbose) {
        printTimePrefix(startBit);
        std::cout << "    Start bit OK " << pulseList(startBit, startPulses) << '\n';
    }
    return static_cast<uint32_t>(startBit + startPulses);
}

bool MSX4B_Ripper::predictBit(uint64_t& cursor, uint32_t dataBit, uint8_t& value) const {
    const auto fits = [this, dataBit](uint64_t at, uint8_t assumed, bool withStartBit) {
        return predictFrame(static_cast<uint32_t>(at), static_cast<int8_t>(dataBit), assumed, withStartBit) !=
               0;
    };
    bool zero = fits(cursor, 0, false);
    bool one = fits(cursor, 1, false);
    if (zero && one) {
        if (verbose) {
            printTimePrefix(cursor);
            std::cout << "  Inconclusive prediction. Using next Start Bit too..." << '\n';
        }
        zero = fits(cursor, 0, true);
        one = fits(cursor, 1, true);
    }
    if (zero != one) {
        value = one ? 1 : 0;
        return true;
    }
    // The bit may have been cut one pulse early or late: try the frame shifted by one pulse each way.
    for (const uint64_t at : {cursor - 1, cursor + 1}) {
        if (at == cursor - 1 && cursor == 0)
            continue;
        zero = fits(at, 0, true);
        one = fits(at, 1, true);
        if (zero != one) {
            cursor = at;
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

    const float one = bits.onePulseSamples();
    std::ostringstream prompt;
    prompt << "\n\n"
           << EMPHASIS
           << "Some Pulse lengths are out of tolerance limits (single pulse: " << static_cast<uint32_t>(one)
           << " samples, double: " << static_cast<uint32_t>(2.0f * one) << " samples)." << '\n'
           << HIGHLIGHT << "Select correct bit value from above ([0]/[1]/[A]bort)? " << RESET;
    return askChoice(prompt.str(), "01Aa");
}

} // namespace Rippers
