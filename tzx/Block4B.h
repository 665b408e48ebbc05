#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

#include "tzx/Block.h"

namespace TZX_Blocks {

// Marks that fill the first ten data bytes of an MSX tape header.
namespace MsxHeader {
inline constexpr int Binary = 0xD0;
inline constexpr int Basic = 0xD3;
inline constexpr int Ascii = 0xEA;
inline constexpr int None = -1;
} // namespace MsxHeader

// #4B Kansas City Standard block (the MSX block of TSX files): 32-bit length, pause, pilot and bit
// timings, bit configuration and byte framing, data.
class Block4B : public BlockWithPause {
public:
    static constexpr uint8_t Id = BlockId::KansasCityStandard;

    // `pauseMs` after the block; pilot, ZERO and ONE pulse lengths in T-states; `pilotPulses` pulses of
    // pilot tone. `bitConfig`: bits 7-4 ZERO pulses per ZERO bit, bits 3-0 ONE pulses per ONE bit.
    // `byteFraming`: bits 7-6 leading bits, bit 5 their value, bits 4-3 trailing bits, bit 2 their
    // value, bit 0 bit order (1 most significant first). Both bytes are stored as given (standard
    // MSX: 0x24, 0x54).
    Block4B(uint16_t pauseMs, uint16_t pilotTStates, uint16_t pilotPulses, uint16_t zeroTStates,
            uint16_t oneTStates, uint8_t bitConfig, uint8_t byteFraming, const uint8_t* data,
            uint32_t length);
    Block4B(uint16_t pauseMs, uint16_t pilotTStates, uint16_t pilotPulses, uint16_t zeroTStates,
            uint16_t oneTStates, uint8_t bitConfig, uint8_t byteFraming, const std::vector<uint8_t>& data);
    explicit Block4B(std::istream& in);

    std::string getInfo() const override { return getKcsInfo(false); }
    int getPauseOffset() const override { return kindOf(Id).pauseOffset; }

    // MsxHeader::Binary, Basic or Ascii when the first ten data bytes all hold that mark, else
    // MsxHeader::None (also for a block with fewer than ten data bytes).
    int getMsxHeaderType() const;
    // "MSX BINARY Header", "MSX BASIC Header", "MSX ASCII Header", or "MSX DATA Block".
    std::string getMsxTypeName() const;
    // The MSX BASIC command that loads the file a header announces; empty for a block that is no
    // header.
    std::string getMsxLoadCommand() const;
    // The description; `withAddresses` adds the begin, end and start addresses that open the data
    // block of a binary file.
    std::string getKcsInfo(bool withAddresses) const;

    uint32_t getDataLength() const;
    std::span<const uint8_t> getDataBytes() const;
    // The two configuration bytes as stored (see the constructor).
    uint8_t getBitConfig() const { return u8At(Field::KansasCityStandard::bitConfig); }
    uint8_t getByteFraming() const { return u8At(Field::KansasCityStandard::byteConfig); }
};

} // namespace TZX_Blocks
