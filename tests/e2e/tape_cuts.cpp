// The inspection mode on a tape cut at every byte: each cut gives its listings or a clear message,
// never a crash or a word on standard error.
//
// For a cut of L bytes of a tape of N blocks, all three listings (-i -c -d) must show the blocks that
// start before the cut, and every block but the last one shown exactly as the whole tape shows it (the
// last one may be cut). A cut inside the signature is "Bad TZX header in file ...", and a cut that
// leaves no block is the error line of an empty tape.
//
// Usage: e2e_tape_cuts PROGRAM TAPE WORK_DIR

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/e2e/RunProgram.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCutName = "cut.tsx";
constexpr const char* kErrorLine = "\x1b[0;31m\x1b[5m[ERROR]\x1b[0m Error loading TSX file...\n\n";
constexpr const char* kSectionTitle = "\x1b[0;32m";
constexpr const char* kBlockTitle = "\x1b[37;1m[";
constexpr const char* kReset = "\x1b[0m";
constexpr size_t kSignatureBytes = 8;
constexpr size_t kHeaderBytes = 10; // the signature and the two revision bytes

// One listing: its title line and one text per block, from its title line to the next one.
struct Section {
    std::string title;
    std::vector<std::string> blocks;
};

bool startsWith(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A block's title line starts with its index in bold white, after the reset that ends a listing title.
bool isBlockTitle(const std::string& line) {
    return startsWith(line, 0, kBlockTitle) ||
           (startsWith(line, 0, kReset) &&
            startsWith(line, std::char_traits<char>::length(kReset), kBlockTitle));
}

// Splits the output after the banner into its listings and their blocks. A block title is a line
// that starts with the block index; a listing title starts in green at the start of a line.
std::vector<Section> splitListings(const std::string& out) {
    std::vector<Section> sections;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        end = end == std::string::npos ? out.size() : end + 1;
        const std::string line = out.substr(at, end - at);
        if (startsWith(out, at, kSectionTitle))
            sections.push_back({line, {}});
        else if (!sections.empty() && isBlockTitle(line))
            sections.back().blocks.push_back(line);
        else if (!sections.empty() && !sections.back().blocks.empty())
            sections.back().blocks.back() += line;
        else if (!sections.empty())
            sections.back().title += line;
        at = end;
    }
    return sections;
}

// The output of the inspection mode after the banner (its first five lines).
std::string afterBanner(const std::string& out) {
    size_t at = 0;
    for (int line = 0; line < 5 && at != std::string::npos; ++line)
        at = out.find('\n', at) + 1;
    return at == std::string::npos ? std::string() : out.substr(at);
}

// The first difference of a cut's listings from the whole tape's, or an empty text.
std::string compareWithWhole(const std::vector<Section>& cut, const std::vector<Section>& whole,
                             size_t& blocksShown) {
    if (cut.size() != whole.size())
        return "shows " + std::to_string(cut.size()) + " listings instead of " + std::to_string(whole.size());
    blocksShown = cut.empty() ? 0 : cut[0].blocks.size();
    for (size_t s = 0; s < cut.size(); ++s) {
        if (cut[s].title != whole[s].title)
            return "listing title differs: " + cut[s].title;
        if (cut[s].blocks.size() != blocksShown || blocksShown > whole[s].blocks.size())
            return "listing " + std::to_string(s) + " shows " + std::to_string(cut[s].blocks.size()) +
                   " blocks";
        for (size_t b = 0; b + 1 < blocksShown; ++b) {
            if (cut[s].blocks[b] != whole[s].blocks[b])
                return "block " + std::to_string(b) + " of listing " + std::to_string(s) + " differs";
        }
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cout << "usage: e2e_tape_cuts PROGRAM TAPE WORK_DIR\n";
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const auto tape = e2e::readFile(argv[2]);
    const fs::path workDir = fs::absolute(argv[3]);
    if (!tape) {
        std::cout << "cannot read " << argv[2] << "\n";
        return 2;
    }
    std::error_code ec;
    fs::remove_all(workDir, ec);
    fs::create_directories(workDir);
    const std::vector<std::string> args = {"-i", "-c", "-d", "-tsx", kCutName};

    std::vector<Section> whole;
    size_t lastShown = 0;
    int failures = 0;
    for (size_t length = tape->size() + 1; length-- > 0;) {
        std::ofstream(workDir / kCutName, std::ios::binary | std::ios::trunc) << tape->substr(0, length);
        const auto result = e2e::runProgram(program, args, workDir, std::nullopt);
        if (!result) {
            std::cout << "could not run " << program << "\n";
            return 1;
        }
        const std::string listing = afterBanner(result->out);
        std::string problem;
        if (!result->err.empty())
            problem = "standard error: " + result->err.substr(0, 300);
        else if (length < kSignatureBytes) {
            if (result->exitCode != 1 ||
                listing != std::string("Bad TZX header in file ") + kCutName + "\n" + kErrorLine)
                problem = "not the bad header message";
        } else if (length <= kHeaderBytes) {
            // A header without blocks is an empty tape.
            if (result->exitCode != 1 || listing != kErrorLine)
                problem = "not the error line of an empty tape";
        } else if (result->exitCode != 0)
            problem = "exit code " + std::to_string(result->exitCode);
        else if (length == tape->size()) {
            whole = splitListings(listing);
            if (whole.size() != 3 || whole[0].blocks.empty())
                problem = "the whole tape does not give three listings of blocks";
            lastShown = whole.empty() ? 0 : whole[0].blocks.size();
        } else {
            // Cuts go from long to short: one byte less drops at most the block that started there.
            size_t shown = 0;
            problem = compareWithWhole(splitListings(listing), whole, shown);
            if (problem.empty() && (shown > lastShown || shown + 1 < lastShown))
                problem = "shows " + std::to_string(shown) + " blocks after " + std::to_string(lastShown);
            lastShown = shown;
        }
        if (!problem.empty()) {
            std::cout << "cut at " << length << " bytes: " << problem << "\n";
            if (++failures == 10)
                break;
        }
    }
    if (failures == 0)
        fs::remove_all(workDir, ec);
    std::cout << (failures == 0 ? "every cut lists or refuses cleanly\n" : "");
    return failures == 0 ? 0 : 1;
}
