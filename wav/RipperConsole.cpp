/*
 * Prints coloured tags without a line end, so the caller's text can follow, and reads
 * one-character answers.
 */
#include "wav/RipperConsole.h"

#include <iostream>

namespace RipperConsole {

void printWarningTag() {
    std::cout << ALERT << "WARNING" << RESET;
}

void printErrorTag() {
    std::cout << ALERT << "ERROR" << RESET;
}

void printSuccessTag() {
    std::cout << HIGHLIGHT << "SUCCESS" << RESET;
}

char readAnswer() {
    std::cout.flush();
    char answer = 0;
    // Takes one character only: of "yes", "es" stays queued for later reads.
    if (!(std::cin >> answer))
        return 0;
    return answer;
}

} // namespace RipperConsole
