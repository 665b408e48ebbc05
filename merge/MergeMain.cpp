#include <string>
#include <vector>

#include "console/Console.h"
#include "console/TemporaryFiles.h"
#include "merge/Merge.h"
#include "merge/TakeRips.h"

int main(int argc, char** argv) {
    // Ctrl-C or a kill stops the rip of a take first, then leaves no scratch file or folder behind.
    TemporaryFiles::removeOnSignals(stopRunningTake);
    return Console::runReportingFailures(
        [&] { return runCasripMerge(std::vector<std::string>(argv + 1, argv + argc)); }, "...");
}
