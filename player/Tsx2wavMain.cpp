#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/TemporaryFiles.h"
#include "player/Tsx2wav.h"

int main(int argc, char** argv) {
    // Times print with four decimals, hexadecimal numbers in upper case, as in casRIP.
    std::cout << std::fixed << std::setprecision(4) << std::uppercase;
    // Ctrl-C, a kill or a closed pipe leaves no temporary file of the WAV file behind.
    TemporaryFiles::removeOnSignals();
    return Console::runReportingFailures(
        [&] { return runTsx2wav(std::vector<std::string>(argv + 1, argv + argc)); }, "");
}
