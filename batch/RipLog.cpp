#include "batch/RipLog.h"

#include <cctype>
#include <sstream>
#include <string_view>

namespace {

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

std::string withoutColours(const std::string& line) {
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            // A control sequence ends with its first letter.
            size_t end = i + 2;
            while (end < line.size() && !std::isalpha(static_cast<unsigned char>(line[end])))
                ++end;
            i = end;
            continue;
        }
        plain += line[i];
    }
    return plain;
}

// "[12.3456s] " in front of a ripper message.
std::string_view withoutTimePrefix(std::string_view text) {
    if (!startsWith(text, "["))
        return text;
    const size_t end = text.find("s] ");
    if (end == std::string_view::npos || end < 2)
        return text;
    for (char c : text.substr(1, end - 1))
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.')
            return text;
    return text.substr(end + 3);
}

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

} // namespace

std::string plainMessage(const std::string& line) {
    return std::string(withoutTimePrefix(withoutColours(line)));
}

RipLogFindings readRipLog(const std::string& log) {
    RipLogFindings findings;
    std::istringstream lines(log);
    std::string line;
    // A standard speed pilot and syncs without a byte behind them print a checksum line too, but make
    // no block; that checksum says nothing.
    bool emptyBlock = false;
    while (std::getline(lines, line)) {
        const std::string message = plainMessage(line);
        const std::string_view text = message;
        if (startsWith(text, "Extracted data: ")) {
            emptyBlock = startsWith(text, "Extracted data: 0 bytes");
            continue;
        }
        if (startsWith(text, "SUCCESS: CHECKSUM OK")) {
            findings.checksumOk += emptyBlock ? 0 : 1;
        } else if (startsWith(text, "ERROR: CHECKSUM ERR")) {
            findings.checksumBad += emptyBlock ? 0 : 1;
        } else if (startsWith(text, "WARNING: Bad/Ambiguous pulse length in BIT")) {
            ++findings.badBits;
        } else if (startsWith(text, "SUCCESS: Predictive Bits Forward:") ||
                   startsWith(text, "SUCCESS: cycle sum closest to BIT") ||
                   startsWith(text, "SUCCESS: last bit in this block and seems a")) {
            ++findings.guessedBits;
        } else if (text == "Ending block read...") {
            // Only a bit that neither prediction nor the user settled ends a block with these words.
            ++findings.abandonedBlocks;
            ++findings.skippedQuestions;
        } else if (startsWith(text, "ERROR: Bad SYNC#1 Pulse!")) {
            // The question whether to keep the syncs, answered no.
            ++findings.skippedQuestions;
        } else if (startsWith(text, "WARNING")) {
            ++findings.otherWarnings;
        } else if (const size_t tag = text.find("[ERROR]"); tag != std::string_view::npos) {
            // A message of the WAV reader may stand on the same line, before the tag.
            findings.errorMessage = trimmed(text.substr(0, tag));
            const std::string after = trimmed(text.substr(tag + 7));
            if (!findings.errorMessage.empty() && !after.empty())
                findings.errorMessage += " ";
            findings.errorMessage += after;
        }
        emptyBlock = false;
    }
    return findings;
}
