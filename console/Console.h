#pragma once

#include <cstdint>
#include <functional>
#include <ios>
#include <string>
#include <string_view>

// The one place for what every program prints besides its texts: the colours, the coloured tags, the
// seconds of the time prefix, the error line and the reading of an answer to a question.
namespace Console {

inline constexpr const char* RESULT = "\x1b[32;1m";    // findings and results
inline constexpr const char* ALERT = "\x1b[31;1m";     // warnings and errors
inline constexpr const char* HIGHLIGHT = "\x1b[33;1m"; // the banner, questions and successes
inline constexpr const char* EMPHASIS = "\x1b[37;1m";  // emphasis, the block numbers of listings
inline constexpr const char* OFFSET = "\x1b[0;33m";    // the offsets of dumps
inline constexpr const char* TIME = "\x1b[34;1m";      // the time prefix and block titles
inline constexpr const char* GREEN = "\x1b[0;32m";     // report lines, page titles, the pictures of questions
inline constexpr const char* ERROR_RED = "\x1b[0;31m";
inline constexpr const char* BLINK = "\x1b[5m";
inline constexpr const char* RESET = "\x1b[0m";
// Clears the rest of the terminal line (the progress line of casrip-batch).
inline constexpr const char* CLEAR_TO_LINE_END = "\x1b[K";

void printWarningTag(); // "WARNING" in red
void printErrorTag();   // "ERROR" in red
void printSuccessTag(); // "SUCCESS" in yellow

// Prints the error line: the blinking red tag, the message (which begins with a space) and two line
// ends, so an empty line follows.
void printErrorLine(const std::string& message);

// Runs the body of a program's main and returns its exit code. A std::bad_alloc or another
// std::exception that leaves the body ends in the error line instead, " Out of memory" or
// " Unexpected error: " and the exception's text, followed by `messageEnd` (the ending of the
// program's other error messages), and in exit code 1, where the process would otherwise abort. The
// line goes to the stream standard output had when the body began, even if the body redirected it.
int runReportingFailures(const std::function<int()>& body, const std::string& messageEnd);

// Prints a time in seconds as the stream prints a float (fixed with four decimals at the program's
// settings), formatted without the stream's number machinery where those settings hold: a ripping run
// can print hundreds of thousands of times.
void printSeconds(float seconds);

// While it lives, standard output prints nothing: its state is set to failed, which every output
// operation tests before it formats anything. The state comes back as it was at the end, and so does
// the field width, which no output consumed meanwhile; the other format flags stay as the work set
// them, as they would have after printing. For a piece of work whose console text nobody reads (a rip
// on the side, whose records are what counts).
class Quiet {
public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    std::ios::iostate previousState;
    std::streamsize previousWidth;
};

// Flushes standard output, then reads one non-blank character from standard input; 0 at its end,
// which the questions take as Abort.
char readAnswer();

// Prints `prompt` and reads an answer until it is one of the characters of `accepted`; returns that
// character, or 0 at the end of standard input.
char askChoice(std::string_view prompt, std::string_view accepted);

// A pulse length as the questions show it: its low 16 bits in decimal, right-aligned in three columns
// ("%3u").
std::string lengthField(uint32_t length);

} // namespace Console
