#pragma once

#include <string>
#include <vector>

#include "batch/RipJobs.h"
#include "batch/RipReport.h"

// -merge: recordings named NAME.takeN.wav (N a number, the ending in any case) are takes of one tape.
struct TakeGroup {
    std::string name;          // NAME, as the recordings are found (the table's row shows NAME.merged.tsx)
    std::string tsx;           // the merged tape, beside the takes' tapes: NAME.merged.tsx
    std::string json;          // casrip-merge's table as JSON: NAME.merged.json
    std::string log;           // casrip-merge's output: NAME.merged.log
    std::vector<size_t> takes; // the jobs of the takes, by N
};

// The groups of two or more takes among the jobs, in the order of their first take.
std::vector<TakeGroup> groupTakes(const std::vector<RipJob>& jobs);

// Runs casrip-merge (`program`) on the tapes of each group's takes that were ripped, and gives a row for
// each merged tape: its blocks, the checksums of the merged blocks, and the verdict clean when every
// block came out whole, check when some are voted or missing, failed when no take was ripped or the
// merge failed.
std::vector<FileReport> mergeTakes(const std::string& program, const std::vector<TakeGroup>& groups,
                                   const std::vector<FileReport>& rips);

// The casrip-merge next to the running program.
std::string mergeBesideThisProgram();
