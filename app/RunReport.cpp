#include "app/RunReport.h"

#include "app/CommandLine.h"
#include "app/FrontEnds.h"
#include "app/Settings.h"
#include "console/Console.h"

JsonReport reportOfRun() {
    return JsonReport(settings.arguments, frontEndName(effectiveFrontEnd()), settings.wavFileName);
}

namespace {

// Whether the report's name is that of the recording or of another output of the run: a failure
// report then stays unwritten, since it would replace that file (which the run refuses anyway).
bool reportReplacesAnotherFile() {
    for (const std::string* other :
         {&settings.wavFileName, &settings.tsxFileName, &settings.casFileName, &settings.tapFileName})
        if (!other->empty() && sameFile(settings.reportFileName, *other))
            return true;
    return false;
}

} // namespace

bool writeRunReport(const JsonReport& report) {
    return settings.reportFileName.empty() || report.write(settings.reportFileName);
}

std::string printRunError(const std::string& message, const std::string& readerMessage) {
    Console::printErrorLine(message);
    const std::string line = readerMessage + message;
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

void reportFailure(const std::string& text) {
    if (settings.reportFileName.empty() || reportReplacesAnotherFile())
        return;
    JsonReport report = reportOfRun();
    report.setError(text);
    report.write(settings.reportFileName);
}
