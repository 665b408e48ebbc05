// The MSX CAS format: the data bytes of each block behind a fixed 8-byte header that starts at a
// multiple of 8; emulators find the blocks by that header.
#include <array>

#include "tzx/Block4B.h"
#include "tzx/CasWriter.h"

namespace {

constexpr std::array<uint8_t, 8> kCasBlockHeader = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};
constexpr size_t kCasAlignment = 8;

// The configuration bytes of a #4B block in standard MSX framing; bit 1 of the byte framing is
// reserved and not looked at.
constexpr uint8_t kMsxBitConfig = 0x24;   // 2 ZERO pulses, 4 ONE pulses
constexpr uint8_t kMsxByteFraming = 0x54; // one leading 0 bit, two trailing 1 bits, LSB first
constexpr uint8_t kFramingReservedBit = 0x02;

} // namespace

TapeExport exportCas(const TZX_Class& tape) {
    TapeExport cas;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const TZX_Blocks::Block* block = tape.getBlock(i);
        const auto* kcs = dynamic_cast<const TZX_Blocks::Block4B*>(block);
        if (!kcs) {
            cas.skip(i, block->getId(), "no KCS block");
            continue;
        }
        if (kcs->getBitConfig() != kMsxBitConfig ||
            (kcs->getByteFraming() & ~kFramingReservedBit) != kMsxByteFraming) {
            cas.skip(i, block->getId(), "KCS framing other than MSX's");
            continue;
        }
        const std::span<const uint8_t> data = kcs->getDataBytes();
        if (data.empty()) {
            cas.skip(i, block->getId(), "no data bytes");
            continue;
        }
        cas.bytes.resize((cas.bytes.size() + kCasAlignment - 1) / kCasAlignment * kCasAlignment, 0x00);
        cas.bytes.insert(cas.bytes.end(), kCasBlockHeader.begin(), kCasBlockHeader.end());
        cas.bytes.insert(cas.bytes.end(), data.begin(), data.end());
        ++cas.blocksWritten;
    }
    return cas;
}
