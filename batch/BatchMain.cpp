#include <string>
#include <vector>

#include "batch/Batch.h"
#include "batch/RipProcesses.h"
#include "console/Console.h"
#include "console/TemporaryFiles.h"

int main(int argc, char** argv) {
    // Ctrl-C or a kill stops the rips first, then leaves no temporary file behind.
    TemporaryFiles::removeOnSignals(stopRunningRips);
    return Console::runReportingFailures(
        [&] { return runCasripBatch(std::vector<std::string>(argv + 1, argv + argc)); }, "...");
}
