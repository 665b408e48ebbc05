#include "player/Tsx2wav.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "console/Console.h"
#include "player/CswFileTape.h"
#include "player/TapePlayer.h"
#include "player/WavRendering.h"
#include "tzx/CswHeader.h"
#include "tzx/SafeFileOutput.h"
#include "tzx/TZX_Class.h"
#include "wav/WavWriter.h"

namespace {

// The colour of the time prefix of casRIP's ripper messages.
constexpr const char* kUsageLine = "tsx2wav [-r RATE] [-8|-16] [-gap MS] IN.tsx OUT.wav";
constexpr uint32_t kMaxSampleRate = 1000000;
constexpr uint32_t kMaxGapMs = 65535;
// The player's default level: 0xE0 and 0x20 in an 8-bit file, as the generators' ROM recordings.
constexpr double kAmplitude = 96.0 / 127.0;

void showUsage() {
    std::cout << Console::GREEN << "Usage:" << Console::RESET << "\n"
              << "       " << kUsageLine << "\n"
              << "Plays a TSX or TZX tape image into a PCM mono WAV recording.\n"
              << "     -r RATE  sample rate in Hz, 1 to 1000000 (default 44100)\n"
              << "     -8       8 bits per sample (the default)\n"
              << "     -16      16 bits per sample\n"
              << "     -gap MS  silence for a 'stop the tape' block (#20 of 0 ms, #2A), 0 to 65535 ms\n"
              << "              (default 2000)\n"
              << "     -h       show this page\n";
}

struct Arguments {
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 8;
    uint32_t gapMs = 2000;
    std::string tapeFile;
    std::string wavFile;
    bool help = false;
};

std::optional<uint32_t> readNumber(const std::string& text, uint32_t min, uint32_t max) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10)
        return std::nullopt;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value < min || value > max)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The arguments, or the error message (beginning with a space) that refuses them.
std::optional<std::string> readArguments(const std::vector<std::string>& args, Arguments& out) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto number = [&](uint32_t min, uint32_t max) {
            return i + 1 < args.size() ? readNumber(args[++i], min, max) : std::nullopt;
        };
        if (a == "-h") {
            out.help = true;
        } else if (a == "-8" || a == "-16") {
            out.bitsPerSample = a == "-8" ? 8 : 16;
        } else if (a == "-r") {
            const auto rate = number(1, kMaxSampleRate);
            if (!rate)
                return " -r needs a sample rate from 1 to 1000000 Hz";
            out.sampleRate = *rate;
        } else if (a == "-gap") {
            const auto gap = number(0, kMaxGapMs);
            if (!gap)
                return " -gap needs a length from 0 to 65535 ms";
            out.gapMs = *gap;
        } else if (a.size() > 1 && a[0] == '-') {
            return " Unknown switch: " + a;
        } else {
            files.push_back(a);
        }
    }
    if (out.help)
        return std::nullopt;
    if (files.size() != 2)
        return " Give the tape file and the WAV file: " + std::string(kUsageLine);
    out.tapeFile = files[0];
    out.wavFile = files[1];
    return std::nullopt;
}

bool isSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

void printWarnings(const player::PlayReport& report) {
    for (const player::PlayWarning& warning : report.warnings) {
        std::cout << Console::TIME << "[" << warning.seconds << "s] " << Console::RESET;
        Console::printWarningTag();
        std::cout << ": block " << warning.block << ", " << warning.text << "\n";
    }
    if (report.warningsNotKept > 0) {
        Console::printWarningTag();
        std::cout << ": " << report.warningsNotKept << " more warnings not shown\n";
    }
}

