#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "merge/BlockAlignment.h"
#include "merge/BlockChoice.h"
#include "merge/Take.h"
#include "tzx/TZX_Class.h"

// The merged tape: the reference's blocks before its first data block, then for every chosen block the
// block of the take it came from, with the chosen data, followed by the blocks that follow it in that
// take up to its next data block (pauses, pulses, silences). Left-out and missing blocks write nothing.
// Returns for each choice its index on the merged tape, none where it wrote nothing.
std::vector<std::optional<uint64_t>> buildMergedTape(const std::vector<Take>& takes, size_t reference,
                                                     const std::vector<AlignedBlock>& aligned,
                                                     const std::vector<BlockChoice>& choices,
                                                     TZX_Class& merged);
