#pragma once

#include <string>

#include "tzx/TZX_Class.h"

// Writes the tape to `fileName`. A regular file (or a name not yet taken) is written through a
// temporary file in the same directory that is renamed into place, so a failed write never leaves a
// half-written tape and never spoils an existing one; a symbolic link is followed, so the file it
// points to is the one replaced, and a replaced file keeps its permissions. Anything else (a FIFO, a
// device such as /dev/null) is written directly. True when the whole tape was written; on failure no
// temporary file is left behind.
bool saveTapeReplacing(const TZX_Class& tape, const std::string& fileName);
