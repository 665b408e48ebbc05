// Placeholder until the ripping driver lands: ripping is not available yet.
#include <cstdlib>

#include "app/Console.h"
#include "app/Modes.h"

void ripWav() {
    printErrorLine(" Ripping is not available in this build...");
    std::exit(1);
}
