#pragma once

#include <string>

// The temporary files a program has open (the safe file output's, a scratch file), in a fixed table
// that a signal handler can read: when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the program, the
// handler removes them and the program then ends by that signal as it would have.
namespace TemporaryFiles {

// Installs the handlers, once per process. A signal that the program was started with ignored stays
// ignored. `beforeRemoving`, when given, runs first in the handler (so it must be async-signal-safe):
// casrip-batch stops its rips there.
void removeOnSignals(void (*beforeRemoving)(int signal) = nullptr);

// Notes a file to remove on a signal; the name must stay as it is until release(). Returns the slot to
// release, or -1 when the table is full (the file is then only removed by its owner).
int add(const std::string& path);
void release(int slot);

// Removes every file of the table now. Async-signal-safe.
void removeAll();

} // namespace TemporaryFiles