// A CSW recording in place of a tape: a file that starts with the CSW signature is loaded as the tape
// that plays its pulses, with its header in `csw`. Returns what is wrong with such a file; nothing for
// a CSW file loaded or a file that is no CSW file (`csw` empty), which the tape reader then reads.
std::optional<std::string> loadCswFile(const std::string& fileName, TZX_Class& tape,
                                       std::optional<CswHeader>& csw) {
    std::ifstream in(fileName, std::ios::binary);
    uint8_t start[CswHeader::kSignatureBytes] = {};
    in.read(reinterpret_cast<char*>(start), sizeof start);
    if (!CswHeader::hasSignature(std::span<const uint8_t>(start, static_cast<size_t>(in.gcount()))))
        return std::nullopt;
    in.seekg(0);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CswHeader header;
    std::string problem;
    if (!player::loadCswAsTape(bytes, tape, header, problem))
        return problem;
    csw = header;
    return std::nullopt;
}

int fail(const std::string& message) {
    Console::printErrorLine(message);
    return 1;
}

} // namespace

int runTsx2wav(const std::vector<std::string>& args) {
    Arguments arguments;
    if (args.empty()) {
        showUsage();
        return 0;
    }
    if (const auto error = readArguments(args, arguments))
        return fail(*error);
    if (arguments.help) {
        showUsage();
        return 0;
    }

    TZX_Class tape;
    std::optional<CswHeader> csw;
    // Only a regular file is read: a FIFO would wait for a writer, a folder holds no tape. A name that
    // cannot be looked up (a link loop, a folder we may not search, a name too long) is refused alike.
    std::error_code lookup;
    if (!std::filesystem::is_regular_file(arguments.tapeFile, lookup))
        return fail(" Cannot load the tape file: " + arguments.tapeFile);
    if (const std::optional<std::string> problem = loadCswFile(arguments.tapeFile, tape, csw))
        return fail(" Cannot load the CSW file " + arguments.tapeFile + ": " + *problem);
    if (!csw && !tape.loadFromFile(arguments.tapeFile))
        return fail(" Cannot load the tape file: " + arguments.tapeFile);
    if (isSameFile(arguments.tapeFile, arguments.wavFile))
        return fail(" The WAV file would replace the tape file: " + arguments.wavFile);

    player::PlayOptions options;
    options.sampleRate = arguments.sampleRate;
    options.stopGapMs = arguments.gapMs;
    options.maxSamples = WavWriter::maxSamples(arguments.bitsPerSample);
    const player::WavFormat format{arguments.sampleRate, arguments.bitsPerSample};
    // The tape is played twice: to count the samples (and find what is wrong with it), then to draw.
    player::SampleCounter counter;
    const player::PlayReport report = player::playTape(tape, options, counter);
    if (csw)
        std::cout << "CSW:   " << arguments.tapeFile << " (version " << unsigned{csw->majorVersion} << "."
                  << (csw->majorVersion == 1 && csw->minorVersion < 10 ? "0" : "")
                  << unsigned{csw->minorVersion} << ", " << std::dec << csw->sampleRate << " Hz, "
                  << (csw->compression == CswCompression::ZRle ? "Z-RLE" : "RLE") << ")\n";
    else
        std::cout << "Tape:  " << arguments.tapeFile << " (" << tape.getNumBlocks()
                  << (tape.getNumBlocks() == 1 ? " block)\n" : " blocks)\n");
    printWarnings(report);
    const uint64_t samples = counter.sampleCount();
    if (samples == 0)
        return fail(" The tape makes no signal: nothing to write to " + arguments.wavFile);
    const bool written = writeFileReplacing(arguments.wavFile, [&](std::ostream& out) {
        return player::writeWav(out, format, player::WaveShape{kAmplitude}, samples,
                                [&](player::SignalSink& sink) { player::playTape(tape, options, sink); });
    });
    if (!written)
        return fail(" Cannot write the WAV file: " + arguments.wavFile);
    std::cout << "WAV:   " << arguments.wavFile << " (" << std::dec << arguments.sampleRate << " Hz, "
              << arguments.bitsPerSample << " bits, " << samples << " samples, "
              << static_cast<double>(samples) / arguments.sampleRate << " s)\n";
    return 0;
}
