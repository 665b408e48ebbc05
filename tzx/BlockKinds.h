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
    const BlockKind* kind = findKind(id);
    return kind ? *kind : kBlockKinds[0];
}

} // namespace TZX_Blocks
