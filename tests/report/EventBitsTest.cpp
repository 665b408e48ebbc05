// The bits a picture lays over the pulses: standard speed bits from the first data pulse on, KCS bits
// within the frame of the event's byte, values from the block's data.

#include <gtest/gtest.h>

#include "report/EventBits.h"

namespace {

BlockRecord withBitLengths(uint64_t dataPulse, uint32_t zeroPulses, uint32_t onePulses) {
    BlockRecord record;
    BitLengths lengths;
    lengths.dataPulse = dataPulse;
    lengths.of[0].pulses = zeroPulses;
    lengths.of[1].pulses = onePulses;
    record.bitLengths = lengths;
    return record;
}

RipEvent eventAt(RipEventKind kind, uint64_t pulse, uint64_t byte, int8_t bit, uint8_t value = 0) {
    RipEvent event;
    event.kind = kind;
    event.pulse = pulse;
    event.byteIndex = byte;
    event.bit = bit;
    event.value = value;
    return event;
}

// The bits as "pulse:value" with the event's bit in brackets, start and stop bits marked s and p.
std::string layout(const std::vector<EventBit>& bits) {
    std::string text;
    for (const EventBit& bit : bits) {
        std::string one =
            std::to_string(bit.firstPulse) + ":" + (bit.value < 0 ? "?" : std::to_string(bit.value));
        if (bit.role != EventBit::Role::Data)
            one += bit.role == EventBit::Role::Leading ? "s" : "p";
        text += (text.empty() ? "" : " ") + (bit.atEvent ? "[" + one + "]" : one);
    }
    return text;
}

TEST(EventBits, StandardSpeedBitsFromTheData) {
    const BlockRecord record = withBitLengths(100, 2, 2);
    const std::vector<uint8_t> data = {0xA5, 0x0F};
    // The second bit of the second byte: 12 bits before it shown, and the rest of the data after it.
    EXPECT_EQ(layout(bitsAroundEvent(record, eventAt(RipEventKind::BadBit, 118, 1, 7), data, std::nullopt)),
              "100:1 102:0 104:1 106:0 108:0 110:1 112:0 114:1 116:0 [118:0] 120:0 122:0 124:1 126:1 128:1 "
              "130:1");
    // A bit in a byte the block was abandoned in: the bits of that byte up to it have no value.
    EXPECT_EQ(layout(bitsAroundEvent(record, eventAt(RipEventKind::AbandonedBit, 136, 2, 5), {data.data(), 1},
                                     std::nullopt)),
              "112:0 114:1 116:? 118:? 120:? 122:? 124:? 126:? 128:? 130:? 132:? 134:? [136:?]");
    // Before the data (a sync) there are no bits.
    EXPECT_EQ(
        layout(bitsAroundEvent(record, eventAt(RipEventKind::SyncCorrected, 98, 0, -1), data, std::nullopt)),
        "");
}

TEST(EventBits, KcsBitsOfTheEventsFrame) {
    const BlockRecord record = withBitLengths(10, 2, 4);
    const std::vector<uint8_t> data = {0x00, 0x35};
    const KcsFraming msx = KcsFraming::msx();
    // Data bit 3 of 0x35 (least significant first: 1 0 1 0 1 1 0 0), after a start bit 0 and two bits.
    EXPECT_EQ(layout(bitsAroundEvent(record, eventAt(RipEventKind::PredictedBit, 500, 1, 3, 1), data, msx)),
              "492:0s 494:1 498:0 [500:1] 504:0 506:1 510:1 514:0 516:0 518:1p 522:1p");
    // The second stop bit of 0x00.
    EXPECT_EQ(layout(bitsAroundEvent(record, eventAt(RipEventKind::StopBitAssumed, 622, 0, 2, 1), data, msx)),
              "600:0s 602:0 604:0 606:0 608:0 610:0 612:0 614:0 616:0 618:1p [622:1p]");
    // A byte not kept: the event's bit alone, of the pulses of the value it got.
    EXPECT_EQ(layout(bitsAroundEvent(record, eventAt(RipEventKind::AnsweredBit, 700, 2, 4, 1), data, msx)),
              "[700:1]");
    // A silence names a bit of either kind: no layout; nor without bit lengths.
    EXPECT_EQ(layout(bitsAroundEvent(record, eventAt(RipEventKind::SilenceInBlock, 500, 1, 3), data, msx)),
              "");
    EXPECT_EQ(layout(bitsAroundEvent(BlockRecord{}, eventAt(RipEventKind::BadBit, 500, 1, 3), data, msx)),
              "");
}

} // namespace
