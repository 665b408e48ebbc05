#include "tzx/Block.h"
#include "console/Console.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

namespace TZX_Blocks {

namespace {

constexpr uint64_t kDumpLineBytes = 16;

// A damaged 24- or 32-bit length field may announce far more than the file holds; the 0xFF padding
// that stands for the missing bytes then stops this many bytes past the end of the input, so a few
// bytes of file can never claim gigabytes of memory. Lengths of 8 or 16 bits (at most 128 KiB) are
// padded in full.
constexpr uint64_t kMaxPaddingBytes = 0x10000;
// Width of the length field in bytes, not a length: readImage compares it with the kind's
// lengthWidth.
constexpr uint8_t kWidestFullyPaddedLength = 2;

// The offset counts from the start of the fixed part, which lacks the ID byte, so the same field
// lies one byte further on in the finished image. A kind without a length field gives 0.
uint64_t readLength(ByteBuffer& fixed, const BlockKind& kind) {
    fixed.seek(kind.lengthOffset);
    switch (kind.lengthWidth) {
    case 1:
        return fixed.readU8();
    case 2:
        return fixed.readU16();
    case 3:
        return fixed.readU24();
    case 4:
        return fixed.readU32();
    default:
        return 0;
    }
}

// Up to `n` bytes from the input, in chunks so that a large announced length allocates only what the
// input holds; missing bytes become 0xFF, at most `maxPadding` of them.
std::vector<uint8_t> readVariablePart(std::istream& in, uint64_t n, uint64_t maxPadding) {
    constexpr uint64_t kChunk = 1 << 16;
    std::vector<uint8_t> bytes;
    while (bytes.size() < n && in.good()) {
        uint64_t want = std::min<uint64_t>(kChunk, n - bytes.size());
        uint64_t had = bytes.size();
        bytes.resize(had + want);
        in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(want));
        // Cuts the chunk back to what was really read. A short read also ends the loop, since the
        // stream is then no longer good.
        bytes.resize(had + static_cast<uint64_t>(in.gcount()));
    }
    // With 10 bytes left in the input, an announced 1048576 and a padding limit of 65536, the
    // result has 65546 bytes. Callers must therefore use the real size and not the announced
    // length.
    uint64_t padded = bytes.size() + std::min<uint64_t>(n - bytes.size(), maxPadding);
    bytes.resize(padded, 0xFF);
    return bytes;
}

ByteBuffer readImage(const BlockKind& kind, std::istream& in) {
    ByteBuffer fixed(kind.fixedLength);
    fixed.setByteOrder(ByteBuffer::LittleEndian);
    fixed.writeFromStream(in, kind.fixedLength);
    // The field may count units larger than a byte: a value of 300 with a unit of 2 asks for 600
    // bytes.
    uint64_t variableLength = kind.lengthWidth ? readLength(fixed, kind) * kind.lengthUnit : 0;
    uint64_t maxPadding = kind.lengthWidth <= kWidestFullyPaddedLength ? variableLength : kMaxPaddingBytes;
    std::vector<uint8_t> variable = readVariablePart(in, variableLength, maxPadding);

    ByteBuffer image(1 + fixed.getSize() + variable.size());
    image.setByteOrder(ByteBuffer::LittleEndian);
    image.writeU8(kind.id);
    image.writeBytes(fixed.getData(), fixed.getSize());
    image.writeBytes(variable.data(), variable.size());
    return image;
}

} // namespace

Block::Block(uint8_t id, uint8_t headerLength, const uint8_t* body, uint64_t bodyLength)
    : image(bodyLength + 1), id(id), headerLength(headerLength) {
    image.setByteOrder(ByteBuffer::LittleEndian);
    image.writeU8(id);
    if (body)
        image.writeBytes(body, bodyLength);
}

Block::Block(uint8_t id, uint8_t headerLength, uint64_t bodyLength)
    : Block(id, headerLength, nullptr, bodyLength) {}

// The stream was good before the body (its ID byte was just read), so a read that met the end of the
// input inside the body left it failed.
Block::Block(const BlockKind& kind, std::istream& in)
    : image(readImage(kind, in)), id(kind.id), headerLength(kind.headerLength), cutShort(in.fail()) {}

// The image stays empty, without even the ID byte, while headerLength is still that of the kind,
// so getHeaderLength() can exceed getSize().
Block::Block(uint8_t id) : image(0), id(id), headerLength(kindOf(id).headerLength) {
    image.setByteOrder(ByteBuffer::LittleEndian);
}

