/*
 * Turns a block ID into a block object read from a stream. A table built at compile time pairs the
 * Id of each listed class with a function that constructs it, and readBlock searches that table
 * and calls the match.
 */
#include "tzx/BlockReader.h"

#include <array>
#include <iterator>

#include "tzx/Blocks.h"

namespace TZX_Blocks {

namespace {

using Reader = std::unique_ptr<Block> (*)(std::istream&);

// Gives the stream constructors one common signature, so that plain function pointers to them fit
// in a table.
template <typename Kind> std::unique_ptr<Block> read(std::istream& in) {
    return std::make_unique<Kind>(in);
}

struct ReaderEntry {
    uint8_t id;
    Reader reader;
};

template <typename... Kinds> constexpr auto readerTable() {
    return std::array<ReaderEntry, sizeof...(Kinds)>{{ReaderEntry{Kinds::Id, &read<Kinds>}...}};
}

constexpr auto kReaders =
    readerTable<Block10, Block11, Block12, Block13, Block14, Block15, Block16, Block17, Block18, Block19,
                Block20, Block21, Block22, Block23, Block24, Block25, Block26, Block27, Block28, Block2A,
                Block2B, Block30, Block31, Block32, Block33, Block34, Block35, Block40, Block4B, Block5A>();

// Adding a row to kBlockKinds without listing a class above stops the build here; counts are
// compared, not IDs.
static_assert(kReaders.size() == std::size(kBlockKinds), "every kind of the table has a class");

} // namespace

std::unique_ptr<Block> readBlock(uint8_t id, std::istream& in) {
    for (const ReaderEntry& entry : kReaders)
        if (entry.id == id)
            return entry.reader(in);
    return nullptr;
}

} // namespace TZX_Blocks
