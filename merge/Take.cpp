/*
 * Loading a take joins two sources: the tape gives the data blocks and their bytes, the report
 * gives what happened while they were ripped. The two meet at the block's index on the tape. The
 * times, bad bytes and flags of a block come from its record alone, and the checksum and
 * whole-block tests then judge by the data and those flags. Either source failing to load means no
 * take at all, with the reason in `problem`.
 */
#include "merge/Take.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "console/Console.h"
#include "report/JsonReport.h"
#include "tzx/Block4B.h"
#include "tzx/DataBlocks.h"

namespace {

// The events that leave the byte they happened in uncertain: its value came from a bit that fit no
// value, from a guess, an answer or an assumed frame bit, or the block broke off in it.
bool spoilsByte(RipEventKind kind) {
    // An event not listed here leaves its byte a vote, yet it still keeps the block from counting
    // as clean.
    switch (kind) {
    case RipEventKind::BadBit:
    case RipEventKind::PredictedBit:
    case RipEventKind::AnsweredBit:
    case RipEventKind::AbandonedBit:
    case RipEventKind::StartBitAssumed:
    case RipEventKind::StopBitAssumed:
    case RipEventKind::SilenceInBlock:
        return true;
    default:
        return false;
    }
}

// The bytes are copied out, so the result does not depend on the block living on.
template <typename B> std::vector<uint8_t> bytesOf(const B& block) {
    const auto bytes = block.getDataBytes();
    return {bytes.begin(), bytes.end()};
}

} // namespace

bool TakeBlock::hasChecksum() const {
    return id == TZX_Blocks::BlockId::StandardSpeed || id == TZX_Blocks::BlockId::TurboSpeed;
}

bool TakeBlock::checksumHolds() const {
    // A single byte of 0 would pass the XOR with nothing checked, so a flag and a checksum are the
    // least a block must have.
    if (!hasChecksum() || data.size() < 2 || abandoned || cut)
        return false;
    // The checksum is the XOR of the bytes before it, so including it cancels out: FF 01 FE runs
    // through FF and FE to 00.
    uint8_t sum = 0;
    for (uint8_t byte : data)
        sum ^= byte;
    return sum == 0;
}

unsigned Take::wholeBlocks() const {
    unsigned whole = 0;
    // A block with a checksum is judged by that alone: one with events counts if the sum holds,
    // and one without events does not if the sum fails.
    for (const TakeBlock& block : blocks)
        whole += (block.hasChecksum() ? block.checksumHolds() : block.clean) ? 1 : 0;
    return whole;
}

// The data offsets in the merged tape's builder and the casts in dataBytesOf know the same three
// kinds, so a kind added here needs a case in both.
bool isMergedKind(uint8_t id) {
    using namespace TZX_Blocks::BlockId;
    return id == StandardSpeed || id == TurboSpeed || id == KansasCityStandard;
}

std::vector<uint8_t> dataBytesOf(const TZX_Blocks::Block& block) {
    // The byte getter is reached through the concrete class, hence the casts; any other block
    // gives no bytes.
    if (const auto* standard = dynamic_cast<const TZX_Blocks::Block10*>(&block))
        return bytesOf(*standard);
    if (const auto* turbo = dynamic_cast<const TZX_Blocks::Block11*>(&block))
        return bytesOf(*turbo);
    if (const auto* kcs = dynamic_cast<const TZX_Blocks::Block4B*>(&block))
        return bytesOf(*kcs);
    return {};
}

std::string reportBeside(const std::string& tapeFile) {
    // Only the last extension is replaced: side.a.tsx becomes side.a.report.json.
    return std::filesystem::path(tapeFile).replace_extension(".report.json").string();
}

std::optional<Take> loadTake(const std::string& name, const std::string& tapeFile,
                             const std::string& reportFile, std::string& problem) {
    Take take;
    take.name = name;
    take.tapeFile = tapeFile;
    take.tape = std::make_unique<TZX_Class>();
    {
        std::ifstream in(tapeFile, std::ios::binary);
        // The tape reader speaks of what it reads; the table must stay clean.
        const Console::Quiet quiet;
        if (!in || !take.tape->loadFromStream(in, tapeFile)) {
            problem = " Cannot read the tape '" + tapeFile + "'...";
            return std::nullopt;
        }
    }
    const std::optional<JsonReport::Summary> report = JsonReport::readSummary(reportFile);
    if (!report) {
        problem = " Cannot read the report '" + reportFile + "' of the tape '" + tapeFile + "'...";
        return std::nullopt;
    }
    // The map points into the report's own records, so the report must outlive it. Should two
    // records name one tape index, the first is kept.
    std::map<uint64_t, const BlockRecord*> recordAt;
    for (const BlockRecord& record : report->blocks)
        if (record.placement == Placement::Block && record.tapeIndex)
            recordAt.emplace(*record.tapeIndex, &record);
    for (uint64_t i = 0; i < take.tape->getNumBlocks(); ++i) {
        const TZX_Blocks::Block& block = *take.tape->getBlock(i);
        if (!isMergedKind(block.getId()))
            continue;
        TakeBlock taken;
        taken.tapeIndex = i;
        taken.id = block.getId();
        taken.data = dataBytesOf(block);
        if (taken.data.empty())
            continue;
        taken.badByte.assign(taken.data.size(), false);
        // A record counts only if its ID agrees with the block's. Without one the block has no
        // times and no bad bytes and is not clean, so a #4B block is not whole, while a #10 or #11
        // block can still be so by its checksum.
        const auto found = recordAt.find(i);
        if (found != recordAt.end() && found->second->id == taken.id) {
            const BlockRecord& record = *found->second;
            // A rate of 0 leaves the times unset instead of dividing by it. At 44100 Hz, sample
            // 88200 lies at 2.0 seconds.
            if (report->sampleRate) {
                taken.seconds = static_cast<double>(record.firstSample) / report->sampleRate;
                taken.endSeconds = static_cast<double>(record.lastSample) / report->sampleRate;
            }
            taken.abandoned = record.abandoned;
            taken.clean = !record.abandoned && record.events.empty();
            for (const RipEvent& event : record.events) {
                // An event placed beyond the data marks no byte, but it can still set `cut` below.
                if (spoilsByte(event.kind) && event.byteIndex < taken.data.size())
                    taken.badByte[event.byteIndex] = true;
                taken.cut = taken.cut || event.kind == RipEventKind::SilenceInBlock;
            }
        }
        take.blocks.push_back(std::move(taken));
    }
    return take;
}
