// The label track of a hand-made rip, line by line: a region per block (first to last sample), a point
// per event, seconds with six decimals, fields separated by tabs.

#include <gtest/gtest.h>

#include "report/LabelTrack.h"

namespace {

// Compares the whole label text of a rip with the expected lines, so that order, rounding and
// wording are all fixed. A time is the sample number divided by the 44100 of the recording: 22048
// gives 0.499955. Each block's line is followed at once by those of its events, in the order of
// the record and not of time.
TEST(LabelTrack, ARegionPerBlockAndAPointPerEvent) {
    std::vector<BlockRecord> records(4);
    records[0].id = 0x20;
    records[0].placement = Placement::Skipped;
    records[0].lastSample = 22048;
    records[1].id = 0x10;
    records[1].placement = Placement::Block;
    records[1].tapeIndex = 2;
    records[1].firstSample = 22049;
    records[1].lastSample = 1234567;
    records[1].byteCount = 19;
    RipEvent bad;
    bad.kind = RipEventKind::BadBit;
    bad.sample = 100001;
    bad.byteIndex = 3;
    bad.bit = 7;
    // Copies position and sample from the bad bit, so both labels fall on the same point.
    RipEvent predicted = bad;
    predicted.kind = RipEventKind::PredictedBit;
    predicted.value = 1;
    predicted.how = Prediction::CycleSum;
    RipEvent answered = bad;
    answered.kind = RipEventKind::AnsweredBit;
    // Earlier than the two events before it, yet its label must stay third; this shows that
    // nothing is sorted.
    answered.sample = 44099;
    answered.value = 0;
    answered.asked = true;
    answered.answer = '0';
    records[1].events = {bad, predicted, answered};
    records[2].id = 0x20;
    records[2].placement = Placement::Pause;
    records[2].tapeIndex = 2;
    // A span of one sample gives a region whose start and end are equal.
    records[2].firstSample = records[2].lastSample = 1234568;
    records[3].placement = Placement::Declined;
    records[3].firstSample = records[3].lastSample = 2000000;
    RipEvent refused;
    refused.kind = RipEventKind::SyncRefused;
    refused.sample = 2000000;
    records[3].events = {refused};

    JsonReport report({}, "standard", "a.wav");
    report.setRecording({"a.wav", true, 44100, 8, 1, 2100000});
    report.setBlocks(records);
    EXPECT_EQ(LabelTrack(report).text(),
              "0.000000\t0.499955\t#20 skipped before the first block: whole\n"
              "0.499977\t27.994717\t#10 (tape block 2), 19 bytes: check, 3 events\n"
              "2.267596\t2.267596\tbad bit: byte 3 bit 7\n"
              "2.267596\t2.267596\tpredicted bit: byte 3 bit 7 = 1 (cycle sum)\n"
              "0.999977\t0.999977\tanswered bit: byte 3 bit 7 = 0 (answered '0')\n"
              "27.994739\t27.994739\t#20 added to the pause of tape block 2: whole\n"
              "45.351474\t45.351474\tno block (declined): failed, 1 event\n"
              "45.351474\t45.351474\tsync refused\n");
}

TEST(LabelTrack, NothingBeforeTheRecordingIsRead) {
    // Without setRecording there is no sample rate to turn samples into seconds, so the track is
    // empty and even the error leaves no line.
    JsonReport report({}, "standard", "missing.wav");
    report.setError("Error loading WAV file...");
    EXPECT_EQ(LabelTrack(report).text(), "");
}

} // namespace
