// The ZX Spectrum TAP format: the blocks that the ROM loader reads, each behind its 16-bit length.
// A TAP file holds no timings, so only blocks played at the ROM's speed belong in it.
#include <cstdlib>

#include "tzx/DataBlocks.h"
#include "tzx/RomTiming.h"
#include "tzx/TapWriter.h"

namespace {

constexpr size_t kMaxTapBlockBytes = 0xFFFF;

bool withinOnePercent(uint16_t tStates, uint16_t standard) {
    return std::abs(int{tStates} - int{standard}) * 100 <= int{standard};
}

bool hasRomTimings(const TZX_Blocks::Block11::Timings& t) {
    return withinOnePercent(t.pilotTStates, RomTiming::pilotTStates) &&
           withinOnePercent(t.sync1TStates, RomTiming::sync1TStates) &&
           withinOnePercent(t.sync2TStates, RomTiming::sync2TStates) &&
           withinOnePercent(t.zeroTStates, RomTiming::zeroTStates) &&
           withinOnePercent(t.oneTStates, RomTiming::oneTStates);
}

// The data bytes of a block that can go into the TAP file; empty, with the reason set, otherwise.
std::span<const uint8_t> tapBytesOf(const TZX_Blocks::Block& block, std::string& reason) {
    std::span<const uint8_t> data;
    const bool standardSpeed = dynamic_cast<const TZX_Blocks::Block10*>(&block) != nullptr ||
                               dynamic_cast<const TZX_Blocks::Block11*>(&block) != nullptr;
    // The end of the file stands for the rest of the block: its bytes would be made up.
    if (standardSpeed && block.isCutShort()) {
        reason = "cut short";
        return {};
    }
    if (const auto* standard = dynamic_cast<const TZX_Blocks::Block10*>(&block)) {
        data = standard->getDataBytes();
    } else if (const auto* turbo = dynamic_cast<const TZX_Blocks::Block11*>(&block)) {
        const TZX_Blocks::Block11::Timings timings = turbo->getTimings();
        if (!hasRomTimings(timings)) {
            reason = "pulse lengths other than the ROM's";
            return {};
        }
        if (timings.usedBits != 8) {
            reason = "last byte not whole";
            return {};
        }
        data = turbo->getDataBytes();
        if (data.size() > kMaxTapBlockBytes) {
            reason = "too long for a TAP block";
            return {};
        }
    } else {
        reason = "no standard speed block";
        return {};
    }
    if (data.empty())
        reason = "no data bytes";
    return data;
}

} // namespace

TapeExport exportTap(const TZX_Class& tape) {
    TapeExport tap;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const TZX_Blocks::Block& block = *tape.getBlock(i);
        std::string reason;
        const std::span<const uint8_t> data = tapBytesOf(block, reason);
        if (data.empty()) {
            tap.skip(i, block.getId(), reason);
            continue;
        }
        tap.bytes.push_back(static_cast<uint8_t>(data.size()));
        tap.bytes.push_back(static_cast<uint8_t>(data.size() >> 8));
        tap.bytes.insert(tap.bytes.end(), data.begin(), data.end());
        ++tap.blocksWritten;
    }
    return tap;
}
