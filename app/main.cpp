#include <iomanip>
#include <iostream>

#include "app/CommandLine.h"
#include "app/HelpPages.h"

int main(int argc, char** argv) {
    // Every time in seconds prints with four decimals, every hexadecimal number in upper case.
    std::cout << std::fixed << std::setprecision(4) << std::uppercase;
    showBanner();
    readArguments(argc, argv);
    runChosenMode();
    return 0;
}
