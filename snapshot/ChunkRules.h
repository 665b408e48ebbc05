#pragma once

#include "snapshot/ByteOrder.h"
#include "snapshot/HeapBlock.h"
#include "snapshot/Status.h"
#include "snapshot/qel.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qel {

using ConstBytes = std::span<const std::uint8_t>;
using Bytes = std::span<std::uint8_t>;

inline constexpr char kSnapshotMagic[4] = {'Z', 'X', 'S', 'T'};
inline constexpr std::size_t kFileHeaderBytes = 8;
inline constexpr std::size_t kChunkHeadBytes = 8; // ID and size field
inline constexpr std::size_t kSizeFieldOffset = 4;
inline constexpr std::size_t kWorkBufferBytes = 65536;

// The largest embedded disk image that is saved compressed, and so inflated on load: far above any
// disk of the machines (a double-sided 80-track Beta disk holds 640 KiB), low enough that a snapshot
// cannot make its host allocate gigabytes.
inline constexpr std::size_t kMaxPackedDiskImageBytes = std::size_t{64} << 20;

// The sizes a "ROM" image and an Interface 1 ROM may have.
inline bool isRomImageSize(std::uint64_t bytes) {
    return bytes == 16384 || bytes == 32768 || bytes == 65536;
}
inline bool isIf1RomSize(std::uint64_t bytes) {
    return bytes == 8192 || bytes == 16384;
}

// A little-endian field among a chunk's fixed fields; offsets count from the chunk's first byte.
struct Field {
    std::uint8_t offset = 0;
    std::uint8_t widthBytes = 0;

    std::uint32_t readFrom(ConstBytes chunk) const { return readLe(chunk, offset, widthBytes); }
    void writeTo(Bytes record, std::uint32_t value) const { writeLe(record, offset, widthBytes, value); }
};

// The uncompressed size of an embedded tape; the rule's `length` is its compressed size.
inline constexpr Field kTapeImageBytes = {12, 4};

// One bit of a flags field.
struct FlagBit {
    Field flags;
    std::uint32_t mask = 0;

    bool isSetIn(ConstBytes chunk) const { return (flags.readFrom(chunk) & mask) != 0; }
    void setIn(Bytes record, bool on) const {
        const std::uint32_t value = flags.readFrom(record);
        flags.writeTo(record, on ? value | mask : value & ~mask);
    }
};

struct ChunkRule;

// What a load rule works with: the host's callback and the call's 65536-byte work buffer.
struct LoadContext {
    ChunkCallback callback;
    HeapBlock& work;
};

// One save call: the host's record (S bytes, placeholder included), the host's data and length.
struct SaveRequest {
    Bytes record;
    const std::uint8_t* data;
    std::uint32_t length;
    HeapBlock& work;
};

// What a save rule decided to write: a part of the record, then the data, and the buffers that hold
// the data until they are written.
struct ChunkWrite {
    ConstBytes record;
    ConstBytes data;
    HeapBlock file;
    HeapBlock packed;
};

// A load rule checks and inflates the data of a chunk (8 + size bytes) and calls the callback.
using LoadRule = Status (*)(const ChunkRule& rule, ConstBytes chunk, LoadContext& context);
// A save rule fills in the record and prepares the write; it writes nothing itself.
using SaveRule = Status (*)(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);

// What the library does with one chunk ID.
struct ChunkRule {
    char id[5];               // four characters, short IDs padded with zero bytes
    std::uint32_t fixedBytes; // the fixed fields after the head; for chunks without data, all of them
    bool carriesData;         // the host's record ends in a placeholder byte for the data
    LoadRule load;            // null: the callback gets the chunk without data and nothing is checked
    SaveRule save;
    std::uint32_t imageBytes = 0; // size of a memory page or embedded ROM; 0 where it varies
    FlagBit compressed = {};
    FlagBit embedded = {};
    Field length = {}; // the size field the rule checks or fills in, if any

    std::size_t dataOffset() const { return kChunkHeadBytes + fixedBytes; }
    std::size_t recordBytes() const { return dataOffset() + (carriesData ? 1 : 0); }
};

// The rule for the ID in the first four of `idBytes`, or null for an ID the library does not know.
const ChunkRule* findChunkRule(ConstBytes idBytes);

// Load rules.
Status loadPage(const ChunkRule& rule, ConstBytes chunk, LoadContext& context);
Status loadRom(const ChunkRule& rule, ConstBytes chunk, LoadContext& context);
Status loadIf2Rom(const ChunkRule& rule, ConstBytes chunk, LoadContext& context);
Status loadIf1Rom(const ChunkRule& rule, ConstBytes chunk, LoadContext& context);
Status loadEmbeddedRom(const ChunkRule& rule, ConstBytes chunk, LoadContext& context);
Status loadTape(const ChunkRule& rule, ConstBytes chunk, LoadContext& context);
Status loadDisk(const ChunkRule& rule, ConstBytes chunk, LoadContext& context);

// Save rules.
Status saveFixed(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);
Status saveHostData(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);
Status saveText(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);
Status savePage(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);
Status saveRom(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);
Status saveIf2Rom(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);
Status saveIf1Rom(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);
Status saveEmbeddedRom(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);
Status saveTape(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);
Status saveDisk(const ChunkRule& rule, SaveRequest& request, ChunkWrite& write);

} // namespace qel
