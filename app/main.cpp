#include <iomanip>
#include <iostream>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/CommandLine.h"
#include "app/HelpPages.h"
#include "app/RunReport.h"
#include "console/Console.h"
#include "console/TemporaryFiles.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // A fixed threshold for mapped allocations: glibc otherwise raises it to the size of each large
    // buffer freed, and the front ends' scratch arrays of a few megabytes then stay on the heap after
    // use, on top of the pulse list that comes next.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // Nothing prints through C's stdio, so the stream keeps its own buffer (a ripping run can print
    // hundreds of thousands of lines); it is flushed before every question and at exit.
    std::ios::sync_with_stdio(false);
    // Every time in seconds prints with four decimals, every hexadecimal number in upper case.
    std::cout << std::fixed << std::setprecision(4) << std::uppercase;
    // Ctrl-C, a kill or a closed pipe leaves no temporary file of an output behind.
    TemporaryFiles::removeOnSignals();
    return Console::runReportingFailures(
        [&] {
            try {
                showBanner();
                readArguments(argc, argv);
                runChosenMode();
            } catch (const std::bad_alloc&) {
                // The memory of the run is free again by now: the report files say why it ended (the
                // batch reads that), and the error line follows.
                reportFailure("Out of memory...");
                throw;
            }
            return 0;
        },
        "...");
}
