// Coverage-guided fuzzing of the tape reader and the listings (clang, -DCASRIP_LIBFUZZER=ON).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tzx/TZX_Class.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once per process; the pid in the name keeps fuzzing processes that run side by side
    // from overwriting each other's input.
    static const std::string path = "/tmp/casrip_tzx_libfuzzer_" + std::to_string(::getpid()) + ".tsx";
    {
        // The inner scope closes the stream, so the bytes are flushed before the tape constructor
        // opens the path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    TZX_Class tape(path);
    tape.printInfo();
    tape.printHexDump();
    tape.printHexCharDump();
    std::cout.rdbuf(saved);
    return 0;
}
