// The rules of the house, checked on the source tree: which folder may include which, that libsndfile is
// used in one file only, and that the tape's timings are written in tzx/ only. Prints every breach as
// FILE:LINE: text and exits 1 when there is one.
//
// Usage: house_rules SOURCE_DIR

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders a folder's sources may include from besides its own. A folder missing here is not
// checked (tests/ includes whatever it tests).
const std::map<std::string, std::set<std::string>> kAllowedIncludes = {
    {"console", {}},
    {"tzx", {"console"}},
    {"wav", {"console", "tzx/TapeClock.h", "tzx/SafeFileOutput.h"}},
    {"robust", {"wav"}},
    {"decode", {"wav", "tzx"}},
    {"rippers", {"wav", "tzx", "console"}},
    {"player", {"wav", "tzx", "console"}},
    {"report", {"wav", "tzx"}},
    {"batch", {"tzx", "console", "report"}},
    {"merge", {"tzx", "console", "report"}},
    {"app", {"console", "tzx", "wav", "robust", "decode", "rippers", "report", "player"}},
    {"snapshot", {}},
    {"tools", {"console", "tzx", "wav", "player"}},
    {"benchmarks", {"console", "tzx", "wav", "robust", "decode", "rippers", "player", "report", "tools"}},
};

// The folders whose code may not spell a tape timing: everything but tzx/, which holds them, and the
// tests, which may state expected values as an oracle of their own.
const std::set<std::string> kTimingFreeFolders = {"console", "wav",    "robust", "decode",
                                                  "rippers", "player", "batch",  "merge",
                                                  "app",     "report", "tools",  "benchmarks"};

// The ROM's pulse lengths and pilot counts, the clock, and the MSX baud rates with the pilot
// frequencies they give.
const std::regex kTimingLiteral(
    R"re((^|[^0-9A-Za-z_.])(2168|667|735|855|1710|8063|3223|3500000|3\.5e6|1200|2400|4800|9600)(\.0*)?[fFuUlL]*([^0-9A-Za-z_.]|$))re");
const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
// libsndfile stays behind one reader: its header is included in this file only.
const std::regex kSndfileInclude(R"re(^\s*#\s*include\s*<sndfile\.h>)re");
const std::string kSndfileReader = "wav/SoundFile.cpp";

bool isSource(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h" || extension == ".c";
}

// The code of a line without its comments and string literals; `inComment` carries a /* */ comment
// from line to line.
std::string codeOf(const std::string& line, bool& inComment) {
    std::string code;
    for (size_t i = 0; i < line.size(); ++i) {
        if (inComment) {
            if (line.compare(i, 2, "*/") == 0) {
                inComment = false;
                ++i;
            }
            continue;
        }
        if (line.compare(i, 2, "//") == 0)
            break;
        if (line.compare(i, 2, "/*") == 0) {
            inComment = true;
            ++i;
            continue;
        }
        if (line[i] == '"' || line[i] == '\'') {
            const char quote = line[i];
            for (++i; i < line.size() && line[i] != quote; ++i)
                if (line[i] == '\\')
                    ++i;
            code += ' ';
            continue;
        }
        code += line[i];
    }
    return code;
}

bool includeAllowed(const std::string& folder, const std::string& included) {
    const size_t slash = included.find('/');
    if (slash == std::string::npos)
        return true; // a system header given with quotes, or a header beside the file
    const std::string from = included.substr(0, slash);
    if (from == folder)
        return true;
    const std::set<std::string>& allowed = kAllowedIncludes.at(folder);
    return allowed.count(from) != 0 || allowed.count(included) != 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: house_rules SOURCE_DIR\n";
        return 2;
    }
    const fs::path top = argv[1];
    std::vector<std::string> breaches;
    unsigned files = 0;
    for (const auto& [folder, allowed] : kAllowedIncludes) {
        if (!fs::is_directory(top / folder)) {
            breaches.push_back(folder + "/: the folder is missing");
            continue;
        }
        std::vector<fs::path> sources;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top / folder))
            if (entry.is_regular_file() && isSource(entry.path()))
                sources.push_back(entry.path());
        std::sort(sources.begin(), sources.end());
        for (const fs::path& source : sources) {
            ++files;
            std::ifstream in(source);
            const std::string name = fs::relative(source, top).string();
            bool inComment = false;
            unsigned number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                std::smatch match;
                if (std::regex_search(line, match, kInclude) && !includeAllowed(folder, match[1].str()))
                    breaches.push_back(name + ":" + std::to_string(number) + ": " + folder +
                                       "/ may not include " + match[1].str());
                if (std::regex_search(line, kSndfileInclude) && name != kSndfileReader)
                    breaches.push_back(name + ":" + std::to_string(number) + ": libsndfile outside " +
                                       kSndfileReader);
                const std::string code = codeOf(line, inComment);
                if (kTimingFreeFolders.count(folder) != 0 && std::regex_search(code, match, kTimingLiteral))
                    breaches.push_back(name + ":" + std::to_string(number) +
                                       ": a tape timing outside tzx/: " + match[2].str());
            }
        }
    }
    for (const std::string& breach : breaches)
        std::cout << breach << "\n";
    std::cout << files << " files checked, " << breaches.size() << " breaches\n";
    return breaches.empty() ? 0 : 1;
}
