/*
 * Renders the reports of a batch in three forms: a text table, a JSON document and an HTML page.
 * Each form walks the reports in the order given and tallies verdicts as it goes, so the totals
 * come out of the same pass as the rows. The table and the page take their columns from the same
 * two sources, the block kinds found across the batch and a fixed list of counts, while the JSON
 * gives each recording its own map of blocks. Counts stand for something only when the tape was
 * read; otherwise the table and page show a dash and the JSON null. Text from outside passes
 * through the escaping that its output needs.
 */
#include "batch/Summary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "report/HtmlPage.h"

namespace {

// The kinds of block on any of the tapes, in the order of their IDs, without the information blocks
// that casRIP writes on every tape.
std::vector<uint8_t> kindsRipped(const std::vector<FileReport>& reports) {
    // The set drops duplicates and sorts: tapes holding 4B and 10, and 10 alone, give the columns
    // 10, 4B.
    std::set<uint8_t> kinds;
    for (const FileReport& report : reports)
        for (const auto& entry : report.blocksById)
            if (!isInformationBlock(entry.first))
                kinds.insert(entry.first);
    return {kinds.begin(), kinds.end()};
}

std::string hexId(uint8_t id) {
    // Two digits and the terminator always fit, since an 8-bit value prints as FF at most.
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(id));
    return text;
}

// In the text table the title's length is also the width of the column. The getter is a plain
// function pointer, so its lambda can't capture anything.
struct Column {
    const char* title;
    unsigned (*value)(const FileReport&);
};

// Headers and cells of both the table and the page loop over this array, so an entry added here
// shows up in both, in this order. The JSON names its counts separately and needs its own line.
const Column kCountColumns[] = {
    {"CKSUM-OK", [](const FileReport& r) { return r.totals.checksumOk; }},
    {"CKSUM-BAD", [](const FileReport& r) { return r.totals.checksumBad; }},
    {"BAD-BITS", [](const FileReport& r) { return r.totals.badBits; }},
    {"GUESSED", [](const FileReport& r) { return r.totals.guessedBits; }},
    {"ABANDONED", [](const FileReport& r) { return r.totals.abandonedBlocks; }},
    {"QUESTIONS", [](const FileReport& r) { return r.totals.skippedQuestions; }},
    {"WARNINGS", [](const FileReport& r) { return r.totals.otherWarnings; }},
};

std::string padRight(std::string text, size_t width) {
    // The maximum matters because resize would cut off a text longer than the width.
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

std::string padLeft(const std::string& text, size_t width) {
    // Compared before subtracting because the sizes are unsigned: a text of 5 in a width of 3
    // would wrap to a huge count instead of giving no padding.
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0.
size_t utf8SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0, a second byte below 90 would encode a character that fits in three bytes.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    }
    // The length test has to come before the second byte is looked at, so that a sequence cut off
    // by the end of the text is refused without reading past it.
    if (length == 0 || at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    // Only the second byte has special bounds; the later ones just need the continuation pattern,
    // top bits 10.
    for (size_t k = 2; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
    return length;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const size_t length = utf8SequenceLength(text, i)) {
            out.append(text, i, length);
            // The loop's own increment adds the last step: for the two bytes C3 A9, i moves by one
            // here and by one there. An invalid byte advances by one only, so the byte after it is
            // examined afresh.
            i += length - 1;
        } else {
            // A file name need not be UTF-8; a byte that starts no valid sequence becomes U+FFFD.
            out += "\\ufffd";
        }
    }
    return out + "\"";
}

// A name or note as the table shows it: control characters escaped (\n, \t, \r, \xHH), so that
// each row stays one line and the columns stay in place.
std::string shown(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, bytes from 80 up are negative and would fail the comparison below;
        // as unsigned they pass, which keeps UTF-8 names readable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            out += escape;
        }
    }
    return out;
}

// Null keeps a tape that was not read apart from one whose count really is zero.
std::string jsonCount(const FileReport& report, unsigned value) {
    return report.tapeRead ? std::to_string(value) : "null";
}

} // namespace

