#pragma once

#include <string>

#include "report/EventPictures.h"
#include "report/JsonReport.h"

class TZX_Class;

// The report that -report asks for, as the run fills it: the command line, the front end and the
// recording's name from the switches; the rest from the rip.
JsonReport reportOfRun();

// Whether the run writes any of the report files (-report, -labels, -html), which need the records of
// the blocks.
bool runReportsAsked();

// Writes the report files asked for: the JSON report, the label track and the page, whose pictures are
// `pictures` (none when null) and whose bits come from `tape` (none when null). True when every one was
// written, or none was asked for.
bool writeRunReport(const JsonReport& report, const EventPictures* pictures = nullptr,
                    const TZX_Class* tape = nullptr);

// Prints the error line that ends a run with `message` (which begins with a space) and returns its
// text as a report keeps it: what a reader printed before it on the same line, then the message.
std::string printRunError(const std::string& message, const std::string& readerMessage = "");

// After an error line that ends the run before any ripping: the report files with the switches and that
// text, when their switches were read by then (a file that cannot be written changes nothing).
void reportFailure(const std::string& text);
