/*
 * Builds a #4B tape block from its parameters or from a stream, and decodes its data for listings
 * and loaders. Construction lays the fields out in file order in the block's image, and the
 * accessors read them back from fixed offsets in that image, so both sides must agree on the
 * layout. Recognition of an MSX header by its first data bytes decides the type name, the load
 * command and the form of the description.
 */
#include "tzx/Block4B.h"

#include <iomanip>
#include <sstream>

namespace TZX_Blocks {

namespace {

// The ID byte, the 4 length bytes and the 12 parameter bytes come first: 1 + 4 + 12 = 17.
constexpr uint64_t kDataOffset = 17;
constexpr uint64_t kMarkLength = 10;
constexpr uint64_t kNameOffset = kDataOffset + kMarkLength;
constexpr uint64_t kNameLength = 6;
// The parameter bytes that the block length counts besides the data: pause to byte framing.
constexpr uint32_t kParameterBytes = 12;

} // namespace

Block4B::Block4B(uint16_t pauseMs, uint16_t pilotTStates, uint16_t pilotPulses, uint16_t zeroTStates,
                 uint16_t oneTStates, uint8_t bitConfig, uint8_t byteFraming, const uint8_t* data,
                 uint32_t length)
    : BlockWithPause(Id, kindOf(Id).headerLength, 4 + kParameterBytes + uint64_t{length}) {
    // The stored length covers the parameters too, so 100 data bytes give 112 here. The writes
    // that follow rely on the cursor, which makes their order the file layout.
    image.writeU32(length + kParameterBytes);
    image.writeU16(pauseMs);
    image.writeU16(pilotTStates);
    image.writeU16(pilotPulses);
    image.writeU16(zeroTStates);
    image.writeU16(oneTStates);
    image.writeU8(bitConfig);
    image.writeU8(byteFraming);
    image.writeBytes(data, length);
}

Block4B::Block4B(uint16_t pauseMs, uint16_t pilotTStates, uint16_t pilotPulses, uint16_t zeroTStates,
                 uint16_t oneTStates, uint8_t bitConfig, uint8_t byteFraming,
                 const std::vector<uint8_t>& data)
    : Block4B(pauseMs, pilotTStates, pilotPulses, zeroTStates, oneTStates, bitConfig, byteFraming,
              data.data(), static_cast<uint32_t>(data.size())) {}

Block4B::Block4B(std::istream& in) : BlockWithPause(kindOf(Id), in) {}

// Derived from the size of the image, not from the stored length field. The comparison keeps a
// block shorter than 17 bytes from wrapping the unsigned subtraction to a huge length.
uint32_t Block4B::getDataLength() const {
    return getSize() > kDataOffset ? static_cast<uint32_t>(getSize() - kDataOffset) : 0;
}

std::span<const uint8_t> Block4B::getDataBytes() const {
    return bytesAt(kDataOffset, getDataLength());
}

// Takes the first data byte as the candidate and requires the nine after it to match, and only
// then checks that the value is a known mark: ten 0xD0 bytes give Binary, ten 0x00 bytes give
// None. Moves the image's cursor, so code that depends on the cursor must seek again afterwards.
int Block4B::getMsxHeaderType() const {
    if (getSize() < kNameOffset)
        return MsxHeader::None;
    image.seek(kDataOffset);
    uint8_t mark = image.readU8();
    for (uint64_t i = 1; i < kMarkLength; ++i)
        if (image.readU8() != mark)
            return MsxHeader::None;
    if (mark == MsxHeader::Binary || mark == MsxHeader::Basic || mark == MsxHeader::Ascii)
        return mark;
    return MsxHeader::None;
}

std::string Block4B::getMsxTypeName() const {
    switch (getMsxHeaderType()) {
    case MsxHeader::Binary:
        return "MSX BINARY Header";
    case MsxHeader::Basic:
        return "MSX BASIC Header";
    case MsxHeader::Ascii:
        return "MSX ASCII Header";
    default:
        return "MSX DATA Block";
    }
}

std::string Block4B::getMsxLoadCommand() const {
    switch (getMsxHeaderType()) {
    case MsxHeader::Binary:
        return "BLOAD\"CAS:\",R";
    case MsxHeader::Basic:
        return "CLOAD + RUN";
    case MsxHeader::Ascii:
        return "RUN\"CAS:\"";
    default:
        return "";
    }
}

std::string Block4B::getKcsInfo(bool withAddresses) const {
    uint16_t pauseMs = getPause();
    std::ostringstream info;
    info << describeKind() << " - DataLen: " << getDataLength() << " bytes"
         << "\n"
         << "\t\t" << getMsxTypeName();
    // A header has its file name right after the ten marks, at offset 27. In other blocks the
    // first six data bytes can be shown as three 16-bit addresses, at offsets 17, 19 and 21;
    // nothing here checks that they are addresses, so the caller decides through withAddresses.
    if (getMsxHeaderType() != MsxHeader::None) {
        info << "\n"
             << "\t\tFound:" << stringAt(kNameOffset, kNameLength);
    } else if (withAddresses) {
        // The width applies to one output only and is set again for each address, while hex stays
        // in force until std::dec, without which the pause below would print in hex.
        info << std::hex << std::setfill('0') << " [Begin: 0x" << std::setw(4) << u16At(kDataOffset)
             << " End: 0x" << std::setw(4) << u16At(kDataOffset + 2) << " Start: 0x" << std::setw(4)
             << u16At(kDataOffset + 4) << "]" << std::dec;
    }
    info << "\n"
         << "\t\tPause " << pauseMs << "ms";
    return info.str();
}

} // namespace TZX_Blocks
