#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "merge/Take.h"

// One block of the tape as the takes hold it: for each take the index of its data block
// (Take::blocks), or none where that take lacks it.
struct AlignedBlock {
    std::vector<std::optional<size_t>> inTake;

    size_t takesHolding() const;
};

// The take the others are aligned against: the one with the most whole data blocks, the first of those.
size_t referenceTake(const std::vector<Take>& takes);

// The cost of taking `a` and `b` for the same block of the tape: 0 for the same bytes at the same
// place, growing with the bytes that differ over the length both hold, the difference of their lengths
// and the distance of their places (`offsetSeconds` is where b's recording starts against a's). Blocks of
// different kinds never match.
double matchCost(const TakeBlock& a, const TakeBlock& b, double offsetSeconds);

// The data blocks of all takes matched in tape order. Each take is aligned in turn (the reference
// first, then the others in their order) against the blocks found so far by a dynamic programme that
// pays for every block left without a partner and for every pair by matchCost; so a block missing in a
// take, a block split in two (its first piece matches, the rest stands alone) and junk between blocks
// leave the order of the others intact. Blocks of a take that match nothing become blocks of their own
// at their place in the order.
std::vector<AlignedBlock> alignTakes(const std::vector<Take>& takes, size_t reference);
