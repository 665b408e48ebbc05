#pragma once

#include <string>

#include "report/JsonReport.h"

// The report that -report asks for, as the run fills it: the command line, the front end and the
// recording's name from the switches; the rest from the rip.
JsonReport reportOfRun();

// Writes the report to the file of -report; true when none was asked for.
bool writeRunReport(const JsonReport& report);

// Prints the error line that ends a run with `message` (which begins with a space) and returns its
// text as a report keeps it: what a reader printed before it on the same line, then the message.
std::string printRunError(const std::string& message, const std::string& readerMessage = "");

// After an error line that ends the run before any ripping: the report with the switches and that
// text, when -report was read by then (a report that cannot be written changes nothing).
void reportFailure(const std::string& text);
