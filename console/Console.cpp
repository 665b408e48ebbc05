/*
 * Prints coloured tags, error lines and times, asks one-character questions and turns escaping
 * exceptions into an exit code. The printing depends on the shared state of std::cout: its buffer,
 * format flags, width and error bits.
 */
#include "console/Console.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

namespace Console {

void printWarningTag() {
    std::cout << ALERT << "WARNING" << RESET;
}

void printErrorTag() {
    std::cout << ALERT << "ERROR" << RESET;
}

void printSuccessTag() {
    std::cout << HIGHLIGHT << "SUCCESS" << RESET;
}

void printErrorLine(const std::string& message) {
    std::cout << ERROR_RED << BLINK << "[ERROR]" << RESET << message << "\n\n";
}

int runReportingFailures(const std::function<int()>& body, const std::string& messageEnd) {
    std::streambuf* const standardOutput = std::cout.rdbuf();
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // Setting the buffer comes before printing, since one the body put in place may be gone
        // after unwinding; it also clears the stream's error bits.
        std::cout.rdbuf(standardOutput);
        printErrorLine(" Out of memory" + messageEnd);
    } catch (const std::exception& failure) {
        std::cout.rdbuf(standardOutput);
        printErrorLine(" Unexpected error: " + std::string(failure.what()) + messageEnd);
    }
    std::cout.flush();
    return 1;
}

void printSeconds(float seconds) {
    const std::ios::fmtflags flags = std::cout.flags();
    const bool plainFixed = (flags & std::ios::floatfield) == std::ios::fixed &&
                            (flags & (std::ios::showpos | std::ios::showpoint)) == 0 &&
                            std::cout.width() == 0;
    if (!plainFixed) {
        std::cout << seconds;
        return;
    }
    // The stream formats the float widened to double, as printf's "%.*f" does; to_chars gives the
    // same characters.
    char text[64];
    // The largest float has 39 integer digits, so four decimals and a sign need 45 characters; a
    // precision too long for the array falls back to the stream.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, static_cast<double>(seconds), std::chars_format::fixed,
                      static_cast<int>(std::cout.precision()));
    if (written.ec != std::errc()) {
        std::cout << seconds;
        return;
    }
    std::cout.write(text, written.ptr - text);
}

Quiet::Quiet() : previousState(std::cout.rdstate()), previousWidth(std::cout.width()) {
    std::cout.setstate(std::ios::badbit);
}

Quiet::~Quiet() {
    // clear() replaces the whole state, so an inner Quiet ending inside an outer one restores
    // badbit and output stays off.
    std::cout.clear(previousState);
    std::cout.width(previousWidth);
}

char readAnswer() {
    std::cout.flush();
    char answer = 0;
    if (!(std::cin >> answer))
        return 0;
    return answer;
}

char askChoice(std::string_view prompt, std::string_view accepted) {
    for (;;) {
        std::cout << prompt;
        const char answer = readAnswer();
        // Zero is tested first, so the end of input cannot loop forever. Typing "yes" where "yn"
        // is accepted returns 'y' and leaves "es" for the next read.
        if (answer == 0 || accepted.find(answer) != std::string_view::npos)
            return answer;
    }
}

std::string lengthField(uint32_t length) {
    char text[8];
    // The cast keeps at most five digits, which fit the array: 7 gives "  7", 70000 gives "4464".
    std::snprintf(text, sizeof text, "%3u", static_cast<unsigned>(static_cast<uint16_t>(length)));
    return text;
}

} // namespace Console
