/*
 * Passes the arguments after the program name to the merge, inside Console's failure reporting.
 */
#include <string>
#include <vector>

#include "console/Console.h"
#include "merge/Merge.h"

int main(int argc, char** argv) {
    return Console::runReportingFailures(
        [&] { return runCasripMerge(std::vector<std::string>(argv + 1, argv + argc)); }, "...");
}
