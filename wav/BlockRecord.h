#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// What a ripper saw while it read one block, recorded where it prints it, for the readers that need
// it as data: the -decode hybrid, the report, casrip-batch and the merge of takes. Nothing reads the
// console text for these facts.

enum class RipEventKind : uint8_t {
    BadBit,          // a bit whose pulses fit neither value, or both
    PredictedBit,    // a bad bit settled by prediction; `how` says by which rule
    AnsweredBit,     // a bad bit settled by the user's answer
    AbandonedBit,    // a bad bit that nothing settled: the block ends before its byte
    SyncCorrected,   // standard speed syncs out of tolerance whose sum is right
    SyncAssumed,     // a second sync out of tolerance, taken as it is
    SyncRefused,     // a first sync out of tolerance: no block unless the user keeps the syncs
    StartBitAssumed, // a start bit of the wrong value, assumed
    StopBitAssumed,  // a stop bit of the wrong value, assumed
    SilenceInBlock,  // a silence inside a byte: the block ends there
    OtherWarning,    // any other warning: a baud rate off the standard, a short pilot, pulses skipped
};

// The name of a kind of event as the report writes it (snake_case); null for a value that names none.
// Every reader of the records names the kinds through this one table, so a kind added above shows up in
// all of them once it has its name here.
constexpr const char* ripEventName(RipEventKind kind) {
    switch (kind) {
    case RipEventKind::BadBit:
        return "bad_bit";
    case RipEventKind::PredictedBit:
        return "predicted_bit";
    case RipEventKind::AnsweredBit:
        return "answered_bit";
    case RipEventKind::AbandonedBit:
        return "abandoned_bit";
    case RipEventKind::SyncCorrected:
        return "sync_corrected";
    case RipEventKind::SyncAssumed:
        return "sync_assumed";
    case RipEventKind::SyncRefused:
        return "sync_refused";
    case RipEventKind::StartBitAssumed:
        return "start_bit_assumed";
    case RipEventKind::StopBitAssumed:
        return "stop_bit_assumed";
    case RipEventKind::SilenceInBlock:
        return "silence_in_block";
    case RipEventKind::OtherWarning:
        return "other_warning";
    }
    return nullptr;
}

// How a bad bit was settled by prediction.
enum class Prediction : uint8_t {
    None,
    FrameForward, // the rest of the KCS frame fits only one value
    CycleSum,     // the two pulses of a standard speed bit together are closer to one value
    LastBitZero,  // the last bit of a standard speed block, followed by the silence
};

struct RipEvent {
    RipEventKind kind = RipEventKind::OtherWarning;
    uint64_t pulse = 0;     // the pulse the message is about, as its time prefix
    uint64_t sample = 0;    // the first sample of that pulse
    uint64_t byteIndex = 0; // bytes of the block read before it
    int8_t bit = -1;        // the bit as the message numbers it; -1 where it names none
    uint8_t value = 0;      // the value settled or assumed
    Prediction how = Prediction::None;
    bool asked = false;   // a question was put to the user
    char answer = 0;      // the key answered; 0 at the end of input
    bool warning = false; // the console line carries the WARNING tag
};

// The pulse lengths, in samples, that a ripper took for a bit of each value while it read a block's data:
// a bit of `value` has of[value].pulses pulses of about `expected` samples each; its first and last pulse
// fit within `edge`, those between within `inner` (the same range where the ripper tells no difference).
struct BitLengths {
    struct Range {
        uint64_t low = 1;
        uint64_t high = 0; // empty while low > high
    };
    struct Value {
        uint32_t pulses = 0;
        float expected = 0.0f;
        Range edge;
        Range inner;
    };
    uint64_t dataPulse = 0; // the first pulse of the data, after the pilot and syncs
    Value of[2];
};

// What the driver did with the block of an attempt.
enum class Placement : uint8_t {
    Declined, // no block: the ripper declined (the record holds what it noted on the way)
    Block,    // a block of its own on the tape, reported as ripped
    Pause,    // a silence added to the pause of the block before it
    Skipped,  // a silence before anything was ripped, dropped
};

struct BlockRecord {
    uint8_t id = 0;          // the kind of block made; 0 when the attempt made none
    uint64_t firstPulse = 0; // the pulses the attempt took: firstPulse up to endPulse (exclusive)
    uint64_t endPulse = 0;
    uint64_t firstSample = 0; // the first sample of those pulses and their last (inclusive); an attempt
    uint64_t lastSample = 0;  // that took none spans the first sample of the pulse it started at
    uint64_t byteCount = 0;   // data bytes of the block: #10, #4B and the samples of #15
    std::optional<uint8_t> checksum; // the XOR of the data bytes, where the kind has one (#10)
    std::optional<bool> checksumOk;
    bool abandoned = false; // ended at a bad bit that nothing settled
    Placement placement = Placement::Declined;
    // The index on the tape of the block, or for a silence added to a pause that of the block holding
    // it; none where the tape has no such block: declined, skipped, or a trailing silence removed at the
    // end of the walk (with the silences added to the pause of the last block, which is cleared then).
    std::optional<uint64_t> tapeIndex;
    std::vector<RipEvent> events;
    // How the ripper told its bits apart, for the blocks whose data it read bit by bit (#10, #4B).
    std::optional<BitLengths> bitLengths;

    unsigned warnings() const {
        unsigned count = 0;
        for (const RipEvent& event : events)
            count += event.warning ? 1 : 0;
        return count;
    }
};