Block::Block(const Block& other)
    : image(other.image), id(other.id), headerLength(other.headerLength), cutShort(other.cutShort) {}

// Moves the shared cursor although it is const, so two threads must not read the same block at
// once without a lock.
uint8_t Block::u8At(uint64_t offset) const {
    image.seek(offset);
    return image.readU8();
}

uint16_t Block::u16At(uint64_t offset) const {
    image.seek(offset);
    return image.readU16();
}

uint32_t Block::u24At(uint64_t offset) const {
    image.seek(offset);
    return image.readU24();
}

uint32_t Block::u32At(uint64_t offset) const {
    image.seek(offset);
    return image.readU32();
}

// The first test keeps the subtraction from wrapping, and no sum of offset and n is formed that
// could overflow. In an image of 20 bytes, offset 15 with n = 10 gives 5 bytes. The span points
// into the image and must not outlive the block.
std::span<const uint8_t> Block::bytesAt(uint64_t offset, uint64_t n) const {
    if (offset >= image.getSize())
        return {};
    return {image.getData() + offset, static_cast<size_t>(std::min(n, image.getSize() - offset))};
}

std::string Block::stringAt(uint64_t offset, uint64_t n) const {
    image.seek(offset);
    return image.readString(n);
}

std::string Block::getInfo() const {
    std::ostringstream info;
    info << Console::TIME << "Block #" << std::hex << static_cast<unsigned>(id) << Console::RESET;
    return info.str();
}

std::string Block::describeKind() const {
    // The qualified call bypasses the virtual getInfo, so a kind can build its own getInfo on
    // describeKind without endless recursion.
    return Block::getInfo() + " - " + kindOf(id).name;
}

void Block::hexDump() const {
    char fill = std::cout.fill('0');
    image.seek(0);
    while (!image.atEnd())
        std::cout << std::hex << std::setw(2) << static_cast<unsigned>(image.readU8()) << ' ';
    std::cout.fill(fill);
    std::cout << std::endl;
}

void Block::hexCharDump() const {
    char fill = std::cout.fill('0');
    for (uint64_t line = 0; line < image.getSize(); line += kDumpLineBytes) {
        std::cout << Console::OFFSET << '#' << std::hex << std::setw(4) << line << Console::RESET << "  ";
        bool inHeader = line < headerLength;

        image.seek(line);
        if (inHeader)
            std::cout << Console::RESULT;
        for (uint64_t j = line; j < line + kDumpLineBytes; ++j) {
            if (image.atEnd()) {
                std::cout << "   ";
                continue;
            }
            if (j >= headerLength)
                std::cout << Console::RESET;
            std::cout << std::hex << std::setw(2) << static_cast<unsigned>(image.readU8()) << ' ';
        }

        image.seek(line);
        std::cout << "  ";
        if (inHeader)
            std::cout << Console::RESULT;
        for (uint64_t j = line; j < line + kDumpLineBytes; ++j) {
            if (image.atEnd()) {
                std::cout << ' ';
                continue;
            }
            if (j >= headerLength)
                std::cout << Console::RESET;
            uint8_t byte = image.readU8();
            std::cout << ((byte >= 0x20 && byte <= 0x7E) ? static_cast<char>(byte) : '.');
        }
        std::cout << Console::RESET << std::endl;
    }
    std::cout.fill(fill);
}

uint16_t BlockWithPause::getPause() const {
    return u16At(static_cast<uint64_t>(getPauseOffset()));
}

void BlockWithPause::setPause(uint16_t pauseMs) {
    uint64_t offset = static_cast<uint64_t>(getPauseOffset());
    // A damaged image too short to hold the pause keeps its bytes.
    if (offset + 2 > image.getSize())
        return;
    image.seek(offset);
    image.writeU16(pauseMs);
}

// For example, 65000 + 1000 is stored as 65535. A stored 0 is added to like any other number, so
// adding 500 to it leaves an ordinary pause of 500 ms.
void BlockWithPause::addPause(uint16_t pauseMs) {
    // A wrapped sum could come out as 0, the stop-the-tape command, so it stops at the longest pause.
    const uint32_t sum = uint32_t{getPause()} + pauseMs;
    setPause(static_cast<uint16_t>(std::min<uint32_t>(sum, 0xFFFF)));
}

} // namespace TZX_Blocks
