#pragma once

#include <string>

#include "tzx/TZX_Class.h"

// Writes the tape as the CAS and TAP files that -cas and -tap name (nothing when neither is given):
// one warning line for each block a format cannot hold, the error line for a file with nothing to
// write (no file is made then) or one that cannot be written. Returns the exit code: 0, or 1 when
// any of the files failed; each file is tried whatever became of the other. `failure` gets the text of
// the last error line.
int writeTapeExports(const TZX_Class& tape, std::string& failure);
