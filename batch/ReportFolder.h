#pragma once

#include <string>
#include <vector>

#include "batch/RipJobs.h"
#include "batch/RipReport.h"

// A box ripped by any runner, as its rips' reports tell it: every NAME.report.json under a folder (and
// its subfolders, links to folders not followed), each with the recording it names, the tape named by
// the last -tsx of its command line (as given, or else beside the report), the log NAME.log and the
// page NAME.html beside it when they are there. casRIP ends with exit code 1 after an error line and 0
// otherwise, which is what the report tells of the exit. In the order of the recordings' names.
struct FoundRip {
    RipJob job;
    RipOutcome outcome;
};

std::vector<FoundRip> findReportedRips(const std::string& folder);