void printSummaryTable(const std::vector<FileReport>& reports, std::ostream& out) {
    // Starts at the length of the FILE heading. The names are measured in their escaped form
    // because that is what gets printed: a tab takes two characters.
    size_t fileWidth = 4;
    for (const FileReport& report : reports)
        fileWidth = std::max(fileWidth, shown(report.job.wav).size());

    const std::vector<uint8_t> kinds = kindsRipped(reports);
    std::string header = padRight("FILE", fileWidth);
    // The # and two hex digits make three characters, the width given to the block cells below.
    for (uint8_t id : kinds)
        header += "  #" + hexId(id);
    for (const Column& column : kCountColumns)
        header += std::string("  ") + column.title;
    out << header << "  VERDICT\n";

    // Indexed by the value of Verdict, so the slots are clean, check and failed in the order of
    // the enum. Reordering or extending the enum means changing this array and the totals in all
    // three outputs.
    unsigned verdicts[3] = {};
    for (const FileReport& report : reports) {
        ++verdicts[static_cast<int>(report.verdict)];
        const auto cell = [&report](unsigned value, size_t width) {
            // The two leading spaces separate the columns. A count wider than its column is
            // printed whole and shifts the rest of its row.
            return "  " + padLeft(report.tapeRead ? std::to_string(value) : "-", width);
        };
        std::string row = padRight(shown(report.job.wav), fileWidth);
        for (uint8_t id : kinds)
            row += cell(report.blocks(id), 3);
        for (const Column& column : kCountColumns)
            row += cell(column.value(report), std::char_traits<char>::length(column.title));
        row += "  " + std::string(verdictName(report.verdict));
        if (!report.note.empty())
            row += ": " + shown(report.note);
        out << row << "\n";
    }
    out << "\n"
        << reports.size() << (reports.size() == 1 ? " recording: " : " recordings: ") << verdicts[0]
        << " clean, " << verdicts[1] << " check, " << verdicts[2] << " failed\n";
}

std::string summaryJson(const std::vector<FileReport>& reports) {
    unsigned verdicts[3] = {};
    std::string json = "{\n  \"files\": [";
    for (size_t n = 0; n < reports.size(); ++n) {
        const FileReport& r = reports[n];
        ++verdicts[static_cast<int>(r.verdict)];
        // The comma goes before every entry but the first, so none is left trailing after the
        // last.
        json += n ? ",\n    {\n" : "\n    {\n";
        json += "      \"wav\": " + jsonString(r.job.wav) + ",\n";
        json += "      \"tsx\": " + (r.job.tsx.empty() ? "null" : jsonString(r.job.tsx)) + ",\n";
        // The log is named only when the rip started, a path was set and no problem writing it was
        // noted; in other cases the field is null.
        const bool logWritten = r.outcome.started && !r.job.log.empty() && r.outcome.logProblem.empty();
        json += "      \"log\": " + (logWritten ? jsonString(r.job.log) : "null") + ",\n";
        json += "      \"verdict\": " + jsonString(verdictName(r.verdict)) + ",\n";
        json += "      \"note\": " + jsonString(r.note) + ",\n";
        // Zero is a real exit code, so the exited flag decides here, whereas for the signal below
        // zero itself means there was none.
        json += "      \"exit_code\": " + (r.outcome.exited ? std::to_string(r.outcome.exitCode) : "null") +
                ",\n";
        json += "      \"signal\": " + (r.outcome.signal ? std::to_string(r.outcome.signal) : "null") + ",\n";
        json += "      \"blocks\": ";
        // A tape that was read but has no blocks gives an empty object, not null. Unlike the
        // table's columns, this map keeps the information blocks.
        if (r.tapeRead) {
            json += "{";
            bool first = true;
            for (const auto& [id, count] : r.blocksById) {
                json += (first ? "" : ", ") + jsonString(hexId(id)) + ": " + std::to_string(count);
                first = false;
            }
            json += "},\n";
        } else {
            json += "null,\n";
        }
        const JsonReport::Totals& f = r.totals;
        json += "      \"checksum_ok\": " + jsonCount(r, f.checksumOk) + ",\n";
        json += "      \"checksum_bad\": " + jsonCount(r, f.checksumBad) + ",\n";
        json += "      \"bad_bits\": " + jsonCount(r, f.badBits) + ",\n";
        json += "      \"guessed_bits\": " + jsonCount(r, f.guessedBits) + ",\n";
        json += "      \"abandoned_blocks\": " + jsonCount(r, f.abandonedBlocks) + ",\n";
        json += "      \"skipped_questions\": " + jsonCount(r, f.skippedQuestions) + ",\n";
        json += "      \"other_warnings\": " + jsonCount(r, f.otherWarnings) + "\n";
        json += "    }";
    }
    // An empty batch closes the bracket at once, giving "files": [].
    json += reports.empty() ? "],\n" : "\n  ],\n";
    json += "  \"clean\": " + std::to_string(verdicts[0]) + ",\n";
    json += "  \"check\": " + std::to_string(verdicts[1]) + ",\n";
    json += "  \"failed\": " + std::to_string(verdicts[2]) + "\n}\n";
    return json;
}

