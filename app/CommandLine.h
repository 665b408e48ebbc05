#pragma once

#include <string>

// Reads the arguments, first to last, into the global Settings and the ripper switches. A help
// switch or a bad argument prints its page or error line and ends the process here.
void readArguments(int argc, char** argv);

// Runs the mode the switches ask for. Returns only when no mode was asked for, after the usage page.
void runChosenMode();

// Whether two names lead to the same file: the same file on disk, or for a file not made yet the
// same place.
bool sameFile(const std::string& a, const std::string& b);
