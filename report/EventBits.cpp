#include "report/EventBits.h"

namespace {

// The standard speed bits shown on each side of the event's bit.
constexpr uint64_t kBitsAside = 12;

bool givesValue(RipEventKind kind) {
    return kind == RipEventKind::PredictedBit || kind == RipEventKind::AnsweredBit ||
           kind == RipEventKind::StartBitAssumed || kind == RipEventKind::StopBitAssumed;
}

bool aboutDataBit(RipEventKind kind) {
    return kind == RipEventKind::BadBit || kind == RipEventKind::PredictedBit ||
           kind == RipEventKind::AnsweredBit || kind == RipEventKind::AbandonedBit;
}

// Bits of a fixed number of pulses each, most significant first, from the first data pulse on.
std::vector<EventBit> fixedBits(const BitLengths& lengths, const RipEvent& event,
                                std::span<const uint8_t> data) {
    const uint32_t pulses = lengths.of[0].pulses;
    if (pulses == 0 || lengths.of[1].pulses != pulses || event.pulse < lengths.dataPulse)
        return {};
    const uint64_t at = (event.pulse - lengths.dataPulse) / pulses;
    const uint64_t kept = uint64_t{data.size()} * 8;
    std::vector<EventBit> bits;
    // Bits past the data kept (those of a byte the block was abandoned in) are shown up to the event's.
    for (uint64_t i = at > kBitsAside ? at - kBitsAside : 0; i <= at + kBitsAside && (i < kept || i <= at);
         ++i) {
        EventBit bit;
        bit.firstPulse = lengths.dataPulse + i * pulses;
        bit.pulses = pulses;
        bit.atEvent = i == at;
        if (i < kept)
            bit.value = data[i / 8] >> (7 - i % 8) & 1;
        else if (bit.atEvent && givesValue(event.kind))
            bit.value = event.value;
        bits.push_back(bit);
    }
    return bits;
}

// The place of the event's bit in its frame (leading bits, then data bits, then trailing bits); none
// when the event names no such bit.
std::optional<uint32_t> frameIndex(const RipEvent& event, const KcsFraming& framing) {
    if (event.bit < 1)
        return std::nullopt;
    const auto bit = static_cast<uint32_t>(event.bit);
    if (event.kind == RipEventKind::StartBitAssumed && bit <= framing.leadingBits)
        return bit - 1;
    if (event.kind == RipEventKind::StopBitAssumed && bit <= framing.trailingBits)
        return framing.leadingBits + 8 + bit - 1;
    if (aboutDataBit(event.kind) && bit <= 8)
        return framing.leadingBits + bit - 1;
    return std::nullopt;
}

std::vector<EventBit> frameBits(const RipEvent& event, std::span<const uint8_t> data,
                                const KcsFraming& framing) {
    const std::optional<uint32_t> index = frameIndex(event, framing);
    if (!index)
        return {};
    if (event.byteIndex >= data.size()) {
        // A byte the block did not keep: only the event's own bit, of the pulses of its value if known.
        EventBit bit;
        bit.firstPulse = event.pulse;
        bit.atEvent = true;
        bit.value = givesValue(event.kind) ? event.value : -1;
        bit.pulses = bit.value < 0 ? 1 : framing.pulsesOf(static_cast<uint8_t>(bit.value));
        return {bit};
    }
    std::vector<EventBit> bits;
    uint32_t position = 0;
    framing.forEachBit(data[event.byteIndex], [&](uint8_t value, int dataBit) {
        EventBit bit;
        bit.value = value;
        bit.pulses = framing.pulsesOf(value);
        bit.role = dataBit >= 0                     ? EventBit::Role::Data
                   : position < framing.leadingBits ? EventBit::Role::Leading
                                                    : EventBit::Role::Trailing;
        bit.atEvent = position == *index;
        bits.push_back(bit);
        ++position;
    });
    // The frame's pulses counted back from the event's bit.
    uint64_t before = 0;
    for (uint32_t i = 0; i < *index; ++i)
        before += bits[i].pulses;
    if (before > event.pulse)
        return {};
    uint64_t pulse = event.pulse - before;
    for (EventBit& bit : bits) {
        bit.firstPulse = pulse;
        pulse += bit.pulses;
    }
    return bits;
}

} // namespace

std::vector<EventBit> bitsAroundEvent(const BlockRecord& record, const RipEvent& event,
                                      std::span<const uint8_t> data,
                                      const std::optional<KcsFraming>& framing) {
    if (!record.bitLengths)
        return {};
    return framing ? frameBits(event, data, *framing) : fixedBits(*record.bitLengths, event, data);
}
