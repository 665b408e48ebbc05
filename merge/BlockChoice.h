#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "merge/BlockAlignment.h"
#include "merge/Take.h"

// How the data of a block of the merged tape was decided.
enum class ChoiceHow {
    Checksum, // a take's #10 or #11 block whose checksum holds
    Clean,    // a take's KCS block ripped with no event, of the longest length, every clean copy agreeing
    Vote,     // byte by byte, the majority of the takes that hold the byte
    Missing,  // no take holds a byte of it that counts: a gap in the tape
    LeftOut,  // held by fewer than half of the takes and whole in none: junk between blocks, or the
              // rest of a block split in two; or a single byte that counts in no take; not written
};

const char* choiceName(ChoiceHow how);

struct BlockChoice {
    ChoiceHow how = ChoiceHow::Missing;
    uint8_t id = 0;
    // The take whose block is written, with the data below: its timings, pilot and pause.
    std::optional<size_t> fromTake;
    std::vector<uint8_t> data;
    unsigned disputedBytes = 0;     // voted bytes that no majority decides (the template's value stays)
    std::optional<bool> checksumOk; // #10 and #11
    std::optional<double> seconds;  // where the block starts in the take it came from
    bool noByteCounts = false;      // left out: a single byte, marked bad in every take

    // The block's data stands: by its checksum, clean, or voted with its checksum holding.
    bool whole() const;
};

// The byte that more than half of the `votes` give, none when no value has that many (or no vote).
std::optional<uint8_t> majorityOf(const std::vector<uint8_t>& votes);

// Chooses the data of one aligned block. The takes are preferred in the order of `preference` (the
// reference first) wherever copies are equally good.
BlockChoice chooseBlock(const std::vector<Take>& takes, const AlignedBlock& aligned,
                        const std::vector<size_t>& preference);

// The choice of every aligned block; a clean block held by fewer than half of the takes whose bytes lie
// within the block chosen before it is the rest of a block split in two, and left out.
std::vector<BlockChoice> chooseBlocks(const std::vector<Take>& takes,
                                      const std::vector<AlignedBlock>& aligned,
                                      const std::vector<size_t>& preference);

// The takes in the order of preference: the reference, then the others in their order.
std::vector<size_t> preferenceOrder(size_t takeCount, size_t reference);
