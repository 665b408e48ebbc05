#include <iomanip>
#include <iostream>

#include "app/CommandLine.h"
#include "app/HelpPages.h"

int main(int argc, char** argv) {
    // Nothing prints through C's stdio, so the stream keeps its own buffer (a ripping run can print
    // hundreds of thousands of lines); it is flushed before every question and at exit.
    std::ios::sync_with_stdio(false);
    // Every time in seconds prints with four decimals, every hexadecimal number in upper case.
    std::cout << std::fixed << std::setprecision(4) << std::uppercase;
    showBanner();
    readArguments(argc, argv);
    runChosenMode();
    return 0;
}
