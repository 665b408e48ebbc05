/*
 * Maps a chunk's four ID bytes to a constant rule that says how long its fixed fields are, where
 * its flags and size field lie and which functions load and save it. The loader looks up the
 * chunks of a snapshot here and the saver looks up the host's record, so both work from the same
 * layout. Handlers take offsets, masks and image sizes from the rule they are passed, which lets
 * RAMP and GSRP share one pair of functions.
 */
#include "snapshot/ChunkRules.h"

#include <cstring>

namespace qel {

namespace {

// Turns a bit number into a mask, so bit(5) is 0x20. The one is unsigned and 32 bits wide, so n
// may go up to 31.
constexpr std::uint32_t bit(unsigned n) {
    return std::uint32_t{1} << n;
}

constexpr std::uint32_t kPage48Bytes = 16384; // RAMP, and the IF2, 128K and +2 ROMs
constexpr std::uint32_t kMultifacePageBytes = 8192;
constexpr std::uint32_t kGeneralSoundPageBytes = 32768; // GSRP, and the General Sound ROM

// Field offsets include the 8-byte head but fixedBytes does not, so a field must end at or before
// 8 + fixedBytes. For RAMP the flags take bytes 8 and 9, the data start at 8 + 3 = 11, and the
// host's record is 12 bytes with its placeholder. Changing fixedBytes moves the data in the file
// and changes the record size expected of the host.
constexpr ChunkRule kRules[] = {
    // Chunks without data: written whole, handed over as they are.
    {.id = "Z80R", .fixedBytes = 37, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "SPCR", .fixedBytes = 8, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "AY", .fixedBytes = 18, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "USPE", .fixedBytes = 1, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "DRUM", .fixedBytes = 1, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "KEYB", .fixedBytes = 5, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "JOY", .fixedBytes = 6, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "AMXM", .fixedBytes = 7, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "ZXRP", .fixedBytes = 2, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "+3", .fixedBytes = 2, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "SCLD", .fixedBytes = 2, .carriesData = false, .load = nullptr, .save = saveFixed},
    {.id = "COVX", .fixedBytes = 4, .carriesData = false, .load = nullptr, .save = saveFixed},

    // Chunks whose data are only written; loading hands over the chunk without data.
    {.id = "CRTR", .fixedBytes = 36, .carriesData = true, .load = nullptr, .save = saveHostData},
    {.id = "MDRV",
     .fixedBytes = 12,
     .carriesData = true,
     .load = nullptr,
     .save = saveText,
     .length = {16, 4}},
    {.id = "DSK", .fixedBytes = 7, .carriesData = true, .load = nullptr, .save = saveText, .length = {11, 4}},

    // Memory pages.
    {.id = "RAMP",
     .fixedBytes = 3,
     .carriesData = true,
     .load = loadPage,
     .save = savePage,
     .imageBytes = kPage48Bytes,
     .compressed = {{8, 2}, bit(0)}},
    {.id = "MFCE",
     .fixedBytes = 2,
     .carriesData = true,
     .load = loadPage,
     .save = savePage,
     .imageBytes = kMultifacePageBytes,
     .compressed = {{9, 1}, bit(1)}},
    {.id = "GSRP",
     .fixedBytes = 3,
     .carriesData = true,
     .load = loadPage,
     .save = savePage,
     .imageBytes = kGeneralSoundPageBytes,
     .compressed = {{8, 2}, bit(0)}},

    // ROM images.
    {.id = "ROM",
     .fixedBytes = 6,
     .carriesData = true,
     .load = loadRom,
     .save = saveRom,
     .compressed = {{8, 2}, bit(0)},
     .length = {10, 4}},
    {.id = "IF2R",
     .fixedBytes = 4,
     .carriesData = true,
     .load = loadIf2Rom,
     .save = saveIf2Rom,
     .imageBytes = kPage48Bytes,
     .length = {8, 4}},
    {.id = "IF1",
     .fixedBytes = 40,
     .carriesData = true,
     .load = loadIf1Rom,
     .save = saveIf1Rom,
     .compressed = {{8, 2}, bit(1)},
     .length = {46, 2}},
    {.id = "B128",
     .fixedBytes = 10,
     .carriesData = true,
     .load = loadEmbeddedRom,
     .save = saveEmbeddedRom,
     .imageBytes = kPage48Bytes,
     .compressed = {{8, 4}, bit(5)},
     .embedded = {{8, 4}, bit(1)}},
    {.id = "GS",
     .fixedBytes = 46,
     .carriesData = true,
     .load = loadEmbeddedRom,
     .save = saveEmbeddedRom,
     .imageBytes = kGeneralSoundPageBytes,
     .compressed = {{18, 1}, bit(7)},
     .embedded = {{18, 1}, bit(6)}},

    // Tape and disk images; `length` is the compressed size of the tape.
    {.id = "TAPE",
     .fixedBytes = 28,
     .carriesData = true,
     .load = loadTape,
     .save = saveTape,
     .compressed = {{10, 2}, bit(1)},
     .embedded = {{10, 2}, bit(0)},
     .length = {16, 4}},
    {.id = "BDSK",
     .fixedBytes = 7,
     .carriesData = true,
     .load = loadDisk,
     .save = saveDisk,
     .compressed = {{8, 4}, bit(1)},
     .embedded = {{8, 4}, bit(0)}},
};

} // namespace

// `idBytes` must hold at least four bytes, as first(4) requires. The result points into the static
// table, so it stays valid and is not to be freed.
const ChunkRule* findChunkRule(ConstBytes idBytes) {
    for (const ChunkRule& rule : kRules) {
        // The zero padding is compared too: GS is stored as 'G', 'S', 0, 0 and so cannot match
        // GSRP.
        if (std::memcmp(rule.id, idBytes.first(4).data(), 4) == 0) {
            return &rule;
        }
    }
    // The loader steps over such a chunk; the saver writes nothing and still reports success.
    return nullptr;
}

} // namespace qel
