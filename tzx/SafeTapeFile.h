#pragma once

#include <string>

#include "tzx/TZX_Class.h"

// Writes the tape as a TSX/TZX file through the safe file output: an existing file stays intact when
// the write fails.
inline bool saveTapeReplacing(const TZX_Class& tape, const std::string& fileName) {
    return tape.saveToFile(fileName);
}
