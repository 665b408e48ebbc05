// The report's verdict of a block and its totals over hand-made records, and the summary that a
// summary of many rips reads back from the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report/JsonReport.h"

namespace {

namespace fs = std::filesystem;

// Checks how a block's record becomes a verdict, how records add up to totals, and how both
// survive being written to a file and read back. The small builders make a record from an id and
// events, and withChecksum and abandoned take a record by value and return it changed, so that
// they can be nested in a table. The verdict and totals tests work in memory. The JsonReportFile
// tests go through a real file, which readSummary must either read back or refuse with an empty
// result.
RipEvent event(RipEventKind kind, bool warning = false, bool asked = false) {
    RipEvent e;
    e.kind = kind;
    e.warning = warning;
    e.asked = asked;
    return e;
}

BlockRecord block(uint8_t id, std::vector<RipEvent> events = {}) {
    BlockRecord r;
    r.id = id;
    // Id 0 stands for a record from which no block was made, so it is given the placement
    // Declined.
    r.placement = id ? Placement::Block : Placement::Declined;
    r.events = std::move(events);
    return r;
}

BlockRecord withChecksum(BlockRecord r, bool ok) {
    // The checksum's value is arbitrary; the verdict and totals tests depend on checksumOk.
    r.checksum = 0x5A;
    r.checksumOk = ok;
    return r;
}

BlockRecord abandoned(BlockRecord r) {
    r.abandoned = true;
    return r;
}

using K = RipEventKind;
using Verdict = JsonReport::Verdict;

TEST(JsonReport, VerdictOfABlock) {
    struct Case {
        const char* name;
        BlockRecord record;
        Verdict verdict;
    };
    // The first three cases show that a missing checksum does not count against a block. A settled
    // bit or a warning lowers the verdict to Check; a wrong checksum, an abandoned block or no
    // block at all makes it Failed.
    const std::vector<Case> cases = {
        {"clean KCS block", block(0x4B), Verdict::Whole},
        {"checksum right", withChecksum(block(0x10), true), Verdict::Whole},
        {"silence added to a pause", block(0x20), Verdict::Whole},
        {"bit settled", block(0x4B, {event(K::BadBit, true), event(K::PredictedBit)}), Verdict::Check},
        {"warning", block(0x4B, {event(K::StopBitAssumed, true)}), Verdict::Check},
        {"checksum wrong", withChecksum(block(0x10), false), Verdict::Failed},
        {"abandoned", abandoned(block(0x4B, {event(K::BadBit, true), event(K::AbandonedBit)})),
         Verdict::Failed},
        {"no block made", block(0, {event(K::SyncRefused)}), Verdict::Failed},
    };
    // The case's name is printed on failure, because the loop runs all cases in one test.
    for (const Case& c : cases)
        EXPECT_EQ(JsonReport::verdictOf(c.record), c.verdict) << c.name;
}

// Each count of the table of casrip-batch, from the records.
TEST(JsonReport, TotalsCountChecksumsBitsQuestionsAndWarnings) {
    const std::vector<BlockRecord> records = {
        withChecksum(block(0x10), true),
        withChecksum(block(0x10, {event(K::BadBit, true), event(K::PredictedBit)}), false),
        // Pilot and syncs without a byte: its checksum says nothing.
        withChecksum(block(0), true),
        abandoned(
            block(0x4B, {event(K::BadBit, true), event(K::AbandonedBit), event(K::OtherWarning, true)})),
        // Asked and answered: no question skipped, but the warning of the syncs counts.
        abandoned(block(0, {event(K::BadBit, true), event(K::AbandonedBit, false, true)})),
        block(0, {event(K::SyncRefused)}),
        block(0, {event(K::SyncRefused, true, true)}),
        block(0x4B, {event(K::StartBitAssumed, true), event(K::StopBitAssumed, true), event(K::AnsweredBit)}),
    };
    JsonReport::Totals expected;
    expected.blocks = 8;
    // Just the first record is whole and just the last one is to be checked. The other six fail:
    // one by its checksum, the 0x4B block as abandoned, and four because their id is 0.
    expected.whole = 1;
    expected.check = 1;
    expected.failed = 6;
    // Three records carry a checksum, but the one with id 0 is left out, which leaves one right
    // and one wrong.
    expected.checksumOk = 1;
    expected.checksumBad = 1;
    // One each from the second, fourth and fifth records, counted whether or not the block was
    // abandoned.
    expected.badBits = 3;
    expected.guessedBits = 1;
    expected.abandonedBlocks = 2;
    // The unasked AbandonedBit of the fourth record and the unasked SyncRefused of the sixth. The
    // same kinds with asked set, in the fifth and seventh, do not count.
    expected.skippedQuestions = 2;
    // OtherWarning, the SyncRefused with a warning, StartBitAssumed and StopBitAssumed. The BadBit
    // events carry the warning flag too but are counted under badBits alone.
    expected.otherWarnings = 4;
    EXPECT_EQ(JsonReport::Totals::of(records), expected);
}

// Gives each test a file named after itself in REPORT_WORK_DIR, so that tests of this fixture do
// not overwrite each other's reports.
class JsonReportFile : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(REPORT_WORK_DIR);
        file = (fs::path(REPORT_WORK_DIR) / testing::UnitTest::GetInstance()->current_test_info()->name())
                   .string();
    }
    // The temporary stream is closed at the end of the statement, so the text is complete on disk
    // before a test reads it back.
    void writeText(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
    std::string file;
};

