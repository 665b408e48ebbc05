#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a writer of another tape format (CAS, TAP) makes of a tape: the bytes of the file, how many
// blocks went into it, and the blocks that carry signal the format cannot hold. Control and
// information blocks (pauses, texts, archive info) have no place in these formats and are left out
// without a word.
struct TapeExport {
    struct SkippedBlock {
        uint64_t index; // position in the tape, as the listings number it
        uint8_t id;
        std::string reason;
    };

    std::vector<uint8_t> bytes;
    uint64_t blocksWritten = 0;
    std::vector<SkippedBlock> skipped;

    // Notes a block left out, when it is one that carries signal.
    void skip(uint64_t index, uint8_t id, std::string reason);
};

// Writes the bytes through the safe file output: an existing file stays intact when the write fails.
bool writeTapeExport(const TapeExport& tapeExport, const std::string& fileName);
