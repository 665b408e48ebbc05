#pragma once

#include <string>

#include "tzx/TZX_Class.h"

// Writes the tape to a temporary file beside `fileName` and renames it into place, so that a failed
// write never leaves a half-written file and never replaces an existing one. True when the whole tape
// is in `fileName`; false otherwise, with no temporary file left behind.
bool saveTapeReplacing(const TZX_Class& tape, const std::string& fileName);
