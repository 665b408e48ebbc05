// The record of the standard speed ripper: one event for each finding it prints, at the pulse of the
// message's time prefix, and the block's checksum and abandonment.

#include <cctype>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rippers/StandardTape.h"

namespace b10_test {
namespace {

using test_support::SignalBuilder;

// The events as one line each, so a mismatch shows every field.
std::string describe(const RipEvent& e) {
    std::ostringstream text;
    text << static_cast<int>(e.kind) << " at pulse " << e.pulse << " sample " << e.sample << " byte "
         << e.byteIndex << " bit " << static_cast<int>(e.bit) << " value " << static_cast<int>(e.value)
         << " how " << static_cast<int>(e.how) << (e.asked ? " asked '" : " not asked '")
         << (e.answer ? std::string(1, e.answer) : "") << "'" << (e.warning ? " WARNING" : "");
    return text.str();
}

std::vector<std::string> describe(const std::vector<RipEvent>& events) {
    std::vector<std::string> lines;
    for (const RipEvent& e : events)
        lines.push_back(describe(e));
    return lines;
}

RipEvent event(RipEventKind kind, uint64_t pulse, uint64_t sample, uint64_t byteIndex, int8_t bit,
               bool warning, uint8_t value = 0, Prediction how = Prediction::None, char answer = 0,
               bool asked = false) {
    RipEvent e;
    e.kind = kind;
    e.pulse = pulse;
    e.sample = sample;
    e.byteIndex = byteIndex;
    e.bit = bit;
    e.value = value;
    e.how = how;
    e.asked = asked;
    e.answer = answer;
    e.warning = warning;
    return e;
}

RipEvent asked(RipEvent e, char answer) {
    e.asked = true;
    e.answer = answer;
    return e;
}

size_t linesWith(const std::string& text, const std::string& word) {
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(word) != std::string::npos ? 1 : 0;
    return count;
}

struct RecordCase {
    const char* name;
    std::function<void(SignalBuilder&)> build;
    bool interactive;
    bool predictive;
    std::string answers;
    bool made;
    std::vector<RipEvent> events;
    bool abandoned;
    std::optional<bool> checksumOk; // none when no checksum line is printed
    uint8_t checksum;               // the XOR of all bytes but the last
    uint32_t rate = 44100;
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

using K = RipEventKind;

// Pilot of 200 pulses of 27 samples, syncs of 8 and 9: the first data pulse, 202, starts at 5417.
const std::vector<RecordCase> kCases = {
    {"bit settled by the cycle sum",
     [](SignalBuilder& s) {
         s.repeat(27, 200).pulses({8, 9, 18, 18}).repeat(11, 14);
         addByte(s, 0x80);
     },
     false,
     true,
     "",
     true,
     {event(K::BadBit, 202, 5417, 0, 8, true),
      event(K::PredictedBit, 202, 5417, 0, 8, false, 1, Prediction::CycleSum)},
     false,
     true,
     0x80},
    // 0xAA and 0x55 (264 samples each), then a bit of two 16-sample pulses at bit 5 of the third byte.
    {"bit abandoned without prediction or questions",
     [](SignalBuilder& s) {
         addBlock(s, {0xAA, 0x55});
         s.pulses({11, 11, 22, 22, 22, 22, 16, 16, 11, 11, 11, 11, 11, 11, 11, 11}).pulse(3000);
     },
     false,
     false,
     "",
     true,
     {event(K::BadBit, 240, 6055, 2, 5, true), event(K::AbandonedBit, 240, 6055, 2, 5, false)},
     true,
     false,
     0xAA},
    {"bit answered after a wrong key",
     [](SignalBuilder& s) {
         s.repeat(27, 200).pulses({8, 9, 16, 16, 22, 22}).repeat(11, 12);
         s.pulses({22, 22, 22, 22}).repeat(11, 12).pulse(1000);
     },
     true,
     false,
     "x 0",
     true,
     {event(K::BadBit, 202, 5417, 0, 8, true), asked(event(K::AnsweredBit, 202, 5417, 0, 8, false), '0')},
     false,
     false,
     0x40},
    {"bit question aborted",
     [](SignalBuilder& s) {
         s.repeat(27, 200).pulses({8, 9, 16, 16, 22, 22}).repeat(11, 12).pulse(1000);
     },
     true,
     false,
     "a",
     false,
     {event(K::BadBit, 202, 5417, 0, 8, true), asked(event(K::AbandonedBit, 202, 5417, 0, 8, false), 'a')},
     true,
     true,
     0x00},
    // 0x3C (264 samples), then bits 8 and 7 of the next byte and a long pulse inside bit 6.
    {"silence inside a byte",
     [](SignalBuilder& s) {
         addBlock(s, {0x3C});
         s.pulses({22, 22, 11, 11, 16, 882, 30, 30});
     },
     false,
     true,
     "",
     true,
     {event(K::SilenceInBlock, 222, 5747, 1, 6, true)},
     false,
     false,
     0x00},
    {"syncs corrected by their sum",
     [](SignalBuilder& s) {
         addBlock(s, withChecksum({0xFF, 0x10, 0x20}), 200, Timing{27, 11, 7});
     },
     false,
     true,
     "",
     true,
     {event(K::SyncCorrected, 200, 5400, 0, -1, true)},
     false,
     true,
     0xCF},
    {"second sync assumed",
     [](SignalBuilder& s) {
         addBlock(s, withChecksum({0xFF, 0x10, 0x20}), 200, Timing{27, 8, 11});
     },
     false,
     true,
     "",
     true,
     {event(K::SyncAssumed, 201, 5400 + 8, 0, -1, true)},
     false,
     true,
     0xCF},
    {"syncs refused without questions",
     [](SignalBuilder& s) {
         addBlock(s, withChecksum({0xFF, 0x10, 0x20}), 200, Timing{27, 6, 8});
     },
     false,
     true,
     "",
     false,
     {event(K::SyncRefused, 200, 5400, 0, -1, false)},
     false,
     std::nullopt,
     0},
    {"syncs kept by the answer",
     [](SignalBuilder& s) {
         addBlock(s, withChecksum({0x00, 0x7E}), 200, Timing{27, 12, 10});
     },
     true,
     true,
     "x\no\n",
     true,
     {asked(event(K::SyncRefused, 200, 5400, 0, -1, true), 'o'),
      asked(event(K::SyncCorrected, 200, 5400, 0, -1, true), 'o')},
     false,
     true,
     0x7E},
    {"syncs question at the end of input",
     [](SignalBuilder& s) {
         addBlock(s, withChecksum({0x00, 0x7E}), 200, Timing{27, 12, 10});
     },
     true,
     true,
     "",
     false,
     {asked(event(K::SyncRefused, 200, 5400, 0, -1, true), 0)},
     false,
     std::nullopt,
     0},
    // At 3500000 Hz a sample is a T-state: the last bit of the third byte, one ZERO and one ONE pulse, is
    // as far from both cycles and is settled as a 0 only because the silence follows.
    {"last bit before the silence",
     [](SignalBuilder& s) {
         addBlock(s, {0x5A, 0xF0}, 200, Timing{2168, 667, 735, 855, 1710});
         s.pulses({1710, 1710, 855, 855, 1710, 1710, 855, 855, 1710, 1710, 855, 855, 1710, 1710});
         s.pulses({855, 1710, 5000, 5000});
     },
     false,
     true,
     "",
     true,
     {event(K::BadBit, 248, 494852, 2, 1, true),
      event(K::PredictedBit, 248, 494852, 2, 1, false, 0, Prediction::LastBitZero)},
     false,
     true,
     0xAA,
     3500000},
};

class StandardRipperRecord : public RipperTest, public testing::WithParamInterface<RecordCase> {};

TEST_P(StandardRipperRecord, NotesWhatItPrintsAtTheMessagesPulse) {
    const RecordCase& c = GetParam();
    WAV_Class::BlockRipper::setInteractive(c.interactive);
    WAV_Class::BlockRipper::setPredictive(c.predictive);
    answer(c.answers);
    SignalBuilder signal(c.rate);
    c.build(signal);
    ripperFor(signal);

    bool ripped = false;
    const auto block = rip(ripped);
    const BlockRecord record = ripper->takeRecord();

    EXPECT_EQ(ripped, c.made) << output();
    EXPECT_EQ(describe(record.events), describe(c.events)) << output();
    EXPECT_EQ(record.abandoned, c.abandoned);
    EXPECT_EQ(record.checksumOk, c.checksumOk);
    if (c.checksumOk) {
        EXPECT_EQ(record.checksum, c.checksum);
    }
    // Every line with the WARNING tag has its event, and no other line has one.
    EXPECT_EQ(record.warnings(), linesWith(output(), "WARNING")) << output();
    // The record is handed over once: the next one starts empty.
    EXPECT_TRUE(ripper->takeRecord().events.empty());
}

INSTANTIATE_TEST_SUITE_P(Findings, StandardRipperRecord, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
} // namespace b10_test
