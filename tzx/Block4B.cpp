/*
 * Holds a tape block of Kansas City Standard data and recognises MSX tape headers in it. Both ways
 * of making one, from parameters or from a stream, end in the same byte image, and the accessors
 * work from that image alone. The header type found in the first data bytes selects the type name
 * and the load command, and decides what the listing shows.
 */
#include "tzx/Block4B.h"

#include <iomanip>
#include <sstream>

namespace TZX_Blocks {

namespace {

namespace At = Field::KansasCityStandard;
constexpr uint64_t kMarkLength = 10;
constexpr uint64_t kNameOffset = At::data + kMarkLength;
constexpr uint64_t kNameLength = 6;

// The MSX tape headers by the mark that fills their first ten data bytes.
struct MsxHeaderKind {
    int mark;
    const char* name;
    const char* loadCommand;
};
constexpr MsxHeaderKind kMsxHeaders[] = {
    {MsxHeader::Binary, "MSX BINARY Header", "BLOAD\"CAS:\",R"},
    {MsxHeader::Basic, "MSX BASIC Header", "CLOAD + RUN"},
    {MsxHeader::Ascii, "MSX ASCII Header", "RUN\"CAS:\""},
};

const MsxHeaderKind* msxHeaderOf(int mark) {
    for (const MsxHeaderKind& header : kMsxHeaders)
        if (header.mark == mark)
            return &header;
    return nullptr;
}

} // namespace

// The base constructor has already written the ID, so the fields follow in file order from the
// cursor. The length field counts the parameters as well as the data: 100 data bytes behind 12
// parameter bytes store 112.
Block4B::Block4B(uint16_t pauseMs, uint16_t pilotTStates, uint16_t pilotPulses, uint16_t zeroTStates,
                 uint16_t oneTStates, uint8_t bitConfig, uint8_t byteFraming, const uint8_t* data,
                 uint32_t length)
    : BlockWithPause(Id, kindOf(Id).headerLength, 4 + At::parameterBytes + uint64_t{length}) {
    image.writeU32(static_cast<uint32_t>(length + At::parameterBytes));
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

// Derived from the image size, not the stored length field, so it never exceeds the bytes held; a
// cut-short block counts its 0xFF padding too.
uint32_t Block4B::getDataLength() const {
    return getSize() > At::data ? static_cast<uint32_t>(getSize() - At::data) : 0;
}

std::span<const uint8_t> Block4B::getDataBytes() const {
    return bytesAt(At::data, getDataLength());
}

// Ten equal bytes are not enough: their value must also be in the table, otherwise the block
// counts as plain data.
int Block4B::getMsxHeaderType() const {
    if (getSize() < kNameOffset)
        return MsxHeader::None;
    // One seek is enough, as each read moves the cursor on to the next mark byte.
    image.seek(At::data);
    uint8_t mark = image.readU8();
    for (uint64_t i = 1; i < kMarkLength; ++i)
        if (image.readU8() != mark)
            return MsxHeader::None;
    return msxHeaderOf(mark) ? mark : MsxHeader::None;
}

std::string Block4B::getMsxTypeName() const {
    const MsxHeaderKind* header = msxHeaderOf(getMsxHeaderType());
    return header ? header->name : "MSX DATA Block";
}

std::string Block4B::getMsxLoadCommand() const {
    const MsxHeaderKind* header = msxHeaderOf(getMsxHeaderType());
    return header ? header->loadCommand : "";
}

std::string Block4B::getKcsInfo(bool withAddresses) const {
    uint16_t pauseMs = getPause();
    std::ostringstream info;
    info << describeKind() << " - DataLen: " << getDataLength() << " bytes"
         << "\n"
         << "\t\t" << getMsxTypeName();
    if (getMsxHeaderType() != MsxHeader::None) {
        info << "\n"
             << "\t\tFound:" << stringAt(kNameOffset, kNameLength);
    } else if (withAddresses) {
        // The first six data bytes are taken as three little-endian words, so 00 80 prints as
        // 0x8000. The closing std::dec is needed because std::hex persists and would turn the
        // pause hexadecimal.
        info << std::hex << std::setfill('0') << " [Begin: 0x" << std::setw(4) << u16At(At::data)
             << " End: 0x" << std::setw(4) << u16At(At::data + 2) << " Start: 0x" << std::setw(4)
             << u16At(At::data + 4) << "]" << std::dec;
    }
    info << "\n"
         << "\t\tPause " << pauseMs << "ms";
    return info.str();
}

} // namespace TZX_Blocks
