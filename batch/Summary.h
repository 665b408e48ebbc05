#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "batch/RipReport.h"

// The table of the batch: one row per recording, then a line with the count of each verdict.
void printSummaryTable(const std::vector<FileReport>& reports, std::ostream& out);

// The same as a JSON document.
std::string summaryJson(const std::vector<FileReport>& reports);
