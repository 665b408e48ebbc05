#include <string>
#include <vector>

#include "batch/Batch.h"
#include "console/Console.h"

int main(int argc, char** argv) {
    return Console::runReportingFailures(
        [&] { return runCasripBatch(std::vector<std::string>(argv + 1, argv + argc)); }, "...");
}
