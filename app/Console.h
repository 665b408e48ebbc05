#pragma once

#include <string>

// Prints the error line: the blinking red tag, the message (which begins with a space) and two line
// ends, so an empty line follows.
void printErrorLine(const std::string& message);
