#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/msxgen/KcsEncoder.h"

namespace msxgen {

// The three kinds of MSX tape file and the mark that fills the first ten bytes of their header.
enum class MsxFileKind : uint8_t { Binary = 0xD0, Basic = 0xD3, Ascii = 0xEA };

struct MsxFile {
    MsxFileKind kind = MsxFileKind::Basic;
    // Up to six characters, padded with blanks.
    std::string name;
    // The tokenized program (BASIC), the bytes to load (binary) or the text (ASCII).
    std::vector<uint8_t> content;
    // Binary files: where the bytes load and where execution starts.
    uint16_t loadAddress = 0xC000;
    uint16_t execAddress = 0xC000;
};

// Built-in contents: a two-line program, tokenized as CSAVE writes it; a routine that prints "A";
// the same program as text.
std::vector<uint8_t> builtInBasicProgram();
std::vector<uint8_t> builtInBinaryRoutine();
std::vector<uint8_t> builtInAsciiListing();

// The blocks of a file on tape: the header block (ten marks and the name) after a long pilot, then
// the data after short pilots: one block for BASIC (program and seven zero bytes) and binary files
// (begin, end and start address, then the bytes), blocks of 256 bytes for ASCII files, the last one
// filled up with the end-of-file mark 0x1A.
std::vector<TapeBlock> msxFileBlocks(const MsxFile& file, uint32_t longPilot, uint32_t shortPilot,
                                     double gapMs);

} // namespace msxgen
