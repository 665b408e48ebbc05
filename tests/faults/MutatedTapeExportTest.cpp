// Damaged tapes through -cas and -tap: the tapes of the end-to-end cases cut short and with bytes
// changed, a few hundred of them drawn from a seeded generator (CASRIP_MUTATION_SEED, default 1;
// CASRIP_MUTATIONS, default 300). Whatever the damage, every block of a CAS or TAP file written holds
// bytes that stand in the damaged file as they are: nothing made up for a block the file ends inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/FaultRun.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<char, 8> kCasHeader = {'\x1F', '\xA6', '\xDE', '\xBA', '\xCC', '\x13', '\x7D', '\x74'};

unsigned fromEnvironment(const char* variable, unsigned fallback) {
    const char* text = std::getenv(variable);
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

std::vector<std::string> endToEndTapes() {
    std::vector<std::string> tapes;
    for (const auto& entry : fs::recursive_directory_iterator(CASRIP_SOURCE_DIR "/tests/e2e/cases")) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".tsx" || extension == ".tzx"))
            tapes.push_back(faults::contents(entry.path()));
    }
    std::sort(tapes.begin(), tapes.end());
    return tapes;
}

// The data of each block of a TAP file; false when the file is no sequence of length and data.
bool tapBlocks(const std::string& tap, std::vector<std::string>& blocks) {
    for (size_t at = 0; at < tap.size();) {
        if (at + 2 > tap.size())
            return false;
        const size_t length =
            static_cast<uint8_t>(tap[at]) | static_cast<size_t>(static_cast<uint8_t>(tap[at + 1])) << 8;
        if (at + 2 + length > tap.size())
            return false;
        blocks.push_back(tap.substr(at + 2, length));
        at += 2 + length;
    }
    return true;
}

// The bytes after each CAS header (at a multiple of 8), up to the next header.
std::vector<std::string> casSegments(const std::string& cas) {
    std::vector<size_t> headers;
    for (size_t at = 0; at + kCasHeader.size() <= cas.size(); at += 8)
        if (std::equal(kCasHeader.begin(), kCasHeader.end(), cas.begin() + static_cast<std::ptrdiff_t>(at)))
            headers.push_back(at);
    std::vector<std::string> segments;
    for (size_t k = 0; k < headers.size(); ++k) {
        const size_t from = headers[k] + kCasHeader.size();
        const size_t to = k + 1 < headers.size() ? headers[k + 1] : cas.size();
        segments.push_back(cas.substr(from, to - from));
    }
    return segments;
}

// A CAS block is followed by up to 7 zero bytes that align the next header: the block is the segment
// without some of its trailing zeros.
bool casBlockInFile(const std::string& segment, const std::string& file) {
    size_t zeros = 0;
    while (zeros < segment.size() && zeros < 7 && segment[segment.size() - 1 - zeros] == '\0')
        ++zeros;
    for (size_t pad = 0; pad <= zeros; ++pad)
        if (file.find(segment.substr(0, segment.size() - pad)) != std::string::npos)
            return true;
    return false;
}

std::string mutate(std::string tape, std::mt19937& random) {
    const auto draw = [&random](size_t low, size_t high) {
        return std::uniform_int_distribution<size_t>(low, high)(random);
    };
    const size_t kind = draw(0, 3); // 0, 1: cut short; 2: bytes changed; 3: both
    if (kind != 2 && tape.size() > 11)
        tape.resize(draw(11, tape.size() - 1));
    if (kind >= 2 && tape.size() > 10)
        for (size_t n = draw(1, 4); n > 0; --n)
            tape[draw(10, tape.size() - 1)] = static_cast<char>(draw(0, 255));
    return tape;
}

TEST(MutatedTapes, CasAndTapHoldOnlyBytesOfTheDamagedFile) {
    const std::vector<std::string> tapes = endToEndTapes();
    ASSERT_GT(tapes.size(), 20u);
    const fs::path work = faults::freshWorkDir("mutated_tapes");
    std::mt19937 random(fromEnvironment("CASRIP_MUTATION_SEED", 1));
    const unsigned mutations = fromEnvironment("CASRIP_MUTATIONS", 300);
    unsigned blocksChecked = 0;
    for (unsigned n = 0; n < mutations; ++n) {
        const std::string& original =
            tapes[std::uniform_int_distribution<size_t>(0, tapes.size() - 1)(random)];
        const std::string damaged = mutate(original, random);
        SCOPED_TRACE("mutation " + std::to_string(n) + ": " + std::to_string(damaged.size()) + " bytes of " +
                     std::to_string(original.size()));
        std::ofstream(work / "damaged.tsx", std::ios::binary) << damaged;
        fs::remove(work / "out.cas");
        fs::remove(work / "out.tap");
        const auto result =
            faults::runProgram(faults::program("casRIP"),
                               {"-tsx", "damaged.tsx", "-cas", "out.cas", "-tap", "out.tap"}, work, work);
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->exitCode == 0 || result->exitCode == 1) << "exit code " << result->exitCode;
        EXPECT_EQ(result->err, "");
        if (fs::exists(work / "out.tap")) {
            std::vector<std::string> blocks;
            ASSERT_TRUE(tapBlocks(faults::contents(work / "out.tap"), blocks)) << "a TAP file of no blocks";
            for (const std::string& block : blocks) {
                ++blocksChecked;
                EXPECT_NE(damaged.find(block), std::string::npos)
                    << "a TAP block of " << block.size() << " bytes that the file does not hold";
            }
        }
        if (fs::exists(work / "out.cas")) {
            const std::vector<std::string> segments = casSegments(faults::contents(work / "out.cas"));
            EXPECT_FALSE(segments.empty()) << "a CAS file without a block header";
            for (const std::string& segment : segments) {
                ++blocksChecked;
                EXPECT_TRUE(casBlockInFile(segment, damaged))
                    << "a CAS block of " << segment.size() << " bytes that the file does not hold";
            }
        }
    }
    // Enough of the damaged tapes still hold blocks to export for the property to say something.
    EXPECT_GT(blocksChecked, mutations / 4);
    RecordProperty("blocks", static_cast<int>(blocksChecked));
}

} // namespace
