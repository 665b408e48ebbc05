#pragma once

#include <string>

#include "report/JsonReport.h"

// The blocks and events of a rip as an Audacity label track: one line per label, its start and end in
// seconds with six decimals (nine above 1 MHz, so that each stays within a sample), a tab between the
// three fields, the text last. Every block of the report is
// a region from its first to its last sample; every event is a point at its sample. Times are sample
// indices over the sample rate, as the report has them, so the labels line up with the recording from
// its first sample when Audacity imports them (File > Import > Labels).
class LabelTrack {
public:
    explicit LabelTrack(const JsonReport& report) : report(report) {}

    // The whole track, a line end after each label; empty when the recording's rate is unknown.
    std::string text() const;
    // Writes the track through a temporary file; false when it cannot be written.
    bool write(const std::string& fileName) const;

    // The text of an event's label: what happened, and the byte, bit and value it names.
    static std::string eventText(const RipEvent& event);
    // The text of a block's region: its kind, where it went and its verdict.
    static std::string blockText(const BlockRecord& record);

private:
    const JsonReport& report;
};
