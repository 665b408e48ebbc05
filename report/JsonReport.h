#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "wav/BlockRecord.h"

// The report of one rip as a JSON document: the recording and the switches, every block in tape order
// with what its ripper recorded (span, bytes, checksum, events) and a verdict, the totals over them, and
// the error that ended the run when one did. casRIP writes it on request (-report); casrip-batch reads
// the totals and the error back. Field names are snake_case; `version` changes only when a field
// changes its meaning, never when fields are added.
class JsonReport {
public:
    static constexpr int kVersion = 1;

    // What is known of the recording; the numbers once its header has been read.
    struct Recording {
        std::string fileName;
        bool headerRead = false;
        uint32_t sampleRate = 0;
        uint16_t bitsPerSample = 0;
        uint16_t channels = 0;
        uint64_t samples = 0;
    };

    // A block as a whole: read with nothing to look at, read with something to look at (a bit
    // settled, a warning), or not read (no block made, a bit nobody settled, a wrong checksum).
    enum class Verdict { Whole, Check, Failed };
    static Verdict verdictOf(const BlockRecord& record);

    // The counts over the blocks that a summary of many rips shows.
    struct Totals {
        unsigned blocks = 0; // entries of the block list, declined attempts included
        unsigned whole = 0;
        unsigned check = 0;
        unsigned failed = 0;
        unsigned checksumOk = 0;       // blocks made whose checksum matched
        unsigned checksumBad = 0;      // and those whose checksum did not
        unsigned badBits = 0;          // bits whose pulses fit neither value, or both
        unsigned guessedBits = 0;      // bad bits that prediction settled
        unsigned abandonedBlocks = 0;  // blocks ended at a bit nobody settled
        unsigned skippedQuestions = 0; // questions not asked: bits and syncs nobody settled
        unsigned otherWarnings = 0;    // every warning but the bad bits

        static Totals of(const std::vector<BlockRecord>& records);
        bool operator==(const Totals&) const = default;
    };

    // What a summary of many rips reads back from a report file.
    struct Summary {
        Totals totals;
        std::string error;       // empty when the run ended without one
        bool failed = false;     // the run ended with an error line (error may still be empty)
        std::string wavFileName; // the recording, as named on the command line; empty when none
        std::vector<std::string> arguments;
        uint32_t sampleRate = 0; // 0 when the rip did not read the recording's header
        // The block list as written, in tape order, with each record's events; the fields the document
        // does not hold (the bit lengths) stay empty, and an entry that cannot be read is left out.
        std::vector<BlockRecord> blocks;
    };

    JsonReport(std::vector<std::string> arguments, std::string frontEnd, std::string wavFileName);

    void setRecording(const Recording& read) { recording = read; }
    void setBlocks(std::vector<BlockRecord> records) { blocks = std::move(records); }
    // The error line that ended the run, as it shows without its tag (with what a reader printed
    // before it on the same line).
    void setError(std::string text) { error = std::move(text); }

    const std::vector<std::string>& getArguments() const { return arguments; }
    const std::string& getFrontEnd() const { return frontEnd; }
    const Recording& getRecording() const { return recording; }
    const std::vector<BlockRecord>& getBlocks() const { return blocks; }
    const std::string& getError() const { return error; }
    // The name of a verdict in the document: whole, check or failed.
    static const char* verdictName(Verdict verdict);
    // The name of a rule of prediction in the document (frame_forward, cycle_sum, last_bit_zero); null
    // for none.
    static const char* predictionName(Prediction how);
    // A block's kind as the document shows it: its ID in two hexadecimal digits, empty for no block.
    static std::string kindOf(const BlockRecord& record);

    // The document, indented, ending with a line end.
    void writeTo(std::ostream& out) const;
    std::string text() const;
    // Writes the document through a temporary file; false when it cannot be written.
    bool write(const std::string& fileName) const;

    // The totals, the error and the block records of a report file; none when it cannot be read or is
    // no report.
    static std::optional<Summary> readSummary(const std::string& fileName);

private:
    std::vector<std::string> arguments;
    std::string frontEnd;
    Recording recording;
    std::vector<BlockRecord> blocks;
    std::string error;
};
