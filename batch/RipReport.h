#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "batch/RipJobs.h"
#include "report/JsonReport.h"

// How the rip process of one recording ended.
struct RipOutcome {
    bool started = false;
    std::string problem; // why it could not start
    bool exited = false;
    int exitCode = 0;       // when it exited
    int signal = 0;         // when a signal ended it
    std::string logProblem; // why the log could not be written, when it could not
};

// The information blocks that casRIP writes on every tape, whatever the recording holds.
bool isInformationBlock(uint8_t id);

enum class Verdict { Clean, Check, Failed };

const char* verdictName(Verdict verdict);

// One row of the summary: what the written tape holds and what casRIP's report of the rip counted.
struct FileReport {
    RipJob job;
    RipOutcome outcome;
    Verdict verdict = Verdict::Failed;
    std::string note; // why a rip failed, or why a clean-looking tape needs a look
    // Read only after a successful rip (tapeRead).
    bool tapeRead = false;
    std::map<uint8_t, unsigned> blocksById;
    JsonReport::Totals totals;

    unsigned blocks(uint8_t id) const;
};

// The blocks of a tape file by ID; nothing when it cannot be read as a TZX/TSX file.
std::optional<std::map<uint8_t, unsigned>> countTapeBlocks(const std::string& tapeFile);

// Reads casRIP's report and, after a successful rip, the tape, and gives the verdict: failed when the
// rip did not end with exit code 0 or its tape or report cannot be read, check when anything the
// report counts asks for a look or no block was ripped, clean otherwise.
FileReport makeReport(const RipJob& job, const RipOutcome& outcome);
