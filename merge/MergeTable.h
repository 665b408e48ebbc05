#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "merge/BlockAlignment.h"
#include "merge/BlockChoice.h"
#include "merge/Take.h"

// What a merge decided, for the table on standard output and its JSON twin.
struct MergeOutcome {
    const std::vector<Take>& takes;
    size_t reference;
    const std::vector<AlignedBlock>& aligned;
    const std::vector<BlockChoice>& choices;
    std::vector<std::optional<uint64_t>> tapeIndex; // of each choice on the merged tape
    std::string tapeFile;

    struct Counts {
        unsigned blocks = 0; // written or missing
        unsigned whole = 0;  // by checksum or clean
        unsigned voted = 0;
        unsigned missing = 0;
        unsigned leftOut = 0;
    };
    Counts counts() const;
    // 0 when every block is whole, 2 when some are voted or missing.
    int exitCode() const;
};

// The takes, one line each, then a row per aligned block: its index on the merged tape, kind, length,
// place, the takes that hold it, the take it came from and how, then the counts.
void printMergeTable(const MergeOutcome& outcome);

// The same as a JSON document, indented, ending with a line end.
std::string mergeJson(const MergeOutcome& outcome);
