#pragma once

#include <istream>
#include <memory>
#include <string>

// What a stream holds from its position to its end, copied into a file of its own in the temporary
// folder and removed with this object (or by the signal that ends the program): a recording that comes
// through a pipe, which can be read only once, so that the front ends that read the samples again read them
// from that file.
class TemporaryCopy {
public:
    // The copy of `in`; none when no temporary file could be made. A copy that could not be written
    // whole is `complete()` false (the stream has been read as far as it went).
    static std::unique_ptr<TemporaryCopy> of(std::istream& in);
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    ~TemporaryCopy();

    const std::string& fileName() const { return name; }
    bool complete() const { return whole; }

private:
    explicit TemporaryCopy(std::string pattern);

    std::string name;
    bool whole = true;
    int slot = -1; // in the table of temporary files that a signal removes
};
