#pragma once

#include <string>

// The temporary files a program has open (the safe file output's, a copy of a recording from a pipe,
// a scratch file), in a fixed table that a signal handler can read: when SIGINT, SIGTERM, SIGHUP or
// SIGPIPE ends the program, the handler removes them and the program then ends by that signal as it
// would have. The handler runs on the main thread (a thread that takes the signal hands it there), so
// that no file can be made behind its back while it removes them; the files are made on that thread.
namespace TemporaryFiles {

// Installs the handlers, once per process, from the main thread. A signal that the program was
// started with ignored stays ignored. `beforeRemoving`, when given, runs first in the handler (so it
// must be async-signal-safe): casrip-batch stops its rips there.
void removeOnSignals(void (*beforeRemoving)(int signal) = nullptr);

// Makes a file of its own from `pattern` (a name ending in XXXXXX, as mkstemp takes it, which gets the
// name made), open for reading and writing and closed on exec, and notes it in the table, with no
// signal between the two. Returns its descriptor, or -1 with errno set; `slot` gets what to release
// (-1 when the table is full: the file is then only removed by its owner). `pattern` must stay as it
// is until release().
int create(std::string& pattern, int& slot);

// Notes a file to remove on a signal; the name must stay as it is until release(). Returns the slot to
// release, or -1 when the table is full.
int add(const std::string& path);
void release(int slot);

// Removes every file of the table now. Async-signal-safe.
void removeAll();

} // namespace TemporaryFiles
