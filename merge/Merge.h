#pragma once

#include <string>
#include <vector>

// casrip-merge's run on its arguments (without the program name); returns the exit code.
int runCasripMerge(const std::vector<std::string>& args);
