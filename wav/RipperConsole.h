#pragma once

// What every ripper prints besides its texts: the colours of its messages, the coloured tags and the
// reading of an answer to a question. The time prefix is BlockRipper::printTimePrefix.
namespace RipperConsole {

inline constexpr const char* RESULT = "\x1b[32;1m";    // findings and results
inline constexpr const char* ALERT = "\x1b[31;1m";     // warnings and errors
inline constexpr const char* HIGHLIGHT = "\x1b[33;1m"; // questions and successes
inline constexpr const char* EMPHASIS = "\x1b[37;1m";
inline constexpr const char* GREEN = "\x1b[0;32m"; // report lines and the pictures of questions
inline constexpr const char* RESET = "\x1b[0m";

void printWarningTag(); // "WARNING" in red
void printErrorTag();   // "ERROR" in red
void printSuccessTag(); // "SUCCESS" in yellow

// Prints a time in seconds as the stream prints a float (fixed with four decimals at the program's
// settings), formatted without the stream's number machinery where those settings hold: a ripping run
// can print hundreds of thousands of times.
void printSeconds(float seconds);

// Flushes standard output, then reads one non-blank character from standard input; 0 at its end,
// which the questions take as Abort.
char readAnswer();

} // namespace RipperConsole
