#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tzx/TZX_Class.h"

// One data block of a take (#10, #11 or #4B) with what the rip's report recorded of it.
struct TakeBlock {
    uint64_t tapeIndex = 0; // its index on the take's tape
    uint8_t id = 0;
    std::vector<uint8_t> data; // the data bytes (flag and checksum included for #10 and #11)
    // Where it starts and ends in the recording, when the report says: from the first pulse of its pilot
    // to the last sample before the next attempt (its pause included).
    std::optional<double> seconds;
    std::optional<double> endSeconds;
    // Bytes the report marks as read from a bad, guessed or assumed bit: they count for nothing in a
    // vote.
    std::vector<bool> badByte;
    bool abandoned = false;
    bool cut = false;   // ended in a silence inside a byte: the rest of the block is not in it
    bool clean = false; // ripped with no event and not abandoned

    // #10 and #11: the XOR of the data bytes, the checksum included, is 0, and the block was not cut
    // short (a cut block's bytes give 0 by chance once in 256).
    bool hasChecksum() const;
    bool checksumHolds() const;
};

// A rip of the tape: the tape file, its report, and the data blocks in tape order (those that hold a
// data byte: a block without one has nothing to choose and follows the block before it like a pause).
struct Take {
    std::string name; // as given on the command line (the recording for a take casrip-merge ripped)
    std::string tapeFile;
    std::unique_ptr<TZX_Class> tape;
    std::vector<TakeBlock> blocks;

    // Data blocks whose data stands as ripped: checksum holds, or a KCS block ripped clean.
    unsigned wholeBlocks() const;
};

// The blocks that carry data for the merge to choose between.
bool isMergedKind(uint8_t id);

// The data bytes of a block of a merged kind, as far as its image holds them.
std::vector<uint8_t> dataBytesOf(const TZX_Blocks::Block& block);

// The take from a tape file and the report beside it (NAME.tsx and NAME.report.json). On failure the
// reason, for the error line, in `problem`.
std::optional<Take> loadTake(const std::string& name, const std::string& tapeFile,
                             const std::string& reportFile, std::string& problem);

// The report file of a tape file: NAME.report.json for NAME.tsx (or .tzx).
std::string reportBeside(const std::string& tapeFile);
