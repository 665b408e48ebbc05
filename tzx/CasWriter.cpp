// The MSX CAS format: the data bytes of each block behind a fixed 8-byte header that starts at a
// multiple of 8; emulators find the blocks by that header.
#include <array>

#include "tzx/Block4B.h"
#include "tzx/CasWriter.h"
#include "tzx/KcsFraming.h"

namespace {

constexpr std::array<uint8_t, 8> kCasBlockHeader = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};
constexpr size_t kCasAlignment = 8;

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
        // The end of the file stands for the rest of the block: its bytes would be made up.
        if (kcs->isCutShort()) {
            cas.skip(i, block->getId(), "cut short");
            continue;
        }
        // The reserved bit of the byte framing is not looked at.
        if (KcsFraming::fromConfig(kcs->getBitConfig(), kcs->getByteFraming()) != KcsFraming::msx()) {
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
