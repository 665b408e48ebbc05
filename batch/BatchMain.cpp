#include <string>
#include <vector>

#include "batch/Batch.h"

int main(int argc, char** argv) {
    return runCasripBatch(std::vector<std::string>(argv + 1, argv + argc));
}
