/*
 * Turns the blocks and events of a JsonReport into tab-separated label lines, in report order, and
 * writes them to a file. text() builds the track in memory: a region line for each block, followed
 * by one point line for each event of that block. Times are sample numbers divided by the
 * recording's rate, so a report without a rate gives an empty track. write() hands that text to
 * writeFileReplacing in one piece.
 */
#include "report/LabelTrack.h"

#include <cinttypes>
#include <cstdio>

#include "tzx/SafeFileOutput.h"

namespace {

// Six decimals keep every time within a sample up to a rate of 1 MHz; faster recordings get nine.
constexpr uint32_t kMicrosecondRate = 1000000;

// The seconds of a sample.
std::string secondsText(uint64_t sample, uint32_t sampleRate) {
    // Room for the widest case: 20 digits of a 64-bit sample number, the point and nine decimals.
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", sampleRate > kMicrosecondRate ? 9 : 6,
                  static_cast<double>(sample) / sampleRate);
    return text;
}

// A kind's name in words: its report name with spaces.
std::string inWords(const char* name) {
    // A kind without a name still needs a label, so null becomes a general word.
    std::string words = name ? name : "event";
    for (char& c : words)
        if (c == '_')
            c = ' ';
    return words;
}

bool givesValue(RipEventKind kind) {
    return kind == RipEventKind::PredictedBit || kind == RipEventKind::AnsweredBit ||
           kind == RipEventKind::StartBitAssumed || kind == RipEventKind::StopBitAssumed;
}

} // namespace

// Each part appears only when the event carries it; a predicted bit may end in ": byte 12 bit 3 =
// 1 (cycle sum)".
std::string LabelTrack::eventText(const RipEvent& event) {
    std::string text = inWords(ripEventName(event.kind));
    if (event.bit >= 0)
        text += ": byte " + std::to_string(event.byteIndex) + " bit " + std::to_string(event.bit);
    if (givesValue(event.kind))
        text += " = " + std::to_string(event.value);
    if (const char* how = JsonReport::predictionName(event.how))
        text += std::string(" (") + inWords(how) + ")";
    if (event.asked)
        text += event.answer ? std::string(" (answered '") + event.answer + "')" : " (no answer)";
    return text;
}

// A block with ID 0x10, tape index 4, 19 bytes and no events reads "#10 (tape block 4), 19 bytes:
// whole" when its verdict is Whole.
std::string LabelTrack::blockText(const BlockRecord& record) {
    std::string text = record.id ? "#" + JsonReport::kindOf(record) : "no block";
    switch (record.placement) {
    case Placement::Block:
        if (record.tapeIndex)
            text += " (tape block " + std::to_string(*record.tapeIndex) + ")";
        break;
    case Placement::Pause:
        text += record.tapeIndex ? " added to the pause of tape block " + std::to_string(*record.tapeIndex)
                                 : " added to a pause removed at the end";
        break;
    case Placement::Skipped:
        text += " skipped before the first block";
        break;
    case Placement::Declined:
        text += " (declined)";
        break;
    }
    if (record.byteCount != 0)
        text += ", " + std::to_string(record.byteCount) + " bytes";
    text += std::string(": ") + JsonReport::verdictName(JsonReport::verdictOf(record));
    if (!record.events.empty())
        text +=
            ", " + std::to_string(record.events.size()) + (record.events.size() == 1 ? " event" : " events");
    return text;
}

std::string LabelTrack::text() const {
    const JsonReport::Recording& recording = report.getRecording();
    // secondsText divides by the rate, so zero must not get past here.
    if (!recording.headerRead || recording.sampleRate == 0)
        return "";
    const uint32_t rate = recording.sampleRate;
    std::string track;
    for (const BlockRecord& record : report.getBlocks()) {
        track += secondsText(record.firstSample, rate) + "\t" + secondsText(record.lastSample, rate) + "\t" +
                 blockText(record) + "\n";
        for (const RipEvent& event : record.events) {
            const std::string at = secondsText(event.sample, rate);
            track += at + "\t" + at + "\t" + eventText(event) + "\n";
        }
    }
    return track;
}

bool LabelTrack::write(const std::string& fileName) const {
    const std::string track = text();
    return writeFileReplacing(fileName,
                              [&track](std::ostream& out) { return static_cast<bool>(out << track); });
}
