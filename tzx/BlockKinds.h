#pragma once

#include <cstdint>

// The block kinds of a TZX/TSX tape as data: every kind differs from the others mostly in where its
// body keeps the length of its variable part. The classes of the kinds read this table; the file
// reader and the listings use it too.
namespace TZX_Blocks {

namespace BlockId {
inline constexpr uint8_t StandardSpeed = 0x10;
inline constexpr uint8_t TurboSpeed = 0x11;
inline constexpr uint8_t PureTone = 0x12;
inline constexpr uint8_t PulseSequence = 0x13;
inline constexpr uint8_t PureData = 0x14;
inline constexpr uint8_t DirectRecording = 0x15;
inline constexpr uint8_t C64RomData = 0x16;
inline constexpr uint8_t C64TurboData = 0x17;
inline constexpr uint8_t CswRecording = 0x18;
inline constexpr uint8_t GeneralizedData = 0x19;
inline constexpr uint8_t Pause = 0x20;
inline constexpr uint8_t GroupStart = 0x21;
inline constexpr uint8_t GroupEnd = 0x22;
inline constexpr uint8_t JumpToBlock = 0x23;
inline constexpr uint8_t LoopStart = 0x24;
inline constexpr uint8_t LoopEnd = 0x25;
inline constexpr uint8_t CallSequence = 0x26;
inline constexpr uint8_t ReturnFromSequence = 0x27;
inline constexpr uint8_t SelectBlock = 0x28;
inline constexpr uint8_t StopTape48K = 0x2A;
inline constexpr uint8_t SetSignalLevel = 0x2B;
inline constexpr uint8_t TextDescription = 0x30;
inline constexpr uint8_t Message = 0x31;
inline constexpr uint8_t ArchiveInfo = 0x32;
inline constexpr uint8_t HardwareType = 0x33;
inline constexpr uint8_t EmulationInfo = 0x34;
inline constexpr uint8_t CustomInfo = 0x35;
inline constexpr uint8_t Snapshot = 0x40;
inline constexpr uint8_t KansasCityStandard = 0x4B;
inline constexpr uint8_t Glue = 0x5A;
} // namespace BlockId

// Layout of one kind. Its body (after the ID byte) is a fixed part of `fixedLength` bytes, optionally
// followed by a variable part whose length is the `lengthWidth`-byte little-endian value at
// `lengthOffset` of the fixed part, times `lengthUnit` bytes.
struct BlockKind {
    uint8_t id;
    const char* name;     // as the block's description shows it
    uint8_t headerLength; // leading image bytes, ID included, shown as the header in the hex-char dump
    uint8_t fixedLength;
    uint8_t lengthOffset;
    uint8_t lengthWidth; // 0: the body is the fixed part alone
    uint8_t lengthUnit;
    uint8_t pauseOffset; // offset of the 16-bit pause from the ID byte; 0: the kind has no pause
};

// clang-format off
inline constexpr BlockKind kBlockKinds[] = {
    // id                            name                                          hdr fix off wid unit pause
    {BlockId::StandardSpeed,      "Standard speed data block",                      5,  4,  2,  2,  1,  1},
    {BlockId::TurboSpeed,         "Turbo speed data block",                        19, 18, 15,  3,  1, 14},
    {BlockId::PureTone,           "Pure tone",                                      5,  4,  0,  0,  1,  0},
    {BlockId::PulseSequence,      "Sequence of pulses of various lengths",          2,  1,  0,  1,  2,  0},
    {BlockId::PureData,           "Pure data block",                               11, 10,  7,  3,  1,  6},
    {BlockId::DirectRecording,    "Direct recording block",                         9,  8,  5,  3,  1,  3},
    {BlockId::C64RomData,         "C64 ROM type data block [DEPRECATED]",          41,  4,  0,  4,  1,  0},
    {BlockId::C64TurboData,       "C64 Turbo Tape Data Block [DEPRECATED]",        23,  4,  0,  4,  1,  0},
    {BlockId::CswRecording,       "CSW recording block",                           19,  4,  0,  4,  1,  5},
    {BlockId::GeneralizedData,    "Generalized data block",                        19,  4,  0,  4,  1,  5},
    {BlockId::Pause,              "Pause (silence) or 'Stop the tape' command",     3,  2,  0,  0,  1,  1},
    {BlockId::GroupStart,         "Group start",                                    2,  1,  0,  1,  1,  0},
    {BlockId::GroupEnd,           "Group end",                                      1,  0,  0,  0,  1,  0},
    {BlockId::JumpToBlock,        "Jump to block",                                  3,  2,  0,  0,  1,  0},
    {BlockId::LoopStart,          "Loop start",                                     3,  2,  0,  0,  1,  0},
    {BlockId::LoopEnd,            "Loop end",                                       1,  0,  0,  0,  1,  0},
    {BlockId::CallSequence,       "Call sequence",                                  3,  2,  0,  2,  2,  0},
    {BlockId::ReturnFromSequence, "Return from sequence",                           1,  0,  0,  0,  1,  0},
    {BlockId::SelectBlock,        "Select block",                                   4,  2,  0,  2,  1,  0},
    {BlockId::StopTape48K,        "Stop the tape if in 48K mode",                   5,  4,  0,  0,  1,  0},
    {BlockId::SetSignalLevel,     "Set signal level",                               5,  5,  0,  0,  1,  0},
    {BlockId::TextDescription,    "Text description",                               2,  1,  0,  1,  1,  0},
    {BlockId::Message,            "Message block",                                  3,  2,  1,  1,  1,  0},
    {BlockId::ArchiveInfo,        "Archive info",                                   4,  2,  0,  2,  1,  0},
    {BlockId::HardwareType,       "Hardware type",                                  2,  1,  0,  1,  3,  0},
    {BlockId::EmulationInfo,      "Emulation info block [DEPRECATED]",              8,  8,  0,  0,  1,  0},
    {BlockId::CustomInfo,         "Custom info block",                             21, 20, 16,  4,  1,  0},
    {BlockId::Snapshot,           "Snapshot block [DEPRECATED]",                    5,  4,  1,  3,  1,  0},
    {BlockId::KansasCityStandard, "Kansas City Standard",                          17,  4,  0,  4,  1,  5},
    {BlockId::Glue,               "\"Glue\" block",                                10,  9,  0,  0,  1,  0},
};
// clang-format on

// The kind of `id`, or null when no kind has that ID.
constexpr const BlockKind* findKind(uint8_t id) {
    for (const BlockKind& kind : kBlockKinds)
        if (kind.id == id)
            return &kind;
    return nullptr;
}

// The kind of an ID known to the table (the classes ask for their own).
constexpr const BlockKind& kindOf(uint8_t id) {
    for (const BlockKind& kind : kBlockKinds)
        if (kind.id == id)
            return kind;
    return kBlockKinds[0];
}

// Where the fields of the kinds lie, as offsets from the ID byte: one namespace per kind. The pause and the
// length of the variable part come from the table above; the variable part starts after the fixed part.
namespace Field {

// The length field and the first byte of the variable part of a kind.
constexpr uint64_t lengthOf(uint8_t id) {
    return 1 + uint64_t{kindOf(id).lengthOffset};
}
constexpr uint64_t variablePartOf(uint8_t id) {
    return 1 + uint64_t{kindOf(id).fixedLength};
}

namespace StandardSpeed {
inline constexpr uint64_t dataLength = lengthOf(BlockId::StandardSpeed);
inline constexpr uint64_t data = variablePartOf(BlockId::StandardSpeed);
} // namespace StandardSpeed

namespace TurboSpeed {
inline constexpr uint64_t pilotTStates = 1;
inline constexpr uint64_t sync1TStates = 3;
inline constexpr uint64_t sync2TStates = 5;
inline constexpr uint64_t zeroTStates = 7;
inline constexpr uint64_t oneTStates = 9;
inline constexpr uint64_t pilotPulses = 11;
inline constexpr uint64_t usedBits = 13;
inline constexpr uint64_t dataLength = lengthOf(BlockId::TurboSpeed);
inline constexpr uint64_t data = variablePartOf(BlockId::TurboSpeed);
} // namespace TurboSpeed

namespace PureTone {
inline constexpr uint64_t pulseTStates = 1;
inline constexpr uint64_t pulses = 3;
} // namespace PureTone

namespace PulseSequence {
inline constexpr uint64_t pulses = lengthOf(BlockId::PulseSequence);
// The first of the 16-bit pulse lengths.
inline constexpr uint64_t pulseTStates = variablePartOf(BlockId::PulseSequence);
} // namespace PulseSequence

namespace PureData {
inline constexpr uint64_t zeroTStates = 1;
inline constexpr uint64_t oneTStates = 3;
inline constexpr uint64_t usedBits = 5;
} // namespace PureData

namespace DirectRecording {
inline constexpr uint64_t sampleTStates = 1;
inline constexpr uint64_t usedBits = 5;
inline constexpr uint64_t dataLength = lengthOf(BlockId::DirectRecording);
} // namespace DirectRecording

namespace CswRecording {
inline constexpr uint64_t sampleRate = 7;
inline constexpr uint64_t compression = 10;
inline constexpr uint64_t pulses = 11;
inline constexpr uint64_t data = 15;
} // namespace CswRecording

namespace GeneralizedData {
inline constexpr uint64_t blockLength = lengthOf(BlockId::GeneralizedData);
// The block length counts from here.
inline constexpr uint64_t body = variablePartOf(BlockId::GeneralizedData);
inline constexpr uint64_t pilotSymbols = 7;
inline constexpr uint64_t pilotPulsesPerSymbol = 11;
inline constexpr uint64_t pilotAlphabet = 12;
inline constexpr uint64_t dataSymbols = 13;
inline constexpr uint64_t dataPulsesPerSymbol = 17;
inline constexpr uint64_t dataAlphabet = 18;
// The pilot and sync symbol table, then the pilot stream, the data symbol table and the data stream.
inline constexpr uint64_t tables = 19;
} // namespace GeneralizedData

namespace JumpToBlock {
inline constexpr uint64_t relativeJump = 1;
} // namespace JumpToBlock

namespace LoopStart {
inline constexpr uint64_t repetitions = 1;
} // namespace LoopStart

namespace CallSequence {
inline constexpr uint64_t calls = lengthOf(BlockId::CallSequence);
// The first of the 16-bit relative offsets.
inline constexpr uint64_t offsets = variablePartOf(BlockId::CallSequence);
} // namespace CallSequence

namespace SetSignalLevel {
inline constexpr uint64_t level = 5;
} // namespace SetSignalLevel

namespace TextDescription {
inline constexpr uint64_t textLength = lengthOf(BlockId::TextDescription);
inline constexpr uint64_t text = variablePartOf(BlockId::TextDescription);
} // namespace TextDescription

namespace Message {
inline constexpr uint64_t seconds = 1;
inline constexpr uint64_t textLength = lengthOf(BlockId::Message);
inline constexpr uint64_t text = variablePartOf(BlockId::Message);
} // namespace Message

namespace ArchiveInfo {
inline constexpr uint64_t textCount = 3;
// The first text: its ID, its length, its characters.
inline constexpr uint64_t texts = 4;
} // namespace ArchiveInfo

namespace CustomInfo {
inline constexpr uint64_t identification = 1;
inline constexpr uint64_t identificationLength = 16;
inline constexpr uint64_t informationLength = lengthOf(BlockId::CustomInfo);
inline constexpr uint64_t information = variablePartOf(BlockId::CustomInfo);
} // namespace CustomInfo

namespace KansasCityStandard {
inline constexpr uint64_t pilotTStates = 7;
inline constexpr uint64_t pilotPulses = 9;
inline constexpr uint64_t zeroTStates = 11;
inline constexpr uint64_t oneTStates = 13;
inline constexpr uint64_t bitConfig = 15;
inline constexpr uint64_t byteConfig = 16;
// The block length counts these parameter bytes (pause to byte framing) before the data.
inline constexpr uint64_t parameterBytes = 12;
inline constexpr uint64_t data = variablePartOf(BlockId::KansasCityStandard) + parameterBytes;
} // namespace KansasCityStandard

} // namespace Field

} // namespace TZX_Blocks
