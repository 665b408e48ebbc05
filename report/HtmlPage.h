#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "report/EventPictures.h"
#include "report/JsonReport.h"

class TZX_Class;

// The page of a rip: one self-contained HTML file (no script, style or picture from anywhere else) that
// shows the tape as a timeline of its blocks coloured by verdict, a table of the blocks, and for each
// event that has a picture the recording around it as inline SVG: the samples as the file holds them,
// the front end's level decision, the pulse boundaries with each pulse's length coloured by the bit
// value whose lengths it fits, and the bits read there with their values; the caption gives the pulse
// lengths the ripper took for each value. The tape written gives the bytes that the bits come from.
//
// On a tape of many blocks the page stays of a bounded size: the table lists the first kFirstRows blocks
// and up to kRowsToLookAt more that are not whole, the timeline has an entry per block up to
// kTimelineEntries blocks and stretches of the recording beyond, and the pictures are those of
// EventPictures (the first of each kind).
class HtmlPage {
public:
    static constexpr size_t kFirstRows = 1000;
    static constexpr size_t kRowsToLookAt = 4000;
    static constexpr size_t kTimelineEntries = 4000;

    HtmlPage(const JsonReport& report, const EventPictures& pictures, const TZX_Class* tape)
        : report(report), pictures(pictures), tape(tape) {}

    void writeTo(std::ostream& out) const;
    std::string text() const;
    // Writes the page through a temporary file; false when it cannot be written.
    bool write(const std::string& fileName) const;

private:
    void writeHead(std::ostream& out) const;
    void writeSummary(std::ostream& out) const;
    // Which blocks the table lists.
    std::vector<bool> listedBlocks() const;
    void writeTimeline(std::ostream& out, const std::vector<bool>& listed) const;
    void writeBlockTable(std::ostream& out, const std::vector<bool>& listed) const;
    void writeEvents(std::ostream& out) const;
    void writePicture(std::ostream& out, const EventPictures::Picture& picture) const;

    const JsonReport& report;
    const EventPictures& pictures;
    const TZX_Class* tape;
};

// Text made safe for HTML: the five special characters as entities, a byte that starts no valid UTF-8
// sequence as U+FFFD.
std::string htmlEscaped(const std::string& text);
