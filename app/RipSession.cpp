// The walk over the pulse list: every position offered to the rippers in a fixed order, silences
// merged into the pause before them, the MSX loader command put before the first MSX header.
#include "app/RipSession.h"

#include <cmath>
#include <iostream>

#include "tzx/Blocks.h"
#include "console/Console.h"

namespace {

constexpr const char* kLoaderId = "MSXLOAD";

void printRippedBlock(const TZX_Blocks::Block& block, const char* phrase) {
    std::cout << Console::GREEN << ReportPrefix::block << "BLOCK #" << std::hex
              << static_cast<unsigned>(block.getId()) << std::dec << phrase << Console::RESET
              << "\n";
}

TZX_Blocks::BlockWithPause* asBlockWithPause(TZX_Blocks::Block* block) {
    return dynamic_cast<TZX_Blocks::BlockWithPause*>(block);
}

} // namespace

void printReportLine(const char* prefix, std::string_view text) {
    std::cout << Console::GREEN << prefix << text << Console::RESET
              << "\n";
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
    if (silence.ripBlock()) {
        handleSilence(std::unique_ptr<TZX_Blocks::Block>(silence.getBlock()));
        return true;
    }
    if (settings.onlyDirectRecording && directRecording.ripBlock()) {
        appendRipped(directRecording, " DIRECT RECORDING BLOCK RIPPED");
        return true;
    }
    if (pureTone.ripBlock()) {
        appendRipped(pureTone, " PURE TONE BLOCK RIPPED");
        return true;
    }
    if (standard.ripBlock()) {
        appendRipped(standard, " STANDARD SPEED BLOCK RIPPED");
        return true;
    }
    if (msx.ripBlock()) {
        std::unique_ptr<TZX_Blocks::Block> msxBlock(msx.getBlock());
        // Without a pilot tone, the pulses ahead of the frames may come as a pulse sequence.
        const bool kcs = msxBlock->getId() == TZX_Blocks::Block4B::Id;
        printRippedBlock(*msxBlock, kcs ? " MSX KCS RIPPED" : " PULSE SEQUENCE RIPPED");
        handleMsxBlock(std::move(msxBlock));
        return true;
    }
    if (pulseSequence.ripBlock()) {
        appendRipped(pulseSequence, " PULSE SEQUENCE RIPPED");
        return true;
    }
    return false;
}

void RipSession::appendRipped(WAV_Class::BlockRipper& ripper, const char* phrase) {
    std::unique_ptr<TZX_Blocks::Block> ripped(ripper.getBlock());
    printRippedBlock(*ripped, phrase);
    tape.addBlock(std::move(ripped));
}

void RipSession::handleSilence(std::unique_ptr<TZX_Blocks::Block> silenceBlock) {
    if (tape.getNumBlocks() == blocksBeforeRipping) {
        // Nothing ripped yet: a tape never starts with a silence.
        if (!msx.atEnd())
            printReportLine(ReportPrefix::block, "SKIP SILENCE: IS FIRST BLOCK");
        return;
    }
    if (TZX_Blocks::BlockWithPause* last = asBlockWithPause(tape.getLastBlock())) {
        last->addPause(static_cast<TZX_Blocks::BlockWithPause&>(*silenceBlock).getPause());
        printReportLine(ReportPrefix::block, "SILENCE ADDED TO LAST BLOCK");
        return;
    }
    printRippedBlock(*silenceBlock, " SILENCE RIPPED");
    tape.addBlock(std::move(silenceBlock));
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
    if (TZX_Blocks::BlockWithPause* last = asBlockWithPause(tape.getLastBlock())) {
        last->setPause(0);
        printReportLine(ReportPrefix::block, "SILENCE REMOVED FROM LAST BLOCK");
    }
}
