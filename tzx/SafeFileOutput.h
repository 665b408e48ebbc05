#pragma once

#include <functional>
#include <ostream>
#include <string>

// Writes a file through `write`, safely. A regular file (or a name not yet taken) is written through a
// temporary file in the same directory that is renamed into place, so a failed write never leaves a
// half-written file and never spoils an existing one; a symbolic link is followed, so the file it
// points to is the one replaced, and a replaced file keeps its permissions. Anything else (a FIFO, a
// device such as /dev/null) is written directly. True when `write` returned true and every byte
// reached the file; on failure no temporary file is left behind.
bool writeFileReplacing(const std::string& fileName, const std::function<bool(std::ostream&)>& write);
