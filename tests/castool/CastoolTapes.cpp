#include "tests/castool/CastoolTapes.h"

#include <string>

#include "tools/tapegen/TapFile.h"

namespace castool_test {

namespace {

using tapegen::randomBytes;

void append(Bytes& to, const Bytes& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

void appendText(Bytes& to, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        to.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

void appendU16(Bytes& to, uint16_t value) {
    to.push_back(static_cast<uint8_t>(value));
    to.push_back(static_cast<uint8_t>(value >> 8));
}

void appendU32(Bytes& to, uint32_t value) {
    appendU16(to, static_cast<uint16_t>(value));
    appendU16(to, static_cast<uint16_t>(value >> 16));
}

// fMSX CAS: every block follows the 8-byte block mark. An MSX file is a header block (ten bytes of
// its type and a six-character name) and its data blocks.
Tape msxTape(uint32_t seed) {
    const Bytes mark = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};
    const auto header = [](uint8_t type, const std::string& name) {
        Bytes block(10, type);
        appendText(block, name, 6);
        return block;
    };
    Tape tape{"fmsx", "cas", {}, {}, false, 0x4B};
    // BASIC: the tokenised program, ended by zeros.
    tape.blocks.push_back(header(0xD3, "PROG" + std::to_string(seed % 100)));
    Bytes program = randomBytes(180 + seed % 50, seed);
    program.insert(program.end(), 7, 0x00);
    tape.blocks.push_back(program);
    // Binary: start, end and execution addresses, then the bytes.
    tape.blocks.push_back(header(0xD0, "ROUTIN"));
    Bytes binary;
    const Bytes code = randomBytes(300, seed + 1);
    appendU16(binary, 0xC000);
    appendU16(binary, static_cast<uint16_t>(0xC000 + code.size() - 1));
    appendU16(binary, 0xC000);
    append(binary, code);
    tape.blocks.push_back(binary);
    // ASCII: blocks of 256 bytes, the last one filled up with end-of-file marks.
    tape.blocks.push_back(header(0xEA, "LISTIN"));
    Bytes text = randomBytes(256, seed + 2);
    tape.blocks.push_back(text);
    text = randomBytes(100, seed + 3);
    text.resize(256, 0x1A);
    tape.blocks.push_back(text);
    for (const Bytes& block : tape.blocks) {
        append(tape.file, mark);
        append(tape.file, block);
    }
    return tape;
}

// TAP: the ROM's blocks (flag, data, checksum), each after its length.
Tape zxTape(uint32_t seed) {
    Tape tape{"tzx", "tap", {}, {}, false, 0x10};
    const Bytes code = randomBytes(500, seed);
    tape.blocks = {tapegen::headerBlock(3, "code", static_cast<uint16_t>(code.size()), 32768, 32768),
                   tapegen::romBlock(0xFF, code), tapegen::headerBlock(0, "prog", 100, 10, 100),
                   tapegen::romBlock(0xFF, randomBytes(100, seed + 1)),
                   tapegen::romBlock(0xFF, randomBytes(2, seed + 2))};
    for (const Bytes& block : tape.blocks) {
        appendU16(tape.file, static_cast<uint16_t>(block.size()));
        append(tape.file, block);
    }
    return tape;
}

// UEF: "UEF File!", a zero and the version (0.10), then chunks of an ID and a 32-bit length. Each
// block is a carrier tone (chunk 0x0110, in cycles of 2400 Hz), the bytes with a start and a stop bit
// (0x0100), a short carrier and a gap (0x0112, in 1/2400 s). The blocks are laid out as the BBC micro
// saves a file: the sync byte 0x2A, the name, a 19-byte block header and the data with its CRC.
Tape bbcTape(uint32_t seed) {
    Tape tape{"bbc", "uef", {}, {}, false, 0x4B};
    const std::string magic = "UEF File!";
    tape.file.assign(magic.begin(), magic.end());
    append(tape.file, {0x00, 0x0A, 0x00});
    const auto chunk = [&tape](uint16_t id, const Bytes& body) {
        appendU16(tape.file, id);
        appendU32(tape.file, static_cast<uint32_t>(body.size()));
        append(tape.file, body);
    };
    const uint32_t lengths[] = {256, 256, 90};
    for (uint16_t number = 0; number < 3; ++number) {
        Bytes block = {0x2A};
        appendText(block, "FILE" + std::to_string(seed % 10), 5);
        block.push_back(0x00);
        append(block, randomBytes(19, seed * 10 + number));
        append(block, randomBytes(lengths[number] + 2, seed * 10 + number + 5));
        tape.blocks.push_back(block);
        Bytes cycles;
        appendU16(cycles, number == 0 ? 3000 : 1200);
        chunk(0x0110, cycles);
        chunk(0x0100, block);
        cycles.clear();
        appendU16(cycles, 600);
        chunk(0x0110, cycles);
        Bytes gap;
        appendU16(gap, 2400);
        chunk(0x0112, gap);
    }
    return tape;
}

// Dragon/CoCo CAS: the bytes as they go to tape. A file is a leader of 128 bytes 0x55, the name
// block, another leader, the data blocks and the end block; a block is 0x55, the sync byte 0x3C, its
// type, its length, the data, the sum of type, length and data, and 0x55.
Tape dragonTape(uint32_t seed) {
    Tape tape{"coco", "cas", {}, {}, true, 0x4B};
    const auto block = [](uint8_t type, const Bytes& data) {
        Bytes b = {0x55, 0x3C, type, static_cast<uint8_t>(data.size())};
        append(b, data);
        uint8_t sum = static_cast<uint8_t>(type + data.size());
        for (uint8_t byte : data)
            sum = static_cast<uint8_t>(sum + byte);
        b.push_back(sum);
        b.push_back(0x55);
        return b;
    };
    Bytes name;
    appendText(name, "GAME" + std::to_string(seed % 100), 8);
    append(name, {0x02, 0x00, 0x00, 0x12, 0x34, 0x0E, 0x00});
    tape.blocks = {block(0x00, name), block(0x01, randomBytes(255, seed)),
                   block(0x01, randomBytes(120, seed + 1)), block(0xFF, {})};
    const Bytes leader(128, 0x55);
    append(tape.file, leader);
    append(tape.file, tape.blocks[0]);
    append(tape.file, leader);
    for (size_t i = 1; i < tape.blocks.size(); ++i)
        append(tape.file, tape.blocks[i]);
    return tape;
}

// SVI-318/328 CAS: every block follows sixteen bytes 0x55 and the sync byte 0x7F, which start it on
// tape (with a longer leader). A file is a header block (ten bytes of its type and a six-character
// name) and its data.
Tape sviTape(uint32_t seed) {
    Tape tape{"svi", "cas", {}, {}, true, 0x4B};
    const auto header = [](uint8_t type, const std::string& name) {
        Bytes block(10, type);
        appendText(block, name, 6);
        return block;
    };
    const Bytes contents[] = {header(0xD3, "SVI" + std::to_string(seed % 100)), randomBytes(300, seed),
                              header(0xD0, "BINARY"), randomBytes(200, seed + 1)};
    for (const Bytes& contentsOfBlock : contents) {
        const Bytes mark(16, 0x55);
        append(tape.file, mark);
        tape.file.push_back(0x7F);
        append(tape.file, contentsOfBlock);
        Bytes block = {0x7F};
        append(block, contentsOfBlock);
        tape.blocks.push_back(block);
    }
    return tape;
}

} // namespace

Tape makeTape(Machine machine, uint32_t seed) {
    switch (machine) {
    case Machine::Msx:
        return msxTape(seed);
    case Machine::Zx:
        return zxTape(seed);
    case Machine::Bbc:
        return bbcTape(seed);
    case Machine::Dragon:
        return dragonTape(seed);
    case Machine::Svi:
        return sviTape(seed);
    }
    return {};
}

std::vector<std::string> examplesSwitches(Machine machine) {
    switch (machine) {
    case Machine::Bbc:
        return {"-p0", "2", "-p1", "4", "-lv", "0", "-lb", "1", "-tv", "1", "-tb", "1"};
    case Machine::Dragon:
        return {"-p0", "2", "-p1", "2", "-lv", "0", "-lb", "0", "-tv", "0", "-tb", "0", "-nopilot"};
    case Machine::Svi:
        return {"-p0", "2", "-p1", "2", "-lv",  "0", "-lb",     "0",
                "-tv", "0", "-tb", "1", "-sbf", "1", "-nopilot"};
    case Machine::Msx:
    case Machine::Zx:
        break;
    }
    return {};
}

const char* machineName(Machine machine) {
    switch (machine) {
    case Machine::Msx:
        return "MSX";
    case Machine::Zx:
        return "ZX";
    case Machine::Bbc:
        return "BBC";
    case Machine::Dragon:
        return "Dragon";
    case Machine::Svi:
        return "SVI";
    }
    return "";
}

} // namespace castool_test
