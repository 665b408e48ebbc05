/*
 * Builds the tape blocks of MSX files, and the small built-in contents used when no other content
 * is given. msxFileBlocks() puts a header block first and then shapes the content by file kind;
 * pilots and gaps are passed through for the encoder to turn into pulses.
 */
#include "tools/msxgen/MsxFiles.h"

#include <algorithm>

namespace msxgen {

namespace {

constexpr uint8_t END_OF_FILE = 0x1A;
constexpr size_t ASCII_BLOCK_BYTES = 256;
constexpr size_t NAME_LENGTH = 6;
constexpr size_t HEADER_MARKS = 10;
constexpr size_t BASIC_TRAILING_ZEROS = 7;

void appendU16(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

} // namespace

// The links are fixed addresses, so changing the text means recomputing them. The first line takes
// 18 bytes (link 2, number 2, token 1, text 12, end 1), so the second starts at 0x8001 + 0x12 =
// 0x8013; that one takes 10 bytes and ends at 0x801D.
std::vector<uint8_t> builtInBasicProgram() {
    // 10 PRINT "HELLO MSX"
    // 20 GOTO 10
    // Each line: link to the next line, line number, tokens (PRINT 0x91, GOTO 0x89, a line number
    // constant 0x0E nn nn), 0; the program starts at 0x8001 and ends with a zero link.
    std::vector<uint8_t> program;
    appendU16(program, 0x8013);
    appendU16(program, 10);
    program.push_back(0x91);
    const std::string text = " \"HELLO MSX\"";
    program.insert(program.end(), text.begin(), text.end());
    program.push_back(0x00);
    appendU16(program, 0x801D);
    appendU16(program, 20);
    program.insert(program.end(), {0x89, 0x20, 0x0E, 0x0A, 0x00, 0x00});
    appendU16(program, 0x0000);
    return program;
}

std::vector<uint8_t> builtInBinaryRoutine() {
    // LD A,'A' / CALL CHPUT / RET
    return {0x3E, 0x41, 0xCD, 0xA2, 0x00, 0xC9};
}

std::vector<uint8_t> builtInAsciiListing() {
    const std::string text = "10 PRINT \"HELLO MSX\"\r\n20 GOTO 10\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<TapeBlock> msxFileBlocks(const MsxFile& file, uint32_t longPilot, uint32_t shortPilot,
                                     double gapMs) {
    std::vector<TapeBlock> blocks;
    TapeBlock header{longPilot, std::vector<uint8_t>(HEADER_MARKS, static_cast<uint8_t>(file.kind)), gapMs};
    // Cut first, then padded, so that the header block is 16 bytes for a name of any length.
    std::string name = file.name.substr(0, NAME_LENGTH);
    name.resize(NAME_LENGTH, ' ');
    header.bytes.insert(header.bytes.end(), name.begin(), name.end());
    blocks.push_back(header);

    switch (file.kind) {
    case MsxFileKind::Basic: {
        TapeBlock data{shortPilot, file.content, gapMs};
        data.bytes.insert(data.bytes.end(), BASIC_TRAILING_ZEROS, 0x00);
        blocks.push_back(data);
        break;
    }
    case MsxFileKind::Binary: {
        TapeBlock data{shortPilot, {}, gapMs};
        // The end address is inclusive: 6 bytes at 0xC000 end at 0xC005. Counting empty content as
        // one byte keeps the end from falling below the begin.
        const size_t length = std::max<size_t>(file.content.size(), 1);
        appendU16(data.bytes, file.loadAddress);
        appendU16(data.bytes, static_cast<uint16_t>(file.loadAddress + length - 1));
        appendU16(data.bytes, file.execAddress);
        data.bytes.insert(data.bytes.end(), file.content.begin(), file.content.end());
        blocks.push_back(data);
        break;
    }
    case MsxFileKind::Ascii: {
        std::vector<uint8_t> text = file.content;
        // At least one end-of-file mark, then filled up to whole blocks.
        text.push_back(END_OF_FILE);
        // The mark is already in the text, so 255 bytes of content fill one block, while 256 need
        // a second one made up of marks alone. Empty content still gives one block.
        text.resize((text.size() + ASCII_BLOCK_BYTES - 1) / ASCII_BLOCK_BYTES * ASCII_BLOCK_BYTES,
                    END_OF_FILE);
        for (size_t at = 0; at < text.size(); at += ASCII_BLOCK_BYTES) {
            blocks.push_back(TapeBlock{
                shortPilot, std::vector<uint8_t>(text.begin() + at, text.begin() + at + ASCII_BLOCK_BYTES),
                gapMs});
        }
        break;
    }
    }
    return blocks;
}

} // namespace msxgen
