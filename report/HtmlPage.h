#pragma once

#include <ostream>
#include <string>

#include "report/EventPictures.h"
#include "report/JsonReport.h"

class TZX_Class;

// The page of a rip: one self-contained HTML file (no script, style or picture from anywhere else) that
// shows the tape as a timeline of its blocks coloured by verdict, a table of the blocks, and for each
// event that has a picture the recording around it as inline SVG: the samples as the file holds them,
// the front end's level decision, the pulse boundaries with each pulse's length coloured by the bit
// value whose lengths it fits, and the bits read there with their values; the caption gives the pulse
// lengths the ripper took for each value. The tape written gives the bytes that the bits come from.
class HtmlPage {
public:
    HtmlPage(const JsonReport& report, const EventPictures& pictures, const TZX_Class* tape)
        : report(report), pictures(pictures), tape(tape) {}

    void writeTo(std::ostream& out) const;
    std::string text() const;
    // Writes the page through a temporary file; false when it cannot be written.
    bool write(const std::string& fileName) const;

private:
    void writeHead(std::ostream& out) const;
    void writeSummary(std::ostream& out) const;
    void writeTimeline(std::ostream& out) const;
    void writeBlockTable(std::ostream& out) const;
    void writeEvents(std::ostream& out) const;
    void writePicture(std::ostream& out, const EventPictures::Picture& picture) const;

    const JsonReport& report;
    const EventPictures& pictures;
    const TZX_Class* tape;
};

// Text made safe for HTML: the five special characters as entities, a byte that starts no valid UTF-8
// sequence as U+FFFD.
std::string htmlEscaped(const std::string& text);
