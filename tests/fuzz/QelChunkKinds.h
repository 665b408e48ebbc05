#pragma once

// The chunk kinds of the save fuzz target and its seeds, and the layout of the target's input.

#include <cstdint>
#include <iterator>

namespace fuzz {

enum class Data : uint8_t {
    None,     // the data argument is ignored
    Bytes,    // taken as they are, `length` of them (CRTR, ROM, IF1)
    Image,    // always `imageBytes` of them, whatever the length says
    Text,     // a NUL-terminated text
    FileName, // the name of a file to embed (or to name)
};

struct Kind {
    char id[5];
    uint32_t recordBytes; // the host's record, placeholder byte included
    Data data;
    uint32_t imageBytes = 0;
};

inline constexpr Kind kKinds[] = {
    {"ZXST", 8, Data::None},          {"Z80R", 45, Data::None},         {"SPCR", 16, Data::None},
    {"AY", 26, Data::None},           {"USPE", 9, Data::None},          {"DRUM", 9, Data::None},
    {"KEYB", 13, Data::None},         {"JOY", 14, Data::None},          {"AMXM", 15, Data::None},
    {"ZXRP", 10, Data::None},         {"+3", 10, Data::None},           {"SCLD", 10, Data::None},
    {"COVX", 12, Data::None},         {"CRTR", 45, Data::Bytes},        {"MDRV", 21, Data::Text},
    {"DSK", 16, Data::Text},          {"RAMP", 12, Data::Image, 16384}, {"MFCE", 11, Data::Image, 8192},
    {"GSRP", 12, Data::Image, 32768}, {"ROM", 15, Data::Bytes},         {"IF2R", 13, Data::Image, 16384},
    {"IF1", 49, Data::Bytes},         {"B128", 19, Data::Image, 16384}, {"GS", 55, Data::Image, 32768},
    {"TAPE", 37, Data::FileName},     {"BDSK", 16, Data::FileName},     {"ZZZZ", 8, Data::None},
};

// Input byte 0 picks the kind (modulo the table). Byte 1: bits 0 to 2 the length argument, bits 3 and
// 4 how an embedded file is named. Then the record after its 4-byte ID, then the data.
inline constexpr uint8_t kLengthOfData = 0;                                  // the data's own size
inline constexpr uint32_t kLengthChoices[] = {0, 8192, 16384, 32768, 65536}; // choices 1 to 5
inline constexpr uint8_t kNullData = 6;
inline constexpr const char* kNameEndings[] = {".tzx", "", ".", ".0123456789abcdef"};

} // namespace fuzz
