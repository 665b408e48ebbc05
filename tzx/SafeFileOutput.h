#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

// A file written safely. A regular file (or a name not yet taken) is written into a temporary file in
// the same directory, which commit() renames into place once every byte is on the disk: a failed or
// interrupted write never leaves a half-written file and never spoils an existing one (the temporary
// file is removed on any failure, and on SIGINT, SIGTERM, SIGHUP or SIGPIPE where the program
// installed TemporaryFiles::removeOnSignals()). A symbolic link is followed, so the file it points to
// is the one replaced, and a replaced file keeps its permissions; an existing file the program may not
// write is not replaced. Anything else (a FIFO, a device such as /dev/null) is written directly.
//
//     SafeFileOutput out(fileName);
//     out.stream() << text;
//     if (!out.commit())
//         ... out.errorText() says why ...
class SafeFileOutput {
public:
    // Opens the output; isOpen() tells whether that worked.
    explicit SafeFileOutput(const std::string& fileName);
    // Without a successful commit() the temporary file is removed and the old file stays as it was.
    ~SafeFileOutput();
    SafeFileOutput(const SafeFileOutput&) = delete;
    SafeFileOutput& operator=(const SafeFileOutput&) = delete;

    bool isOpen() const;
    // Where the bytes go. A write that fails sets the stream's state and errorNumber().
    std::ostream& stream();
    // Writes out what is buffered, makes sure it reached the disk, closes the file and renames it into
    // place. True when every byte reached the file; false after any failure so far (nothing is renamed
    // then, and the temporary file is gone).
    bool commit();
    // Drops what was written: the temporary file is removed, the old file stays.
    void abandon();

    // The errno value of the first failure (opening, writing, flushing, renaming); 0 when none, also
    // when the only failure was a stream state set by the caller.
    int errorNumber() const;
    // Its text, as strerror gives it; "write failed" when there is no errno value.
    std::string errorText() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

// Writes a whole file through SafeFileOutput: `write` fills the stream and says whether it produced
// everything. True when it did and every byte reached the file; otherwise the old file stays, and
// `errorNumber` (when given) gets the errno value of what failed, 0 when `write` gave up by itself.
bool writeFileReplacing(const std::string& fileName, const std::function<bool(std::ostream&)>& write,
                        int* errorNumber = nullptr);
