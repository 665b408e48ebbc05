// The walk over the pulse list: every position offered to the rippers in a fixed order, silences
// merged into the pause before them, the MSX loader command put before the first MSX header.
#include "app/RipSession.h"

#include <cmath>
#include <iostream>

#include "console/Console.h"
#include "tzx/Blocks.h"

namespace {

constexpr const char* kLoaderId = "MSXLOAD";

void printRippedBlock(const TZX_Blocks::Block& block, const char* phrase) {
    std::cout << Console::GREEN << ReportPrefix::block << "BLOCK #" << std::hex
              << static_cast<unsigned>(block.getId()) << std::dec << phrase << Console::RESET << "\n";
}

TZX_Blocks::BlockWithPause* asBlockWithPause(TZX_Blocks::Block* block) {
    return dynamic_cast<TZX_Blocks::BlockWithPause*>(block);
}

// The data bytes a block carries: those of a #10, #11 or #4B block, the sample bytes of a #15 block.
uint64_t dataByteCount(const TZX_Blocks::Block& block) {
    if (const auto* standard = dynamic_cast<const TZX_Blocks::Block10*>(&block))
        return standard->getDataBytes().size();
    if (const auto* turbo = dynamic_cast<const TZX_Blocks::Block11*>(&block))
        return turbo->getDataBytes().size();
    if (const auto* kcs = dynamic_cast<const TZX_Blocks::Block4B*>(&block))
        return kcs->getDataBytes().size();
    if (block.getId() == TZX_Blocks::Block15::Id)
        return block.getSize() - TZX_Blocks::kindOf(TZX_Blocks::Block15::Id).headerLength;
    return 0;
}

} // namespace

void printReportLine(const char* prefix, std::string_view text) {
    std::cout << Console::GREEN << prefix << text << Console::RESET << "\n";
}

void RipSession::ripAll() {
    blocksBeforeRipping = tape.getNumBlocks();
    while (!silence.atEnd()) {
        if (!ripOneBlock()) {
            if (msx.atEnd())
                break;
            dropUnmatchedPulse();
            continue;
        }
        if (silence.atEnd())
            break;
        printReportLine(ReportPrefix::detect, "START DETECTING BLOCK");
    }
}

bool RipSession::ripOneBlock() {
    if (attempt(silence)) {
        handleSilence(std::unique_ptr<TZX_Blocks::Block>(silence.getBlock()));
        return true;
    }
    if (settings.onlyDirectRecording && attempt(directRecording)) {
        appendRipped(directRecording, " DIRECT RECORDING BLOCK RIPPED");
        return true;
    }
    if (attempt(pureTone)) {
        appendRipped(pureTone, " PURE TONE BLOCK RIPPED");
        return true;
    }
    Rippers::B10_Standard_Ripper& romScheme = settings.turbo ? turbo : standard;
    if (attempt(romScheme)) {
        const bool measured = romScheme.getBlock()->getId() == TZX_Blocks::Block11::Id;
        appendRipped(romScheme, measured ? " TURBO SPEED BLOCK RIPPED" : " STANDARD SPEED BLOCK RIPPED");
        return true;
    }
    if (attempt(msx)) {
        std::unique_ptr<TZX_Blocks::Block> msxBlock(msx.getBlock());
        // Without a pilot tone, the pulses ahead of the frames may come as a pulse sequence.
        const bool kcs = msxBlock->getId() == TZX_Blocks::Block4B::Id;
        printRippedBlock(*msxBlock, kcs ? " MSX KCS RIPPED" : " PULSE SEQUENCE RIPPED");
        handleMsxBlock(std::move(msxBlock));
        return true;
    }
    if (attempt(pulseSequence)) {
        appendRipped(pulseSequence, " PULSE SEQUENCE RIPPED");
        return true;
    }
    return false;
}

bool RipSession::attempt(WAV_Class::BlockRipper& ripper) {
    const uint64_t first = WAV_Class::BlockRipper::getPulseIndex();
    const bool made = ripper.ripBlock();
    if (!keeping) {
        ripper.dropRecord();
        return made;
    }
    BlockRecord record = ripper.takeRecord();
    if (!made && record.events.empty())
        return false;
    spanPulses(record, first, WAV_Class::BlockRipper::getPulseIndex());
    if (!made) {
        records.push_back(std::move(record));
        return false;
    }
    record.id = ripper.getBlock()->getId();
    record.byteCount = dataByteCount(*ripper.getBlock());
    ripped = std::move(record);
    return true;
}

