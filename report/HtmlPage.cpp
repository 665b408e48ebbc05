/*
 * Turns a rip's report and its event pictures into one HTML page with its style, script and SVG
 * drawings inline. writeTo sets the order: head, summary, timeline, block table, then the events
 * with their pictures. The choice of listed blocks is made once and handed to both the timeline
 * and the table, so that links and rows agree. Anchors tie the parts together: timeline bars and
 * captions point at block rows, and rows point at event figures. For each picture the block's data
 * bytes are fetched from the tape, laid out as bits over the pulses, and drawn below the waveform.
 * text and write both go through writeTo, so a string and a file get the same page.
 */
#include "report/HtmlPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "report/EventBits.h"
#include "report/LabelTrack.h"
#include "tzx/Blocks.h"
#include "tzx/SafeFileOutput.h"
#include "tzx/TZX_Class.h"

namespace {

// The inline style: the verdicts' colours, shared by the timeline, the table and the pictures.
constexpr const char* kStyle = R"(
body { font: 14px/1.4 sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; margin: 0 0 .3em; word-break: break-all; }
h2 { font-size: 1.15em; margin: 1.4em 0 .4em; }
h3 { font-size: 1em; margin: 1.2em 0 .3em; }
.facts { color: #555; margin: 0; }
.error { color: #b00; font-weight: bold; }
.whole { fill: #3a9a48; background: #dff0e0; }
.check { fill: #e69a1a; background: #fbecd0; }
.failed { fill: #d0342c; background: #f8d8d6; }
svg.timeline { width: 100%; height: 44px; border: 1px solid #bbb; background: #f4f4f4; }
svg.timeline a:hover rect { fill-opacity: .6; }
.legend span { display: inline-block; padding: 0 .5em; margin-right: .5em; border-radius: 3px; }
table.blocks { border-collapse: collapse; font-size: 13px; }
table.blocks th, table.blocks td { border: 1px solid #ccc; padding: 1px 6px; text-align: right; }
table.blocks td.text { text-align: left; }
table.blocks tr.whole td { background: none; }
figure.event { margin: .6em 0 1.2em; }
figcaption { font-size: 13px; margin-bottom: .2em; }
.scroll { overflow-x: auto; border: 1px solid #ccc; }
svg.picture text { font: 10px monospace; text-anchor: middle; }
svg.picture .label { text-anchor: start; fill: #d07a12; }
svg.picture .edges { stroke: #bbb; stroke-width: 1; }
svg.picture .zero { stroke: #ddd; fill: none; vector-effect: non-scaling-stroke; }
svg.picture .level { stroke: #d07a12; stroke-width: 1.5; fill: none; vector-effect: non-scaling-stroke; }
svg.picture .samples { stroke: #24466e; stroke-width: 1; fill: none; vector-effect: non-scaling-stroke; }
svg.picture .marker { stroke: #d0342c; stroke-width: 1.5; stroke-dasharray: 4 3; }
svg.picture .at { fill: #ffe680; fill-opacity: .55; }
svg.picture .bit rect { fill: #e8eef8; stroke: #889; }
svg.picture .bit.framing rect { fill: #eeeeee; }
svg.picture .f0 { fill: #1f62b4; }
svg.picture .f1 { fill: #238b2e; }
svg.picture .f01 { fill: #8a3ab9; }
svg.picture .fx { fill: #d0342c; }
svg.picture .fn { fill: #666; }
.filter label { margin-right: 1em; }
)";

// Shows or hides the rows of the table by verdict; the page reads the same without it.
constexpr const char* kScript = R"(
document.querySelectorAll('.filter input').forEach(function (box) {
  box.addEventListener('change', function () {
    document.querySelectorAll('table.blocks tbody tr.' + box.value).forEach(function (row) {
      row.style.display = box.checked ? '' : 'none';
    });
  });
});
)";

// Formats through snprintf, so the precision and flags set on the output stream have no effect. A
// number longer than 47 characters is cut off rather than overrunning the buffer.
std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The name does three jobs: CSS class, value that the filter's checkboxes compare with, and text
// of the verdict cell. A renamed verdict needs the rules in kStyle and the checkbox values changed
// with it.
const char* verdictClass(const BlockRecord& record) {
    return JsonReport::verdictName(JsonReport::verdictOf(record));
}

std::string eventKindText(RipEventKind kind) {
    const char* name = ripEventName(kind);
    std::string text = name ? name : "event";
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// A range whose low end is above its high end is an empty one; fits rejects every length for it.
std::string rangeText(const BitLengths::Range& range) {
    return range.low > range.high ? "none" : std::to_string(range.low) + "-" + std::to_string(range.high);
}

// What the ripper took for a bit of each value, in words.
std::string bitLengthsText(const BitLengths& lengths) {
    std::string text;
    for (int value = 0; value < 2; ++value) {
        const BitLengths::Value& v = lengths.of[value];
        // With one or two pulses each pulse is a first or last one, so the edge range alone tells
        // everything. For example, 2 pulses with edge 18-23 and 20 expected give "2 pulses of 20.0
        // samples (18-23)"; with 4 pulses the inner range follows as "others".
        text += std::string(value ? "; " : "") + "a " + std::to_string(value) +
                " bit: " + std::to_string(v.pulses) + (v.pulses == 1 ? " pulse" : " pulses") + " of " +
                fixed(v.expected, 1) + " samples (" +
                (v.pulses > 2 ? "first and last " + rangeText(v.edge) + ", others " + rangeText(v.inner)
                              : rangeText(v.edge)) +
                ")";
    }
    return text;
}

bool fits(const BitLengths::Range& range, uint64_t length) {
    return length >= range.low && length <= range.high;
}

// The class of a pulse's length: the value whose lengths it fits, both, neither, or none known.
const char* pulseClass(const std::optional<BitLengths>& lengths, uint32_t length) {
    if (!lengths)
        return "fn";
    // The pulse's place within its bit is not looked at, so a length counts for a value when it
    // fits either range. If 0 bits take 10-14 in both ranges and 1 bits 20-28, a length of 12
    // gives f0, 24 gives f1 and 17 gives fx.
    const auto fitsValue = [&](int v) {
        return fits(lengths->of[v].edge, length) || fits(lengths->of[v].inner, length);
    };
    const bool zero = fitsValue(0);
    const bool one = fitsValue(1);
    if (zero && one)
        return "f01";
    if (zero)
        return "f0";
    if (one)
        return "f1";
    return "fx";
}

// The data bytes of a block on the tape and its KCS framing, for the bits a picture shows.
struct BlockData {
    // A view that owns nothing: it must not outlive the bytes it points at.
    std::span<const uint8_t> bytes;
    // Set for KCS blocks alone; without it bitsAroundEvent lays the bits out with a fixed number
    // of pulses each.
    std::optional<KcsFraming> framing;
};

// Returns empty data when there is no tape, the record was not placed as a block, or its index is
// outside the tape. Bits may still be drawn then: for a fixed pulse count they run up to the
// event's own bit, with unknown values unless the event supplies one.
BlockData blockData(const TZX_Class* tape, const BlockRecord& record) {
    BlockData data;
    if (!tape || record.placement != Placement::Block || !record.tapeIndex ||
        *record.tapeIndex >= tape->getNumBlocks())
        return data;
    const TZX_Blocks::Block* block = tape->getBlock(*record.tapeIndex);
    // A null block or one of another type fails all three casts and leaves the data empty.
    if (const auto* standard = dynamic_cast<const TZX_Blocks::Block10*>(block)) {
        data.bytes = standard->getDataBytes();
    } else if (const auto* turbo = dynamic_cast<const TZX_Blocks::Block11*>(block)) {
        data.bytes = turbo->getDataBytes();
    } else if (const auto* kcs = dynamic_cast<const TZX_Blocks::Block4B*>(block)) {
        data.bytes = kcs->getDataBytes();
        data.framing = KcsFraming::fromConfig(kcs->getBitConfig(), kcs->getByteFraming());
    }
    return data;
}

// The geometry of a picture: x of a sample, y of a sample value, and the lanes below the waveform.
struct Frame {
    uint64_t first = 0;
    double scale = 1.0; // pixels per sample
    static constexpr double left = 4.0;
    // The lanes from top to bottom: waveform 8 to 128, level 142 to 168, baseline of the length
    // texts at 186, and bit boxes 196 to 220, in a picture 226 high. Moving one lane means
    // checking its neighbours and the total height.
    static constexpr double waveTop = 8.0;
    static constexpr double waveHeight = 120.0;
    static constexpr double levelTop = 142.0;
    static constexpr double levelHeight = 26.0;
    static constexpr double lengthsY = 186.0;
    static constexpr double bitsTop = 196.0;
    static constexpr double height = 226.0;

    // Both numbers become doubles before the subtraction, so a sample before the first gives a
    // negative offset instead of wrapping round. With first 1000 and scale 2, sample 1010 lands at
    // 24 and sample 998 at 0.
    double x(uint64_t sample) const {
        return left + (static_cast<double>(sample) - static_cast<double>(first)) * scale;
    }
    // SVG's y grows downwards, so full scale 1 is drawn at 8, 0 at 68 and -1 at 128. Values beyond
    // full scale are clipped to keep the waveform out of the other lanes.
    static double y(float value) {
        const double clipped = std::clamp(static_cast<double>(value), -1.0, 1.0);
        return waveTop + waveHeight / 2 * (1.0 - clipped);
    }
    // High is drawn at 142, neither at 155 and low at 168; whole numbers, so printing them without
    // decimals loses nothing.
    static double levelY(int level) { return levelTop + levelHeight / 2 * (1.0 - level); }
};

} // namespace

// Makes text fit for both element content and quoted attributes, and makes the result well-formed
// UTF-8 whatever bytes come in. File names and arguments can hold any bytes, while the page
// declares itself UTF-8.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '\'':
            out += "&#39;";
            continue;
        default:
            break;
        }
        if (c < 0x80) {
            // Control characters other than newline and tab become a question mark, since HTML
            // does not allow most of them.
            out += static_cast<char>(c < 0x20 && c != '\n' && c != '\t' ? '?' : c);
            continue;
        }
        // A well-formed sequence of two to four bytes is kept; anything else becomes U+FFFD.
        size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        // Bytes F5 to FF also pass the E0 test above and were given length 3, but no UTF-8
        // sequence starts with them.
        if (c > 0xF4)
            length = 0;
        // The length is checked against the end of the text first, so the loop below cannot read
        // past a sequence that is cut short.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid) {
            // Correct continuation bytes are not enough. After E0 or F0 a low second byte would be
            // an overlong form, after ED a high one a surrogate, and after F4 a high one a code
            // point above U+10FFFF.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            valid = !(c == 0xE0 && second < 0xA0) && !(c == 0xED && second > 0x9F) &&
                    !(c == 0xF0 && second < 0x90) && !(c == 0xF4 && second > 0x8F);
        }
        if (valid) {
            out.append(text, i, length);
            // The loop's own increment steps over the last byte of the sequence.
            i += length - 1;
        } else {
            // One byte is replaced and the scan resumes at the next, so a three-byte character cut
            // to E2 82 at the end gives two replacement characters.
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

void HtmlPage::writeHead(std::ostream& out) const {
    const std::string& file = report.getRecording().fileName;
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<title>casRIP: " << htmlEscaped(file.empty() ? "no recording" : file) << "</title>\n"
        << "<style>" << kStyle << "</style>\n</head>\n";
}

void HtmlPage::writeSummary(std::ostream& out) const {
    const JsonReport::Recording& recording = report.getRecording();
    out << "<h1>" << htmlEscaped(recording.fileName.empty() ? "no recording" : recording.fileName)
        << "</h1>\n";
    // Without a header that was read, the format fields say nothing about a recording, so the line
    // is left out.
    if (recording.headerRead) {
        out << "<p class=\"facts\">" << recording.sampleRate << " Hz, " << recording.bitsPerSample
            << " bits, " << recording.channels << (recording.channels == 1 ? " channel, " : " channels, ")
            << recording.samples << " samples";
        // A sample rate of 0 would make the duration a division by zero.
        if (recording.sampleRate)
            out << " (" << fixed(static_cast<double>(recording.samples) / recording.sampleRate, 3) << " s)";
        out << "; front end " << htmlEscaped(report.getFrontEnd()) << "</p>\n";
    }
    std::string arguments;
    for (const std::string& argument : report.getArguments())
        arguments += (arguments.empty() ? "" : " ") + argument;
    out << "<p class=\"facts\">casRIP " << htmlEscaped(arguments) << "</p>\n";
    if (!report.getError().empty())
        out << "<p class=\"error\">" << htmlEscaped(report.getError()) << "</p>\n";
    // The totals cover all blocks of the report, including those that the table leaves out.
    const JsonReport::Totals t = JsonReport::Totals::of(report.getBlocks());
    out << "<p>" << t.blocks << (t.blocks == 1 ? " block: " : " blocks: ") << t.whole << " whole, " << t.check
        << " to check, " << t.failed << " failed. Checksums " << t.checksumOk << " right, " << t.checksumBad
        << " wrong; " << t.badBits << " bad bits, " << t.guessedBits << " settled by prediction, "
        << t.abandonedBlocks << " blocks abandoned, " << t.skippedQuestions << " questions not asked, "
        << t.otherWarnings << " other warnings.</p>\n";
}

// Decides which blocks get a table row: the first kFirstRows whatever their verdict, and after
// them just those that are not whole, until kRowsToLookAt such rows are listed. Rows among the
// first count towards that limit too. With limits of 2 and 1, the verdicts whole, failed, check
// list the first two blocks and leave out the third.
std::vector<bool> HtmlPage::listedBlocks() const {
    const std::vector<BlockRecord>& blocks = report.getBlocks();
    std::vector<bool> listed(blocks.size());
    size_t toLookAt = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const bool whole = JsonReport::verdictOf(blocks[b]) == JsonReport::Verdict::Whole;
        listed[b] = b < kFirstRows || (!whole && toLookAt < kRowsToLookAt);
        toLookAt += listed[b] && !whole ? 1 : 0;
    }
    return listed;
}

void HtmlPage::writeTimeline(std::ostream& out, const std::vector<bool>& listed) const {
    const std::vector<BlockRecord>& blocks = report.getBlocks();
    const JsonReport::Recording& recording = report.getRecording();
    // The axis reaches to the end of the recording or of the last record, whichever is later, so a
    // record that ends past the sample count still fits.
    uint64_t span = recording.samples;
    for (const BlockRecord& record : blocks)
        span = std::max(span, record.lastSample + 1);
    // Keeps the divisions by span below defined for an empty recording without blocks.
    if (span == 0)
        span = 1;
    const uint32_t rate = recording.sampleRate;
    const auto seconds = [rate](uint64_t sample) {
        return rate ? ", " + fixed(static_cast<double>(sample) / rate, 6) + " s" : std::string();
    };
    // Maps a sample to the 1000 units of the viewBox: with a span of 200000, sample 50000 lies at
    // 250.
    const auto xOf = [span](uint64_t sample) {
        return 1000.0 * static_cast<double>(sample) / static_cast<double>(span);
    };
    out << "<h2>Tape</h2>\n<svg class=\"timeline\" viewBox=\"0 0 1000 40\" preserveAspectRatio=\"none\" "
           "role=\"img\" aria-label=\"the blocks along the recording\">\n";
    if (blocks.size() <= kTimelineEntries) {
        for (size_t b = 0; b < blocks.size(); ++b) {
            const BlockRecord& r = blocks[b];
            // lastSample belongs to the block, hence the 1 added. The minimum width keeps a very
            // short block visible on a long tape.
            const double width = std::max(0.15, xOf(r.lastSample + 1) - xOf(r.firstSample));
            // A block without a table row gets an anchor without a target, so no link leads
            // nowhere and the closing tag fits both cases. Bars with and without an id share the
            // same bottom edge at 36.
            out << (listed[b] ? "<a href=\"#block-" + std::to_string(b) + "\">" : std::string("<a>"))
                << "<rect class=\"block " << verdictClass(r) << "\" x=\"" << fixed(xOf(r.firstSample), 3)
                << "\" y=\"" << (r.id ? 4 : 24) << "\" width=\"" << fixed(width, 3) << "\" height=\""
                << (r.id ? 32 : 12) << "\"><title>" << b << ": " << htmlEscaped(LabelTrack::blockText(r))
                << seconds(r.firstSample) << "</title></rect></a>\n";
        }
    } else {
        // Too many blocks for an entry each: stretches of the recording, each coloured by the worst
        // verdict of the blocks that start in it.
        struct Bin {
            size_t first = 0;
            size_t count = 0;
            JsonReport::Verdict worst = JsonReport::Verdict::Whole;
        };
        std::vector<Bin> bins(kTimelineEntries);
        for (size_t b = 0; b < blocks.size(); ++b) {
            // Multiplying before dividing keeps the whole-number result exact up to its final
            // rounding down. With 1000 entries and a span of 200000, a block starting at 50000
            // falls into bin 250. The upper limit keeps a start at or past the span inside the
            // vector.
            Bin& bin = bins[std::min<uint64_t>(kTimelineEntries - 1,
                                               blocks[b].firstSample * kTimelineEntries / span)];
            // The count is tested before it goes up, so first is set by the earliest block in list
            // order that falls into the bin.
            if (bin.count++ == 0)
                bin.first = b;
            // This relies on the verdicts being declared from best to worst, with Whole the
            // lowest, as the bin starts from it.
            bin.worst = std::max(bin.worst, JsonReport::verdictOf(blocks[b]));
        }
        const double width = 1000.0 / kTimelineEntries;
        for (size_t i = 0; i < bins.size(); ++i) {
            if (bins[i].count == 0)
                continue;
            // The time shown is where the stretch begins, not where its first block does.
            const uint64_t from = span * i / kTimelineEntries;
            out << "<rect class=\"bin " << JsonReport::verdictName(bins[i].worst) << "\" x=\""
                << fixed(width * static_cast<double>(i), 3) << "\" y=\"4\" width=\"" << fixed(width, 3)
                << "\" height=\"32\"><title>" << bins[i].count << " blocks from block " << bins[i].first
                << seconds(from) << "</title></rect>\n";
        }
    }
    out << "</svg>\n<p class=\"legend\"><span class=\"whole\">whole</span><span class=\"check\">check</span>"
           "<span class=\"failed\">failed</span> Low bars: attempts that made no block.";
    if (blocks.size() > kTimelineEntries)
        out << " " << blocks.size() << " blocks in " << kTimelineEntries
            << " stretches of the recording, each coloured by the worst verdict in it.";
    out << "</p>\n";
}

void HtmlPage::writeBlockTable(std::ostream& out, const std::vector<bool>& listed) const {
    const std::vector<BlockRecord>& blocks = report.getBlocks();
    const uint32_t rate = report.getRecording().sampleRate;
    const auto seconds = [rate](uint64_t sample) {
        return rate ? fixed(static_cast<double>(sample) / rate, 6) : std::string("-");
    };
    out << "<h2>Blocks</h2>\n<p class=\"filter\">Show: <label><input type=\"checkbox\" value=\"whole\" "
           "checked> "
           "whole</label><label><input type=\"checkbox\" value=\"check\" checked> check</label><label><input "
           "type=\"checkbox\" value=\"failed\" checked> failed</label></p>\n"
        << "<table class=\"blocks\">\n<thead><tr><th>#</th><th>kind</th><th>placement</th><th>tape block</th>"
           "<th>first s</th><th>last s</th><th>samples</th><th>bytes</th><th>checksum</th><th>verdict</th>"
           "<th>events</th></tr></thead>\n<tbody>\n";
    size_t left = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const BlockRecord& r = blocks[b];
        // The vector must come from the same block list, as it is read by block index. Blocks left
        // out are counted for the note under the table.
        if (!listed[b]) {
            ++left;
            continue;
        }
        // The row's id is the target of the links in the timeline and the captions, and its class
        // is what the filter script selects rows by.
        out << "<tr id=\"block-" << b << "\" class=\"" << verdictClass(r) << "\"><td>" << b
            << "</td><td class=\"text\">" << (r.id ? "#" + JsonReport::kindOf(r) : "none")
            << "</td><td class=\"text\">";
        switch (r.placement) {
        case Placement::Block:
            out << "block";
            break;
        case Placement::Pause:
            out << "pause";
            break;
        case Placement::Skipped:
            out << "skipped";
            break;
        case Placement::Declined:
            out << "declined";
            break;
        }
        out << "</td><td>" << (r.tapeIndex ? std::to_string(*r.tapeIndex) : "-") << "</td><td>"
            << seconds(r.firstSample) << "</td><td>" << seconds(r.lastSample) << "</td><td>" << r.firstSample
            << "-" << r.lastSample << "</td><td>" << r.byteCount << "</td><td>";
        if (r.id && r.checksum) {
            char checksum[8];
            std::snprintf(checksum, sizeof checksum, "%02X", static_cast<unsigned>(*r.checksum));
            out << checksum << (r.checksumOk.value_or(false) ? " right" : " wrong");
        }
        out << "</td><td class=\"text\">" << verdictClass(r) << (r.abandoned ? ", abandoned" : "")
            << "</td><td class=\"text\">";
        // Links are made just for events that have a picture, as others have no figure to lead to,
        // and at most six per row. The rest are counted: 9 events of which 8 have pictures give
        // six links "and 3 more", while 9 without any picture give "9 events".
        size_t linked = 0;
        for (size_t e = 0; e < r.events.size(); ++e) {
            if (!pictures.find(b, e) || linked == 6)
                continue;
            out << (linked++ ? " " : "") << "<a href=\"#event-" << b << "-" << e << "\">"
                << htmlEscaped(eventKindText(r.events[e].kind)) << "</a>";
        }
        if (r.events.size() > linked)
            out << (linked ? " " : "") << (linked ? "and " : "") << r.events.size() - linked
                << (linked ? " more" : (r.events.size() == 1 ? " event" : " events"));
        out << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
    if (left)
        out << "<p>" << left << " more blocks, all whole or beyond the first " << kRowsToLookAt
            << " to look at, are not listed here; the report (-report) has every one.</p>\n";
}

// Draws one event as a figure. SVG paints in document order, so the steps below run from back to
// front: highlight and bit boxes, pulse edges, lengths, level line, samples, and the event's
// marker on top. The picture's indices must refer to this report's block list.
void HtmlPage::writePicture(std::ostream& out, const EventPictures::Picture& picture) const {
    const BlockRecord& record = report.getBlocks()[picture.block];
    const RipEvent& event = record.events[picture.event];
    const uint32_t rate = report.getRecording().sampleRate;
    const uint64_t count = picture.samples.size();
    Frame frame;
    frame.first = picture.firstSample;
    // Aims at a drawing 1400 pixels wide, within limits: 700 samples get 2 pixels each, 100
    // samples stop at 6 and make 608 pixels with the margins, and 3001 samples stop at 0.5 and
    // scroll sideways.
    frame.scale = std::clamp(1400.0 / static_cast<double>(std::max<uint64_t>(count, 1)), 0.5, 6.0);
    const double width = Frame::left * 2 + static_cast<double>(count) * frame.scale;

    // This id must keep the form that the links in the block table use.
    out << "<figure class=\"event\" id=\"event-" << picture.block << "-" << picture.event
        << "\">\n<figcaption><b>" << htmlEscaped(LabelTrack::eventText(event)) << "</b> in <a href=\"#block-"
        << picture.block << "\">block " << picture.block << "</a> ("
        << (record.id ? "#" + JsonReport::kindOf(record) : "no block") << "), pulse " << event.pulse
        << ", sample " << event.sample;
    if (rate)
        out << ", " << fixed(static_cast<double>(event.sample) / rate, 6) << " s";
    out << ". ";
    if (record.bitLengths)
        out << "Lengths in samples taken for " << bitLengthsText(*record.bitLengths) << ".";
    out << "</figcaption>\n<div class=\"scroll\"><svg class=\"picture\" width=\"" << fixed(width, 0)
        << "\" height=\"" << Frame::height << "\" viewBox=\"0 0 " << fixed(width, 0) << " " << Frame::height
        << "\">\n";

    // The bits read, behind everything else; the event's bit highlighted.
    const BlockData data = blockData(tape, record);
    const std::vector<EventBit> bits = bitsAroundEvent(record, event, data.bytes, data.framing);
    const uint64_t pulsesDrawn = picture.pulseStarts.size();
    // Both lookups turn a pulse index of the whole recording into a place in the picture. The
    // lower bound is tested first because the unsigned subtraction would wrap round for an earlier
    // pulse.
    const auto pulseStart = [&](uint64_t k) -> std::optional<uint64_t> {
        if (k < picture.firstPulse || k - picture.firstPulse >= pulsesDrawn)
            return std::nullopt;
        return picture.pulseStarts[k - picture.firstPulse];
    };
    const auto pulseEnd = [&](uint64_t k) -> std::optional<uint64_t> {
        if (k < picture.firstPulse || k - picture.firstPulse >= pulsesDrawn)
            return std::nullopt;
        return picture.pulseStarts[k - picture.firstPulse] + picture.pulseLengths[k - picture.firstPulse];
    };
    for (const EventBit& bit : bits) {
        const auto from = pulseStart(bit.firstPulse);
        const auto to = pulseEnd(bit.firstPulse + bit.pulses - 1);
        // A bit is drawn when its first and last pulse are both in the picture; one cut by the
        // edge is dropped, not drawn in part.
        if (!from || !to)
            continue;
        const double x0 = frame.x(*from), x1 = frame.x(*to);
        // The highlight is written before the box, so the bit's value stays readable on top of it.
        if (bit.atEvent)
            out << "<rect class=\"at\" x=\"" << fixed(x0, 1) << "\" y=\"0\" width=\"" << fixed(x1 - x0, 1)
                << "\" height=\"" << Frame::height << "\"/>\n";
        const bool framing = bit.role != EventBit::Role::Data;
        const char* role = bit.role == EventBit::Role::Leading    ? "start bit "
                           : bit.role == EventBit::Role::Trailing ? "stop bit "
                                                                  : "data bit ";
        const std::string value = bit.value < 0 ? std::string("?") : std::to_string(bit.value);
        // Each box is drawn half a pixel in on both sides, which leaves a gap of one pixel between
        // neighbours; the minimum keeps a very narrow bit from getting a negative width.
        out << "<g class=\"bit" << (framing ? " framing" : "") << "\"><rect x=\"" << fixed(x0 + 0.5, 1)
            << "\" y=\"" << Frame::bitsTop << "\" width=\"" << fixed(std::max(0.5, x1 - x0 - 1), 1)
            << "\" height=\"24\"/><text x=\"" << fixed((x0 + x1) / 2, 1) << "\" y=\"" << Frame::bitsTop + 16
            << "\">" << value << "</text><title>" << role << (bit.value < 0 ? "not kept" : value)
            << "</title></g>\n";
    }

    // The pulse boundaries and lengths.
    out << "<path class=\"edges\" d=\"";
    // The first pulse may begin before the stretch; its boundary then lies outside the picture and
    // is skipped.
    for (uint64_t i = 0; i < pulsesDrawn; ++i)
        if (picture.pulseStarts[i] >= picture.firstSample)
            out << "M" << fixed(frame.x(picture.pulseStarts[i]), 1) << " " << Frame::waveTop << "V"
                << Frame::lengthsY + 4;
    out << "\"/>\n";
    // Places each length in the middle of the part of the pulse that is visible, though the number
    // and its colour come from the whole length.
    for (uint64_t i = 0; i < pulsesDrawn; ++i) {
        const uint64_t start = std::max(picture.pulseStarts[i], picture.firstSample);
        const uint64_t end =
            std::min(picture.pulseStarts[i] + picture.pulseLengths[i], picture.firstSample + count);
        const std::string lengthText = std::to_string(picture.pulseLengths[i]);
        // The first test guards the unsigned subtraction after it. A text needs about 6.5 pixels
        // per digit: at scale 2 a length of three digits fits into 10 visible samples (20 pixels)
        // but not into 9.
        if (end <= start ||
            static_cast<double>(end - start) * frame.scale < 6.5 * static_cast<double>(lengthText.size()))
            continue;
        out << "<text x=\"" << fixed((frame.x(start) + frame.x(end)) / 2, 1) << "\" y=\"" << Frame::lengthsY
            << "\" class=\"" << pulseClass(record.bitLengths, picture.pulseLengths[i]) << "\">" << lengthText
            << "</text>\n";
    }

    // The samples and the level decision, drawn in samples across and scaled to the picture.
    out << "<g transform=\"translate(" << Frame::left << " 0) scale(" << fixed(frame.scale, 4)
        << " 1)\">\n<path class=\"zero\" d=\"M0 " << Frame::y(0) << "H" << count
        << "\"/>\n<path class=\"level\" d=\"";
    int level = 2; // none drawn yet
    for (uint64_t i = 0; i < count; ++i) {
        // A picture whose levels were not filled in counts as 0 throughout and gets a flat line in
        // the middle.
        const int now = i < picture.levels.size() ? picture.levels[i] : 0;
        if (now == level)
            continue;
        // Writes a point only where the level changes, which keeps the path short. Levels 0, 0, 1
        // give "M0 155", then "H2V142", and the H after the loop carries the line on to 3.
        out << (level == 2 ? "M" + std::to_string(i) + " " : "H" + std::to_string(i) + "V")
            << fixed(Frame::levelY(now), 0);
        level = now;
    }
    // The samples as a path of steps of one sample across and whole pixels up or down, the shortest
    // way to write them.
    out << "H" << count << "\"/>\n<path class=\"samples\" d=\"";
    long previous = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // Each height is rounded by itself before the difference is taken, so rounding errors do
        // not add up along the path. Heights 68, 65 and 67 come out as "M0 68l 1 -3 1 2".
        const long y = std::lround(Frame::y(picture.samples[i]));
        out << (i == 0 ? "M0 " + std::to_string(y) + "l" : " 1 " + std::to_string(y - previous));
        previous = y;
    }
    // Leaves the scaled group, as the marker and its label are placed in pixels.
    out << "\"/>\n</g>\n";
    // The event's sample.
    const std::string eventX = fixed(frame.x(event.sample), 1);
    out << "<path class=\"marker\" d=\"M" << eventX << " 0V" << Frame::height
        << "\"/>\n<text class=\"label\" x=\"" << Frame::left + 2 << "\" y=\"" << Frame::levelTop - 3
        << "\">level</text>\n</svg></div>\n</figure>\n";
}

void HtmlPage::writeEvents(std::ostream& out) const {
    out << "<h2>Events</h2>\n";
    const auto& counts = pictures.getCounts();
    // The constructor of EventPictures counts events without a picture as well, so an empty map
    // means that no record has any event.
    if (counts.empty()) {
        out << "<p>Nothing to look at: no ripper noted anything.</p>\n";
        return;
    }
    out << "<p>Each picture: the recording as the file holds it (blue), the front end's level decision "
           "(orange: "
           "high, neither, low), the pulse boundaries with each pulse's length in samples (blue when it fits "
           "a 0 "
           "bit, green a 1 bit, purple both, red neither), and the bits read with their values; the event's "
           "bit "
           "is yellow, its first sample the dashed red line. The first "
        << pictures.getPerKind() << " events of each kind have one.</p>\n";
    // The sections follow the order of the map's keys, and the pictures within each one keep their
    // tape order. Every section scans all pictures, which stays cheap because their number per
    // kind is limited.
    for (const auto& [kind, count] : counts) {
        out << "<section class=\"kind\">\n<h3>" << htmlEscaped(eventKindText(kind)) << ": " << count.total
            << (count.total == 1 ? " event" : " events");
        // For 45 events with 30 pictures the heading ends in "pictures of the first 30, 15 left
        // out".
        if (count.shown < count.total)
            out << ", pictures of the first " << count.shown << ", " << count.total - count.shown
                << " left out";
        out << "</h3>\n";
        for (const EventPictures::Picture& picture : pictures.getPictures())
            if (report.getBlocks()[picture.block].events[picture.event].kind == kind)
                writePicture(out, picture);
        out << "</section>\n";
    }
}

void HtmlPage::writeTo(std::ostream& out) const {
    writeHead(out);
    out << "<body>\n";
    writeSummary(out);
    const std::vector<bool> listed = listedBlocks();
    writeTimeline(out, listed);
    writeBlockTable(out, listed);
    writeEvents(out);
    // The script comes after the table because it looks up the checkboxes as soon as it runs.
    out << "<script>" << kScript << "</script>\n</body>\n</html>\n";
}

std::string HtmlPage::text() const {
    std::ostringstream out;
    writeTo(out);
    return out.str();
}

bool HtmlPage::write(const std::string& fileName) const {
    return writeFileReplacing(fileName, [this](std::ostream& out) {
        writeTo(out);
        // Hands the state of the stream back, so that a write that failed on the way is not taken
        // for a complete page.
        return static_cast<bool>(out);
    });
}
