// Fuzz target: a tape file through the reader and all three listings.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "tzx/TZX_Class.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::temporaryPath("tape.tsx");
    fuzz::quietConsole();
    fuzz::writeFile(path, data, size);
    TZX_Class tape(path);
    tape.printInfo();
    tape.printHexDump();
    tape.printHexCharDump();
    return 0;
}
