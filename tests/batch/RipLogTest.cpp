// The counting of casRIP's messages, on lines as the rippers print them (colours and time prefix).
#include <gtest/gtest.h>

#include <string>

#include "batch/RipLog.h"

namespace {

// A ripper message: the time prefix, then the text.
std::string at(const std::string& text) {
    // The colour codes enclose the time prefix alone, so a reader has to drop both the codes and
    // the bracketed time to reach the text. The closing newline lets calls be joined with + into a
    // log of one message per line.
    return "\x1b[34;1m[3.5002s] \x1b[0m" + text + "\n";
}

// The colour is reset before the colon that the cases add, so an escape code stands between the
// word and the colon. "WARNING: " can be matched as one piece only once the colours are gone.
const std::string kWarning = "\x1b[31;1mWARNING\x1b[0m";
const std::string kError = "\x1b[31;1mERROR\x1b[0m";
const std::string kSuccess = "\x1b[33;1mSUCCESS\x1b[0m";

// The name becomes the last part of the test's name, where gtest accepts only letters, digits and
// underscores, and it must be unique in the table.
struct LogCase {
    const char* name;
    std::string log;
    RipLogFindings expected;
};

// All seven arguments are unsigned, so two in the wrong order still compile; keep to the order of
// the parameters. For example counts(0, 0, 1, 0, 1, 1, 0) expects one bad bit, one abandoned block
// and one skipped question.
RipLogFindings counts(unsigned ok, unsigned bad, unsigned badBits, unsigned guessed, unsigned abandoned,
                      unsigned questions, unsigned warnings) {
    RipLogFindings f;
    f.checksumOk = ok;
    f.checksumBad = bad;
    f.badBits = badBits;
    f.guessedBits = guessed;
    f.abandonedBlocks = abandoned;
    f.skippedQuestions = questions;
    f.otherWarnings = warnings;
    return f;
}

class RipLogCounts : public testing::TestWithParam<LogCase> {};

TEST_P(RipLogCounts, CountsEachKindOfMessage) {
    // The log is read once and every counter is checked with EXPECT rather than ASSERT, so one
    // failing case shows all the counters that differ, such as a message counted under the wrong
    // kind.
    const RipLogFindings found = readRipLog(GetParam().log);
    const RipLogFindings& expected = GetParam().expected;
    EXPECT_EQ(found.checksumOk, expected.checksumOk);
    EXPECT_EQ(found.checksumBad, expected.checksumBad);
    EXPECT_EQ(found.badBits, expected.badBits);
    EXPECT_EQ(found.guessedBits, expected.guessedBits);
    EXPECT_EQ(found.abandonedBlocks, expected.abandonedBlocks);
    EXPECT_EQ(found.skippedQuestions, expected.skippedQuestions);
    EXPECT_EQ(found.otherWarnings, expected.otherWarnings);
    // No log in the table has a bracketed [ERROR] line. The rippers' own "ERROR:" messages are
    // counted above and must not end up here.
    EXPECT_EQ(found.errorMessage, "");
}

// Each case pins down what one kind of message adds and, through its zeros, what it must leave
// alone. In "bit_abandoned" the BIT warning raises badBits but not otherWarnings, and the bare
// "Ending block read..." adds both an abandoned block and a skipped question. The same words after
// "Silence detected." add nothing, unless they come as a WARNING, which counts as one other
// warning.
INSTANTIATE_TEST_SUITE_P(
    Messages, RipLogCounts,
    testing::Values(
        LogCase{"checksums",
                at("Extracted data: 19 bytes") + at(kSuccess + ": CHECKSUM OK [0x0]") +
                    at("Extracted data: 7 bytes") + at(kError + ": CHECKSUM ERR [0x78 but expected 0x38]"),
                counts(1, 1, 0, 0, 0, 0, 0)},
        // A pilot and syncs without a byte make no block: their checksum line does not count.
        LogCase{"checksum_of_no_block", at("Extracted data: 0 bytes") + at(kSuccess + ": CHECKSUM OK [0x0]"),
                counts(0, 0, 0, 0, 0, 0, 0)},
        LogCase{"msx_bit_predicted",
                at(kWarning + ": Bad/Ambiguous pulse length in BIT #2 [13 12 13 13]") +
                    at("  Prediction using value 1") +
                    at(kSuccess + ": Predictive Bits Forward: Solved using BIT #2 like a 1"),
                counts(0, 0, 1, 1, 0, 0, 0)},
        LogCase{"standard_bits_predicted",
                at(kWarning + ": Bad/Ambiguous pulse length in BIT #8 [16 16]") +
                    at(kSuccess + ": cycle sum closest to BIT #8 like a 1") +
                    at(kWarning + ": Bad/Ambiguous pulse length in BIT #1 [11 11]") +
                    at(kSuccess + ": last bit in this block and seems a 0 [11 11 60 2]"),
                counts(0, 0, 2, 2, 0, 0, 0)},
        LogCase{"bit_abandoned",
                at(kWarning + ": Bad/Ambiguous pulse length in BIT #2 [13 12 13 13]") +
                    at("Ending block read..."),
                counts(0, 0, 1, 0, 1, 1, 0)},
        // Silence and a following pilot end a block as they should: nothing to look at.
        LogCase{"block_ends_without_trouble",
                at("Silence detected. Ending block read...") + at("Pilot detected. Ending block read...") +
                    at(kWarning + ": Silence detected. Ending block read... [80]"),
                counts(0, 0, 0, 0, 0, 0, 1)},
        LogCase{"syncs_refused", at(kError + ": Bad SYNC#1 Pulse! [3 30]"), counts(0, 0, 0, 0, 0, 1, 0)},
        LogCase{"other_warnings",
                at(kWarning + ": No standard baudrate!") +
                    at(kWarning + ": Bad stop bit #1 Assuming value 1 and continue... [19 18 9 9]") +
                    at(kWarning + ": Corrected SYNC PULSES (sum are OK) [4 13]"),
                counts(0, 0, 0, 0, 0, 0, 3)},
        // The report lines of the driver and a message text without a prefix are no findings.
        LogCase{"report_lines",
                "\x1b[0;32m<<-------------------- BLOCK #10 STANDARD SPEED BLOCK RIPPED\x1b[0m\n"
                "[12.0000s] none found\n",
                counts(0, 0, 0, 0, 0, 0, 0)}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

TEST(RipLog, KeepsTheErrorLineWithTheReaderMessageBeforeIt) {
    // The reader's message shares its line with the [ERROR] tag, so the expected text is that line
    // without tag and colours, and the banner above it is left out. The second log starts with the
    // tag: the space after it must not stay at the front of the message.
    const RipLogFindings found = readRipLog(
        "banner\n\nBad WAV header...\x1b[0;31m\x1b[5m[ERROR]\x1b[0m Error loading WAV file...\n\n");
    EXPECT_EQ(found.errorMessage, "Bad WAV header... Error loading WAV file...");
    EXPECT_EQ(readRipLog("\x1b[0;31m\x1b[5m[ERROR]\x1b[0m Error writing TSX file...\n\n").errorMessage,
              "Error writing TSX file...");
}

TEST(RipLog, PlainMessageDropsColoursAndTimePrefixOnly) {
    // The prefix is found although a colour code comes before it. In the second text the time
    // follows other words, so it is part of the message and stays.
    EXPECT_EQ(plainMessage("\x1b[34;1m[3.5002s] \x1b[0m\x1b[31;1mWARNING\x1b[0m: x"), "WARNING: x");
    EXPECT_EQ(plainMessage("[ERROR] [1.5s] x"), "[ERROR] [1.5s] x");
}

} // namespace
