#pragma once

#include <string>
#include <vector>

// casrip-batch: rips a whole collection of recordings, several at once, each in a casRIP process of
// its own, and sums up in one table what each rip reported. Takes the arguments after the program's
// name and returns the exit code: 0 when every tape is clean, 2 when some need a look, 1 when a rip
// failed or the batch could not start (after its error line).
int runCasripBatch(const std::vector<std::string>& args);