std::string summaryPage(const std::vector<FileReport>& reports, const std::string& indexDir) {
    namespace fs = std::filesystem;
    // Passing an error code selects the overloads that report failure without throwing. When the
    // existence check fails, it returns false and the name simply stays without a link.
    std::error_code error;
    const fs::path index = fs::absolute(indexDir, error);
    const std::vector<uint8_t> kinds = kindsRipped(reports);
    unsigned verdicts[3] = {};
    // The rows are collected apart from the page because the heading above them needs the verdict
    // totals, known only after this loop.
    std::string rows;
    for (const FileReport& report : reports) {
        ++verdicts[static_cast<int>(report.verdict)];
        const char* verdict = verdictName(report.verdict);
        std::string file = htmlEscaped(report.job.wav);
        if (!report.job.page.empty() && fs::exists(report.job.page, error)) {
            // Both paths are made absolute first, as a relative path can't be expressed against an
            // absolute one. With the index in /out, /out/a/x.html becomes a/x.html, so the links
            // still hold when the whole folder is moved.
            const fs::path page = fs::absolute(report.job.page, error).lexically_relative(index);
            // The name was escaped already, so only the link target is escaped here. The generic
            // form uses forward slashes on every platform, as a link needs.
            file = "<a href=\"" + htmlEscaped(page.generic_string()) + "\">" + file + "</a>";
        }
        // The verdict's name doubles as the class of the row, which the tr rules in the style
        // sheet below use to pick its colour.
        rows += "<tr class=\"" + std::string(verdict) + "\"><td class=\"text\">" + file + "</td>";
        const auto cell = [&report](unsigned value) {
            return "<td>" + (report.tapeRead ? std::to_string(value) : std::string("-")) + "</td>";
        };
        for (uint8_t id : kinds)
            rows += cell(report.blocks(id));
        for (const Column& column : kCountColumns)
            rows += cell(column.value(report));
        rows += "<td class=\"text\">" + std::string(verdict) +
                (report.note.empty() ? "" : ": " + htmlEscaped(report.note)) + "</td></tr>\n";
    }
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>casrip-batch: " +
        std::to_string(reports.size()) +
        " recordings</title>\n<style>\n"
        "body { font: 14px/1.4 sans-serif; margin: 1.5em; color: #222; }\n"
        "table { border-collapse: collapse; font-size: 13px; }\n"
        "th, td { border: 1px solid #ccc; padding: 1px 6px; text-align: right; }\n"
        "td.text, th.text { text-align: left; }\n"
        "tr.clean td { background: #dff0e0; }\ntr.check td { background: #fbecd0; }\n"
        "tr.failed td { background: #f8d8d6; }\n</style>\n</head>\n<body>\n<h1>" +
        std::to_string(reports.size()) + (reports.size() == 1 ? " recording: " : " recordings: ") +
        std::to_string(verdicts[0]) + " clean, " + std::to_string(verdicts[1]) + " check, " +
        std::to_string(verdicts[2]) +
        " failed</h1>\n<table class=\"box\">\n<thead><tr><th class=\"text\">FILE</th>";
    // The headings must follow the order in which the row cells were added: file, block kinds,
    // counts, verdict.
    for (uint8_t id : kinds)
        page += "<th>#" + hexId(id) + "</th>";
    for (const Column& column : kCountColumns)
        page += std::string("<th>") + column.title + "</th>";
    page += "<th class=\"text\">VERDICT</th></tr></thead>\n<tbody>\n" + rows +
            "</tbody>\n</table>\n</body>\n</html>\n";
    return page;
}
