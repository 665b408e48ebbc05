#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tzx/KcsFraming.h"
#include "wav/BlockRecord.h"

// The bits that a ripper read around an event, laid over the pulse list from what the block holds:
// from the first data pulse of a standard speed block on (each bit a fixed number of pulses, most
// significant first), or within the KCS frame of the byte the event is about (its leading bits, data
// bits and trailing bits, each of the pulses its value has). A bit of a byte that the block did not keep
// has no value, but for the bit that the event itself settled or assumed.
struct EventBit {
    enum class Role : uint8_t { Data, Leading, Trailing };
    uint64_t firstPulse = 0;
    uint32_t pulses = 0;
    int value = -1; // 0 or 1; -1 when unknown
    Role role = Role::Data;
    bool atEvent = false; // the bit the event is about
};

// The bits around `event` of the block of `record` whose data bytes are `data`; `framing` for a KCS
// block. None when the record has no bit lengths or the event names no bit that can be placed.
std::vector<EventBit> bitsAroundEvent(const BlockRecord& record, const RipEvent& event,
                                      std::span<const uint8_t> data,
                                      const std::optional<KcsFraming>& framing);