void RipSession::place(Placement placement, std::optional<uint64_t> tapeIndex) {
    if (!keeping)
        return;
    ripped.placement = placement;
    ripped.tapeIndex = tapeIndex;
    records.push_back(std::move(ripped));
    ripped = BlockRecord{};
}

void RipSession::spanPulses(BlockRecord& record, uint64_t first, uint64_t end) const {
    record.firstPulse = first;
    record.endPulse = end;
    const PulseStarts starts = pulses->starts();
    if (first >= starts.size())
        return;
    record.firstSample = starts[first];
    record.lastSample = record.firstSample;
    if (end > first && end <= starts.size())
        record.lastSample = uint64_t{starts[end - 1]} + pulses->lengths[end - 1] - 1;
}

void RipSession::appendRipped(WAV_Class::BlockRipper& ripper, const char* phrase) {
    std::unique_ptr<TZX_Blocks::Block> block(ripper.getBlock());
    printRippedBlock(*block, phrase);
    tape.addBlock(std::move(block));
    place(Placement::Block, tape.getNumBlocks() - 1);
}

void RipSession::handleSilence(std::unique_ptr<TZX_Blocks::Block> silenceBlock) {
    if (tape.getNumBlocks() == blocksBeforeRipping) {
        // Nothing ripped yet: a tape never starts with a silence.
        if (!msx.atEnd())
            printReportLine(ReportPrefix::block, "SKIP SILENCE: IS FIRST BLOCK");
        place(Placement::Skipped, std::nullopt);
        return;
    }
    if (TZX_Blocks::BlockWithPause* last = asBlockWithPause(tape.getLastBlock())) {
        last->addPause(static_cast<TZX_Blocks::BlockWithPause&>(*silenceBlock).getPause());
        printReportLine(ReportPrefix::block, "SILENCE ADDED TO LAST BLOCK");
        place(Placement::Pause, tape.getNumBlocks() - 1);
        return;
    }
    printRippedBlock(*silenceBlock, " SILENCE RIPPED");
    tape.addBlock(std::move(silenceBlock));
    place(Placement::Block, tape.getNumBlocks() - 1);
}

void RipSession::handleMsxBlock(std::unique_ptr<TZX_Blocks::Block> msxBlock) {
    // Only the first #4B block of the run is examined: when it is an MSX file header, the command that
    // loads the file goes right before it.
    if (msxBlock->getId() == TZX_Blocks::Block4B::Id && !loaderHandled) {
        const auto& kcs = static_cast<const TZX_Blocks::Block4B&>(*msxBlock);
        if (kcs.getMsxHeaderType() != TZX_Blocks::MsxHeader::None)
            tape.addBlock(std::make_unique<TZX_Blocks::Block35>(kLoaderId, kcs.getMsxLoadCommand()));
        loaderHandled = true;
    }
    tape.addBlock(std::move(msxBlock));
    place(Placement::Block, tape.getNumBlocks() - 1);
}

void RipSession::dropUnmatchedPulse() {
    const float seconds = msx.pulseTime(static_cast<uint32_t>(WAV_Class::BlockRipper::getPulseIndex()));
    msx.nextPulse();
    // A progress mark only at whole seconds, so a long stretch of noise gives a line per second at most.
    if (seconds == std::floor(seconds))
        std::cout << "[" << seconds << "s] none found"
                  << "\n";
}

void RipSession::dropTrailingSilence() {
    while (tape.getLastBlock() && tape.getLastBlock()->getId() == TZX_Blocks::Block20::Id)
        tape.removeLastBlock();
    const uint64_t blocks = tape.getNumBlocks();
    TZX_Blocks::BlockWithPause* last = asBlockWithPause(tape.getLastBlock());
    if (last) {
        last->setPause(0);
        printReportLine(ReportPrefix::block, "SILENCE REMOVED FROM LAST BLOCK");
    }
    // The silences removed are no longer on the tape: blocks of their own past the end, and those added
    // to the pause just cleared.
    for (BlockRecord& record : records) {
        const bool removed = record.tapeIndex && *record.tapeIndex >= blocks;
        const bool cleared = last && record.placement == Placement::Pause && record.tapeIndex == blocks - 1;
        if (removed || cleared)
            record.tapeIndex.reset();
    }
}
