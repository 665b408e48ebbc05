/*
 * The block is a header followed by four regions laid end to end: pilot table, pilot stream, data
 * table, data stream. The start of each is worked out from the size of the one before, and both
 * tables must fit before anything is played. The streams are checked entry by entry as they play,
 * so the signal before a fault is already on the timeline when the error returns. Both loops also
 * stop, without an error, once the timeline is exhausted.
 */
#include "player/GeneralizedData.h"

#include <algorithm>

#include "tzx/BlockKinds.h"

namespace player {

namespace {

namespace At = TZX_Blocks::Field::GeneralizedData;

// The values of the low two bits of a symbol's flags byte; playSymbol masks off the rest, so one
// of these four always applies.
enum SymbolStart : uint8_t { Edge = 0, NoEdge = 1, ForceLow = 2, ForceHigh = 3 };

// An alphabet: `count` symbols, each a flags byte and `pulses` 16-bit pulse lengths.
struct SymbolTable {
    uint64_t offset;
    uint32_t count;
    uint8_t pulses;

    // Three pulses make an entry of 7 bytes; the largest table, 256 symbols of 255 pulses, takes
    // 256 * 511 = 130816.
    uint64_t entryBytes() const { return 1 + 2 * uint64_t{pulses}; }
    uint64_t bytes() const { return count * entryBytes(); }
};

void playSymbol(TStateTimeline& timeline, const BlockBytes& block, const SymbolTable& table,
                uint32_t symbol) {
    const uint64_t entry = table.offset + symbol * table.entryBytes();
    const auto start = static_cast<uint8_t>(block.u8(entry) & 3);
    for (uint8_t p = 0; p < table.pulses; ++p) {
        const uint16_t tStates = block.u16(entry + 1 + 2 * uint64_t{p});
        if (tStates == 0)
            return;
        // The flags govern the first pulse alone; later ones in the symbol start with an edge.
        if (p > 0 || start == Edge)
            timeline.pulse(tStates);
        else if (start == NoEdge)
            timeline.hold(timeline.level(), tStates);
        else
            timeline.hold(start == ForceLow ? SignalLevel::Low : SignalLevel::High, tStates);
    }
    if (table.pulses == 0 || block.u16(entry + 1) == 0) {
        // A symbol without pulses can still set the level.
        if (start == ForceLow || start == ForceHigh)
            timeline.setLevel(start == ForceLow ? SignalLevel::Low : SignalLevel::High);
    }
}

// Bits per data symbol: enough for every symbol of the alphabet (0 for an alphabet of one).
unsigned bitsPerSymbol(uint32_t alphabet) {
    // An alphabet of 5 needs 3 bits, as 4 is too few and 8 is enough. Alphabets here have at most
    // 256 symbols, so the result stays within 8.
    unsigned bits = 0;
    while ((uint32_t{1} << bits) < alphabet)
        ++bits;
    return bits;
}

} // namespace

std::string playGeneralizedData(TStateTimeline& timeline, const BlockBytes& block) {
    // The block ends where its length says, or where the image does.
    const uint64_t end = std::min<uint64_t>(block.size(), At::body + uint64_t{block.u32(At::blockLength)});
    const uint32_t pilotSymbols = block.u32(At::pilotSymbols);
    const uint32_t dataSymbols = block.u32(At::dataSymbols);
    // A count byte of 0 stands for 256 symbols, which a byte could not hold otherwise.
    const auto alphabet = [&](uint64_t offset) { return block.u8(offset) == 0 ? 256u : block.u8(offset); };
    // The reads above may come before this check because bytes past the image read as 0.
    if (end < At::tables)
        return "the block is shorter than its header";

    // Without pilot symbols the table has no entries and takes no room, so the data table starts
    // right after the header. The same rule holds for the data table.
    SymbolTable pilotTable{At::tables, pilotSymbols ? alphabet(At::pilotAlphabet) : 0,
                           block.u8(At::pilotPulsesPerSymbol)};
    const uint64_t pilotStream = pilotTable.offset + pilotTable.bytes();
    // Each entry is a symbol byte and a 16-bit repeat count. The product needs 64 bits, as a large
    // symbol count times 3 would wrap in 32.
    const uint64_t pilotStreamBytes = 3 * uint64_t{pilotSymbols};
    SymbolTable dataTable{pilotStream + pilotStreamBytes, dataSymbols ? alphabet(At::dataAlphabet) : 0,
                          block.u8(At::dataPulsesPerSymbol)};
    const uint64_t dataStream = dataTable.offset + dataTable.bytes();
    if (pilotStream > end || dataStream > end)
        return "its symbol tables run past the end of the block";

    for (uint64_t i = 0; i < pilotSymbols && !timeline.exhausted(); ++i) {
        const uint64_t entry = pilotStream + 3 * i;
        if (entry + 3 > end)
            return "its pilot and sync stream runs past the end of the block";
        const uint8_t symbol = block.u8(entry);
        if (symbol >= pilotTable.count)
            return "its pilot and sync stream uses a symbol that is not defined";
        const uint16_t repeats = block.u16(entry + 1);
        for (uint16_t r = 0; r < repeats && !timeline.exhausted(); ++r)
            playSymbol(timeline, block, pilotTable, symbol);
    }

    const unsigned bits = bitsPerSymbol(dataTable.count);
    for (uint64_t i = 0; i < dataSymbols && !timeline.exhausted(); ++i) {
        const uint64_t firstBit = i * bits;
        // Rounded up to whole bytes: with 3 bits a symbol, the third one covers bits 6 to 8, and
        // (6 + 3 + 7) / 8 asks for 2 bytes.
        if (dataStream + (firstBit + bits + 7) / 8 > end)
            return "its data stream runs past the end of the block";
        uint32_t symbol = 0;
        for (unsigned b = 0; b < bits; ++b) {
            const uint64_t bit = firstBit + b;
            // Bits are taken from the top of each byte down, and a symbol may cross into the next
            // byte: for bytes 01 80, bits 6 to 8 are 0, 1, 1, which is symbol 3.
            symbol = symbol << 1 | ((block.u8(dataStream + bit / 8) >> (7 - bit % 8)) & 1);
        }
        // The bits can express more than the alphabet has: 5 symbols in 3 bits leave 5, 6 and 7
        // undefined.
        if (symbol >= dataTable.count)
            return "its data stream uses a symbol that is not defined";
        playSymbol(timeline, block, dataTable, symbol);
    }
    return {};
}

} // namespace player
