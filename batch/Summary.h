#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "batch/RipReport.h"

// The table of the batch: one row per recording, then a line with the count of each verdict.
void printSummaryTable(const std::vector<FileReport>& reports, std::ostream& out);

// The same as a JSON document.
std::string summaryJson(const std::vector<FileReport>& reports);

// The same as a self-contained HTML page to be written into `indexDir`, each recording linked to its
// rip's page where there is one.
std::string summaryPage(const std::vector<FileReport>& reports, const std::string& indexDir);
