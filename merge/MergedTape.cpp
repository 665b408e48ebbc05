/*
 * The merged tape grows front to back, each block a fresh copy built from bytes: a block's image
 * is taken as a string, chosen data is written over its own, and the tape reader makes a new block
 * of the result. The takes are only read, so their tapes stay as they were. Entry c of the choices
 * and entry c of the aligned blocks speak of the same block, so both lists must keep the same
 * order.
 */
#include "merge/MergedTape.h"

#include <sstream>
#include <string>

#include "tzx/BlockReader.h"

namespace {

using TZX_Blocks::Block;

// Where the data bytes of a merged kind start in its image.
uint64_t dataOffsetOf(uint8_t id) {
    namespace Field = TZX_Blocks::Field;
    switch (id) {
    case TZX_Blocks::BlockId::StandardSpeed:
        return Field::StandardSpeed::data;
    case TZX_Blocks::BlockId::TurboSpeed:
        return Field::TurboSpeed::data;
    default:
        return Field::KansasCityStandard::data;
    }
}

// A block of its own kind made from an image, as the tape reader makes it.
std::unique_ptr<Block> blockFromImage(const std::string& image) {
    // The reader gets the ID as an argument and the stream from the byte after it, so the image
    // must hold at least its ID byte.
    std::istringstream in(image.substr(1));
    return TZX_Blocks::readBlock(static_cast<uint8_t>(image[0]), in);
}

std::string imageOf(const Block& block) {
    return std::string(reinterpret_cast<const char*>(block.getData()), block.getSize());
}

// The take's block with `data` in place of its own (of the same length).
std::unique_ptr<Block> withData(const Block& block, const std::vector<uint8_t>& data) {
    std::string image = imageOf(block);
    const uint64_t offset = dataOffsetOf(block.getId());
    // Only bytes inside the image are replaced, and its length fields stay untouched, so data of
    // another length would neither grow nor shrink the block.
    for (size_t i = 0; i < data.size() && offset + i < image.size(); ++i)
        image[offset + i] = static_cast<char>(data[i]);
    return blockFromImage(image);
}

void copyBlocks(const TZX_Class& from, uint64_t begin, uint64_t end, TZX_Class& to) {
    for (uint64_t i = begin; i < end; ++i)
        to.addBlock(blockFromImage(imageOf(*from.getBlock(i))));
}

} // namespace

std::vector<std::optional<uint64_t>> buildMergedTape(const std::vector<Take>& takes, size_t reference,
                                                     const std::vector<AlignedBlock>& aligned,
                                                     const std::vector<BlockChoice>& choices,
                                                     TZX_Class& merged) {
    const Take& head = takes[reference];
    // A reference without data blocks gives its whole tape here, as no later block marks where its
    // opening ends.
    copyBlocks(*head.tape, 0, head.blocks.empty() ? head.tape->getNumBlocks() : head.blocks.front().tapeIndex,
               merged);
    std::vector<std::optional<uint64_t>> placed(choices.size());
    for (size_t c = 0; c < choices.size(); ++c) {
        const BlockChoice& choice = choices[c];
        // A choice skipped here also drops the pauses and pulses after its block, and its entry in
        // the result stays empty.
        if (!choice.fromTake || (choice.how != ChoiceHow::Checksum && choice.how != ChoiceHow::Clean &&
                                 choice.how != ChoiceHow::Vote))
            continue;
        const Take& take = takes[*choice.fromTake];
        // The take a choice names must hold the aligned block, as the index is read without a
        // check.
        const size_t index = *aligned[c].inTake[*choice.fromTake];
        const uint64_t tapeIndex = take.blocks[index].tapeIndex;
        // Taken before the block is added, the count is the index the block is about to get.
        placed[c] = merged.getNumBlocks();
        merged.addBlock(withData(*take.tape->getBlock(tapeIndex), choice.data));
        // With data blocks at tape indices 3 and 6, choosing the first copies 4 and 5 after it;
        // the last data block takes everything up to the tape's end.
        const uint64_t next =
            index + 1 < take.blocks.size() ? take.blocks[index + 1].tapeIndex : take.tape->getNumBlocks();
        copyBlocks(*take.tape, tapeIndex + 1, next, merged);
    }
    return placed;
}