TEST_F(JsonReportFile, SummaryReadBackIsTheTotalsAndTheError) {
    JsonReport report({"-wav", "x.wav"}, "robust", "x.wav");
    const std::vector<BlockRecord> records = {
        withChecksum(block(0x10, {event(K::BadBit, true), event(K::PredictedBit)}), false),
        block(0, {event(K::SyncRefused)}),
    };
    report.setBlocks(records);
    report.setError("Error writing TSX file...");
    ASSERT_TRUE(report.write(file));

    const auto summary = JsonReport::readSummary(file);

    // An ASSERT rather than an EXPECT, since the lines below dereference the optional.
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->totals, JsonReport::Totals::of(records));
    EXPECT_EQ(summary->error, "Error writing TSX file...");
}

// The merge reads each block's record back: kind, placement, span, bytes, checksum and events.
TEST_F(JsonReportFile, BlockRecordsReadBackAsWritten) {
    JsonReport report({}, "standard", "x.wav");
    JsonReport::Recording recording;
    recording.headerRead = true;
    recording.sampleRate = 44100;
    report.setRecording(recording);
    // A predicted and an answered bit between them set the optional details of an event: byte
    // index, bit, value, how, sample, asked and answer.
    RipEvent predicted = event(K::PredictedBit);
    predicted.byteIndex = 17;
    predicted.bit = 3;
    predicted.value = 1;
    predicted.how = Prediction::CycleSum;
    predicted.sample = 9000;
    RipEvent answered = event(K::AnsweredBit, true, true);
    answered.answer = '1';
    BlockRecord standard = withChecksum(block(0x10, {event(K::BadBit, true), predicted}), false);
    standard.tapeIndex = 2;
    standard.firstSample = 4410;
    standard.lastSample = 8820;
    standard.byteCount = 19;
    BlockRecord kcs = abandoned(block(0x4B, {answered}));
    kcs.tapeIndex = 3;
    BlockRecord pause = block(0x20);
    pause.placement = Placement::Pause;
    // One record for each shape: a block with a wrong checksum, a declined one with id 0, an
    // abandoned one and an addition to a pause.
    const std::vector<BlockRecord> records = {standard, block(0, {event(K::SyncRefused)}), kcs, pause};
    report.setBlocks(records);
    ASSERT_TRUE(report.write(file));

    const auto summary = JsonReport::readSummary(file);

    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->sampleRate, 44100u);
    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(summary->blocks.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const BlockRecord& want = records[i];
        const BlockRecord& got = summary->blocks[i];
        EXPECT_EQ(got.id, want.id) << i;
        EXPECT_EQ(got.placement, want.placement) << i;
        EXPECT_EQ(got.tapeIndex, want.tapeIndex) << i;
        EXPECT_EQ(got.firstSample, want.firstSample) << i;
        EXPECT_EQ(got.lastSample, want.lastSample) << i;
        EXPECT_EQ(got.byteCount, want.byteCount) << i;
        // For a record with id 0 no checksum is expected back, whatever the record held.
        EXPECT_EQ(got.checksum, want.id ? want.checksum : std::nullopt) << i;
        EXPECT_EQ(got.checksumOk, want.id ? want.checksumOk : std::nullopt) << i;
        EXPECT_EQ(got.abandoned, want.abandoned) << i;
        ASSERT_EQ(got.events.size(), want.events.size()) << i;
        for (size_t e = 0; e < want.events.size(); ++e) {
            const RipEvent& w = want.events[e];
            const RipEvent& g = got.events[e];
            EXPECT_EQ(g.kind, w.kind);
            EXPECT_EQ(g.byteIndex, w.byteIndex);
            EXPECT_EQ(g.bit, w.bit);
            EXPECT_EQ(g.sample, w.sample);
            EXPECT_EQ(g.how, w.how);
            EXPECT_EQ(g.asked, w.asked);
            EXPECT_EQ(g.answer, w.answer);
            EXPECT_EQ(g.warning, w.warning);
            // The value is compared for predicted bits only; for the other kinds this test leaves
            // open what is read back.
            if (w.kind == K::PredictedBit) {
                EXPECT_EQ(g.value, w.value);
            }
        }
    }
}

TEST_F(JsonReportFile, NoSummaryFromWhatIsNoReport) {
    EXPECT_FALSE(JsonReport::readSummary(file + ".missing").has_value());
    JsonReport report({}, "standard", "");
    const std::string text = report.text();
    // Text that is not JSON, a report cut in half, another version number, JSON that is no object,
    // and a version that is a string instead of a number.
    for (const std::string& other : {std::string("casRIP output\n"), text.substr(0, text.size() / 2),
                                     std::string("{\"version\": 2, \"totals\": {}, \"error\": null}"),
                                     std::string("[1, 2]"), std::string("{\"version\": \"1\"}")}) {
        writeText(other);
        EXPECT_FALSE(JsonReport::readSummary(file).has_value()) << other;
    }
    // The same text uncut is accepted, so the half above was refused for being cut and not for its
    // content.
    writeText(text);
    EXPECT_TRUE(JsonReport::readSummary(file).has_value());
}

} // namespace
