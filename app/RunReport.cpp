/*
 * Builds the JsonReport of a run and writes it out as up to three files, with the global settings
 * supplying both its first contents and the file names. Label track and page are made from that
 * same report, so it must be filled in before writeRunReport is called. reportFailure takes a
 * shorter path: it starts a fresh report, adds only the error text and ignores the result of each
 * write.
 */
#include "app/RunReport.h"

#include "app/CommandLine.h"
#include "app/FrontEnds.h"
#include "app/Settings.h"
#include "console/Console.h"
#include "report/HtmlPage.h"
#include "report/LabelTrack.h"

JsonReport reportOfRun() {
    return JsonReport(settings.arguments, frontEndName(effectiveFrontEnd()), settings.wavFileName);
}

namespace {

// Whether a report file's name is that of the recording or of another output of the run: a failure
// report then stays unwritten, since it would replace that file (which the run refuses anyway).
bool replacesAnotherFile(const std::string& reportFile) {
    // Addresses are compared, not names, so the caller must pass the settings member itself: a
    // copy would match its own entry. When two report switches name the same file, each finds the
    // other and neither is written.
    for (const std::string* other :
         {&settings.wavFileName, &settings.tsxFileName, &settings.casFileName, &settings.tapFileName,
          &settings.reportFileName, &settings.labelsFileName, &settings.htmlFileName})
        if (!other->empty() && other != &reportFile && sameFile(reportFile, *other))
            return true;
    return false;
}

} // namespace

bool runReportsAsked() {
    return !settings.reportFileName.empty() || !settings.labelsFileName.empty() ||
           !settings.htmlFileName.empty();
}

bool writeRunReport(const JsonReport& report, const EventPictures* pictures, const TZX_Class* tape) {
    bool written = settings.reportFileName.empty() || report.write(settings.reportFileName);
    // The write stands to the left of &&, so an earlier failure does not skip it.
    if (!settings.labelsFileName.empty())
        written = LabelTrack(report).write(settings.labelsFileName) && written;
    if (!settings.htmlFileName.empty()) {
        const EventPictures none({}, PulseList{}, 0);
        written = HtmlPage(report, pictures ? *pictures : none, tape).write(settings.htmlFileName) && written;
    }
    return written;
}

std::string printRunError(const std::string& message, const std::string& readerMessage) {
    Console::printErrorLine(message);
    const std::string line = readerMessage + message;
    // Only spaces at the ends are cut: " No MSX" has first 1 and last 6, so 6 characters are kept.
    // A line of nothing but spaces gives an empty text.
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

void reportFailure(const std::string& text) {
    JsonReport report = reportOfRun();
    report.setError(text);
    if (!settings.reportFileName.empty() && !replacesAnotherFile(settings.reportFileName))
        report.write(settings.reportFileName);
    if (!settings.labelsFileName.empty() && !replacesAnotherFile(settings.labelsFileName))
        LabelTrack(report).write(settings.labelsFileName);
    if (!settings.htmlFileName.empty() && !replacesAnotherFile(settings.htmlFileName)) {
        const EventPictures none({}, PulseList{}, 0);
        HtmlPage(report, none, nullptr).write(settings.htmlFileName);
    }
}
