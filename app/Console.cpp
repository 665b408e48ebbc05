/*
 * Prints error lines to standard output, with ANSI escape codes around the tag alone.
 */
#include "app/Console.h"

#include <iostream>

void printErrorLine(const std::string& message) {
    std::cout << "\x1b[0;31m"
              << "\x1b[5m"
              << "[ERROR]"
              << "\x1b[0m" << message << "\n\n";
}
