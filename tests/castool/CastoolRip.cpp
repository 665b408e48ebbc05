/*
 * Takes a generated tape container through castool, optionally sox, and then casRIP, and counts
 * the container's blocks that come back. The steps hand their results on as files with fixed names
 * in one folder, so two runs must not share a folder at the same time. The first step that fails
 * is named in the result and ends the run. In between, slow renderings are rewritten in place
 * before sox or casRIP reads them, and the ripped tape is cut down to the data of one block kind
 * before it is compared.
 */
#include "tests/castool/CastoolRip.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/ExternalTools.h"
#include "tzx/Block.h"
#include "tzx/TZX_Class.h"

namespace castool_test {

namespace {

namespace fs = std::filesystem;

// The commands go through a shell; the quotes keep a path with spaces together as one argument.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// False only when the file cannot be opened, and then `bytes` is left as it was. An empty file
// gives true and no bytes.
bool readFile(const fs::path& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const fs::path& path, const Bytes& bytes) {
    // Truncating matters when a rendering is written over itself.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

uint32_t u32At(const Bytes& b, size_t at) {
    // Lowest byte first, as WAV headers store numbers. The top byte is cast before the shift
    // because a value of 0x80 or more would not fit a signed int. The caller makes sure that four
    // bytes exist at `at`.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void putU32(Bytes& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// castool writes a 44-byte header (PCM, mono, 16 bits) and its samples. Below 8 kHz every sample is
// repeated, so that each pulse keeps its shape at a rate the rippers work at. False for another
// layout.
bool repeatSlowSamples(const fs::path& wav) {
    Bytes bytes;
    // The size is tested first, so the look at bytes 36 to 39 stays inside the file.
    if (!readFile(wav, bytes) || bytes.size() < 44 ||
        std::string(bytes.begin() + 36, bytes.begin() + 40) != "data")
        return false;
    const uint32_t rate = u32At(bytes, 24);
    if (rate >= 8000)
        return true;
    // The smallest factor that reaches 40 kHz: for 4800 Hz, 8 gives 38400 and 9 gives 43200, so
    // each sample is written nine times.
    uint32_t factor = 1;
    while (rate * factor < 40000)
        ++factor;
    // Bytes per sample over all channels, 2 for mono at 16 bits. Copying in these units keeps the
    // two bytes of a sample together; an incomplete one at the end is dropped.
    const uint16_t blockAlign = static_cast<uint16_t>(bytes[32] | bytes[33] << 8);
    Bytes repeated(bytes.begin(), bytes.begin() + 44);
    for (size_t at = 44; at + blockAlign <= bytes.size(); at += blockAlign)
        for (uint32_t i = 0; i < factor; ++i)
            repeated.insert(repeated.end(), bytes.begin() + at, bytes.begin() + at + blockAlign);
    // The header has to agree with the longer data: sample rate, bytes per second, data size, and
    // the RIFF size, which leaves out the first 8 bytes. The two sizes are known only after the
    // loop. 4800 Hz mono becomes 43200 and 86400 bytes per second.
    putU32(repeated, 24, rate * factor);
    putU32(repeated, 28, rate * factor * blockAlign);
    putU32(repeated, 40, static_cast<uint32_t>(repeated.size() - 44));
    putU32(repeated, 4, static_cast<uint32_t>(repeated.size() - 8));
    return writeFile(wav, repeated);
}

// The data of the ripped blocks of kind `id`.
std::vector<Bytes> rippedData(const TZX_Class& tape, uint8_t id) {
    // Skips the ID byte and the header fields: 1 + 2 + 2 bytes for a standard speed block, 1 + 4 +
    // 2 + 8 + 2 for a KCS block.
    const size_t dataOffset = id == 0x10 ? 5 : 17;
    std::vector<Bytes> data;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const TZX_Blocks::Block* block = tape.getBlock(i);
        // The size test keeps the start of the copied range from lying beyond its end. A block
        // that is all header gives an empty entry.
        if (block->getId() == id && block->getSize() >= dataOffset)
            data.emplace_back(block->getData() + dataOffset, block->getData() + block->getSize());
    }
    return data;
}

// Blocks of the container found, in order, among the ripped ones: equal to one of them, or for a
// byte stream held whole by one of them.
size_t blocksFound(const Tape& tape, const std::vector<Bytes>& ripped) {
    size_t found = 0;
    // The first ripped block still open to a match. A block that is not found leaves it unchanged,
    // so one loss does not cost the blocks after it: with A, B, C on the tape and A, X, C ripped,
    // A and C count and the result is 2.
    size_t from = 0;
    for (const Bytes& block : tape.blocks) {
        for (size_t r = from; r < ripped.size(); ++r) {
            const bool whole = tape.byteStream ? std::search(ripped[r].begin(), ripped[r].end(),
                                                             block.begin(), block.end()) != ripped[r].end()
                                               : ripped[r] == block;
            if (whole) {
                ++found;
                // One ripped block of a byte stream can hold several of the container's blocks, so
                // the search goes on in the same one; otherwise each ripped block is used once.
                from = tape.byteStream ? r : r + 1;
                break;
            }
        }
    }
    return found;
}

} // namespace

std::string missingTools() {
    std::string missing;
    // Both are asked for, though sox runs only for resampled renderings.
    for (const char* tool : {"castool", "sox"})
        if (!test_tools::available(tool))
            missing += missing.empty() ? tool : std::string(", ") + tool;
    return missing;
}

RipResult renderAndRip(const std::string& casrip, const Tape& tape, const std::vector<std::string>& switches,
                       const Rendering& rendering, const std::string& folderName) {
    RipResult result;
    // Set before any step can fail, so a failed run still reports its blocks as 0 of total.
    result.total = tape.blocks.size();
    const fs::path folder(folderName);
    const fs::path container = folder / ("tape." + tape.extension);
    const fs::path rendered = folder / "castool.wav";
    fs::path wav = rendered;
    if (!writeFile(container, tape.file)) {
        result.failure = "writing " + container.string();
        return result;
    }
    // The samples are repeated only after castool has succeeded. A WAV layout that cannot be
    // handled is reported as a castool failure too.
    if (!test_tools::runQuietly("castool convert " + tape.castoolFormat + " " + quoted(container.string()) +
                                " " + quoted(rendered.string())) ||
        !repeatSlowSamples(rendered)) {
        result.failure = "castool convert " + tape.castoolFormat;
        return result;
    }
    if (rendering.sampleRate != 0) {
        // sox -R: the same dither and noise on every run.
        const fs::path resampled = folder / "resampled.wav";
        // The noise is made from the resampled file, so it has the same rate and length when the
        // two are mixed.
        const fs::path noise = folder / "noise.wav";
        wav = folder / "noisy.wav";
        std::ostringstream volume;
        volume << rendering.noise;
        if (!test_tools::runQuietly("sox -R " + quoted(rendered.string()) + " -b 16 -r " +
                                    std::to_string(rendering.sampleRate) + " " +
                                    quoted(resampled.string())) ||
            !test_tools::runQuietly("sox -R " + quoted(resampled.string()) + " " + quoted(noise.string()) +
                                    " synth whitenoise vol " + volume.str()) ||
            !test_tools::runQuietly("sox -R -m " + quoted(resampled.string()) + " " + quoted(noise.string()) +
                                    " " + quoted(wav.string()))) {
            result.failure = "sox";
            return result;
        }
    }
    const fs::path tsx = folder / "ripped.tsx";
    const fs::path console = folder / "console.txt";
    // The switches are added without quotes, so each must be a plain shell word.
    std::string command = quoted(casrip) + " -di";
    for (const std::string& s : switches)
        command += " " + s;
    // Standard error joins the console file, and a read of standard input meets end of file
    // instead of waiting for a terminal.
    command += " -wav " + quoted(wav.string()) + " -tsx " + quoted(tsx.string()) + " > " +
               quoted(console.string()) + " 2>&1 < /dev/null";
    const int exitCode = std::system(command.c_str());
    // Read before the exit code is checked, so a failed rip still returns what casRIP printed.
    Bytes text;
    readFile(console, text);
    result.console.assign(text.begin(), text.end());
    if (exitCode != 0) {
        result.failure = "casRIP";
        return result;
    }
    TZX_Class ripped(tsx.string());
    // Blocks that did not come back are no failure: `failure` stays empty and `exact` is just
    // lower than `total`.
    result.exact = blocksFound(tape, rippedData(ripped, tape.blockId));
    return result;
}

} // namespace castool_test
