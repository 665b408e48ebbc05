// msxgen: writes a WAV recording of a KCS tape, for trying casRIP and for its tests.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/msxgen/KcsEncoder.h"
#include "tools/msxgen/MsxFiles.h"
#include "tools/msxgen/SignalRenderer.h"
#include "tzx/KcsFraming.h"

namespace {

// The defaults in this text are plain words. The pilot counts are set in write(), the gap in gapMs
// and the load address in nextLoad, so a change there has to be made here too.
void showUsage() {
    std::cout
        << "Usage: msxgen [options] content... OUT.wav\n"
           "Signal:\n"
           "  -rate HZ        sample rate (default 44100)\n"
           "  -bits N         8 or 16 bits per sample (default 8)\n"
           "  -baud N         baud rate; a ONE pulse lasts a quarter period (default 1200)\n"
           "  -amp PCT        peak level in percent of full scale (default 80)\n"
           "  -noise PCT      gaussian noise, standard deviation in percent of full scale (default 0)\n"
           "  -seed N         seed of the noise (default 1)\n"
           "  -quietgaps      no noise in the silences, only with the signal\n"
           "  -drift PCT      slow drift of the zero line and the gain, in percent (default 0)\n"
           "  -round PCT      rounded edges, transition width in percent of a ONE pulse (default 0)\n"
           "Framing (casRIP's KCS switches):\n"
           "  -framing NAME   msx (default), svi, dragon, atom or sord\n"
           "  -p0 N -p1 N -lv N -tv N -lb N -tb N -sbf N\n"
           "Layout (-long, -short and -gap hold for the content that follows them):\n"
           "  -long N         pilot pulses before an MSX header block (default 8000, doubled at 2400 baud)\n"
           "  -short N        pilot pulses before the other blocks (default 3200, doubled at 2400 baud)\n"
           "  -lead MS        silence before the first block (default 500)\n"
           "  -gap MS         silence after each block; 0: the next pilot follows at once (default 500)\n"
           "  -open           no closing half cycle after a block: its last pulse runs into the silence\n"
           "  -damage B Y T F stretch the pulses of data bit T (0-7, tape order) of byte Y of block B\n"
           "                  (counted from 0 over the whole tape) by the factor F\n"
           "Content, in tape order:\n"
           "  -basic NAME     MSX BASIC file (built-in two-line program)\n"
           "  -binary NAME    MSX binary file (built-in routine), loaded at -load\n"
           "  -ascii NAME     MSX ASCII file (built-in listing)\n"
           "  -in FILE        the content of the next -basic, -binary or -ascii file\n"
           "  -load HEX       load and start address of the next binary file (default C000)\n"
           "  -block HEX      a block of the given bytes (e.g. 3C0A55) after a short pilot\n"
           "Also:\n"
           "  -cas FILE       write the blocks as an MSX CAS file too (the bytes casRIP should rip)\n"
           "With no leading bits the first data bit of a block must be 0, or the pilot takes it.\n";
}

// Gives back false so that parse() and write() can report and leave in one statement.
bool fail(const std::string& message) {
    std::cout << "msxgen: " << message << "\n";
    return false;
}

std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two digits make a byte, so 3C0A55 gives 3C, 0A and 55, and an odd number of digits is refused.
// Empty text gives an empty vector, not a failure.
std::optional<std::vector<uint8_t>> parseHex(const std::string& text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        // strtoul stops at the first character it cannot use: for 3G the end is at G, not at the
        // terminator.
        if (*end != '\0')
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

std::optional<double> parseNumber(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text has to be a number, so 500ms is refused. Empty text needs its own test, since
    // strtod then leaves the end on the terminator, as after a full match.
    if (text.empty() || *end != '\0')
        return std::nullopt;
    return value;
}

// A file or block of the content with the layout switches in force where it was given; laid out once
// the baud rate is known.
struct ContentItem {
    std::optional<msxgen::MsxFile> file;
    std::vector<uint8_t> block;
    // Empty when no switch gave a count; write() then takes the default, which depends on a baud
    // rate that may come later on the command line.
    std::optional<uint32_t> longPulses;
    std::optional<uint32_t> shortPulses;
    double gapMs;
};

class Generator {
public:
    // Reads the command line from left to right into the fields and returns false after a
    // complaint, or in silence for a leading -h or no arguments. Pilot and gap switches are copied
    // into an item when it is added, whereas signal switches such as -rate hold for the whole tape
    // wherever they stand.
    bool parse(int argc, char** argv) {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.empty() || args[0] == "-h")
            return false;
        // The output name is taken off first, so no switch can use it as its value: a last switch
        // that lacks its value is reported instead.
        outFile = args.back();
        args.pop_back();
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // The nth argument after the current switch, or null past the end. The lambda sees i
            // by reference and so follows the loop; a branch that used values moves i past them.
            const auto value = [&](size_t n) -> const std::string* {
                if (i + n >= args.size())
                    return nullptr;
                return &args[i + n];
            };
            const auto number = [&](size_t n) -> std::optional<double> {
                const std::string* v = value(n);
                return v ? parseNumber(*v) : std::nullopt;
            };
            if (a == "-framing") {
                const std::string* v = value(1);
                auto framing = v ? KcsFraming::named(*v) : std::nullopt;
                if (!framing)
                    return fail("unknown framing");
                // Replaces the whole framing, so a -p0 or -lb given before -framing is lost.
                layout.framing = *framing;
                ++i;
            } else if (a == "-basic" || a == "-binary" || a == "-ascii") {
                const std::string* v = value(1);
                if (!v)
                    return fail(a + " needs a name");
                addFile(a, *v);
                ++i;
            } else if (a == "-in") {
                const std::string* v = value(1);
                // The content is kept for the next file switch; addFile() takes it and clears it.
                if (!v || !(nextContent = readFile(*v)))
                    return fail("cannot read the file after -in");
                ++i;
            } else if (a == "-load") {
                const std::string* v = value(1);
                if (!v)
                    return fail("-load needs an address");
                nextLoad = static_cast<uint16_t>(std::strtoul(v->c_str(), nullptr, 16));
                ++i;
            } else if (a == "-block") {
                const std::string* v = value(1);
                auto bytes = v ? parseHex(*v) : std::nullopt;
                if (!bytes)
                    return fail("-block needs bytes in hexadecimal");
                // A raw block uses neither the pending -in content nor the -load address; both
                // stay for the next file.
                items.push_back({std::nullopt, *bytes, longPulses, shortPulses, gapMs});
                ++i;
            } else if (a == "-cas") {
                const std::string* v = value(1);
                if (!v)
                    return fail("-cas needs a file name");
                casFile = *v;
                ++i;
            } else if (a == "-open") {
                layout.closingEdges = false;
            } else if (a == "-quietgaps") {
                render.noiseInSilence = false;
            } else if (a == "-damage") {
                auto b = number(1), y = number(2), t = number(3), f = number(4);
                if (!b || !y || !t || !f || *t < 0 || *t > 7)
                    return fail("-damage needs block, byte, bit (0-7) and factor");
                layout.damages.push_back(
                    {static_cast<size_t>(*b), static_cast<size_t>(*y), static_cast<uint32_t>(*t), *f});
                i += 4;
            } else if (auto n = number(1); n && setNumber(a, *n)) {
                // setNumber() has stored the value already. A name it does not know and a value
                // out of range both end in the message below.
                ++i;
            } else {
                return fail("unknown or incomplete switch: " + a);
            }
        }
        if (items.empty())
            return fail("nothing to record");
        return true;
    }

    // Lays out the items, writes the CAS file if one was asked for, then the WAV file. The blocks
    // are appended to layout, so a second call would put the content on tape twice.
    bool write() {
        // Pulses are half as long at twice the baud rate, so twice the count keeps the pilot's
        // duration: 8000 pulses at 1200 baud and 16000 at 2400 both last 1.67 seconds. A count
        // given with -long or -short is not scaled.
        const double scale = layout.baud >= kMsxBaudRates[1] ? 2.0 : 1.0;
        for (const ContentItem& item : items) {
            const uint32_t longPilot =
                item.longPulses ? *item.longPulses : static_cast<uint32_t>(8000 * scale);
            const uint32_t shortPilot =
                item.shortPulses ? *item.shortPulses : static_cast<uint32_t>(3200 * scale);
            if (item.file) {
                for (msxgen::TapeBlock& block :
                     msxgen::msxFileBlocks(*item.file, longPilot, shortPilot, item.gapMs))
                    layout.blocks.push_back(block);
            } else {
                layout.blocks.push_back({shortPilot, item.block, item.gapMs});
            }
        }
        // Needs layout.blocks filled. It comes before the WAV file, so when it fails no WAV is
        // written.
        if (!casFile.empty() && !writeCas())
            return fail("cannot write " + casFile);
        render.sampleRate = static_cast<uint32_t>(layout.sampleRate);
        // Worked out here because -rate and -baud may follow -round. With -round 20 at 44100 Hz
        // and 1200 baud a ONE pulse is 9.1875 samples and the edge 1.8375.
        render.edgeSamples =
            roundPercent / 100.0 * layout.sampleRate / (kOnePulsesPerBaudPeriod * layout.baud);
        const std::vector<uint8_t> wav = msxgen::renderWav(msxgen::encodeTape(layout), render);
        std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        if (!out)
            return fail("cannot write " + outFile);
        return true;
    }

private:
    // Each block's bytes behind the CAS block header, which starts at a multiple of 8.
    bool writeCas() const {
        static const uint8_t header[8] = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};
        std::vector<uint8_t> cas;
        for (const msxgen::TapeBlock& block : layout.blocks) {
            // Rounds the size up to a multiple of 8 with zero bytes: 13 becomes 16, and 16 stays
            // 16. The padding comes before a header, so the last block gets none.
            cas.resize((cas.size() + 7) / 8 * 8, 0);
            cas.insert(cas.end(), header, header + 8);
            cas.insert(cas.end(), block.bytes.begin(), block.bytes.end());
        }
        std::ofstream out(casFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(cas.data()), static_cast<std::streamsize>(cas.size()));
        return static_cast<bool>(out);
    }

    void addFile(const std::string& kindSwitch, const std::string& name) {
        msxgen::MsxFile file;
        file.name = name;
        if (kindSwitch == "-basic") {
            file.kind = msxgen::MsxFileKind::Basic;
            file.content = msxgen::builtInBasicProgram();
        } else if (kindSwitch == "-binary") {
            file.kind = msxgen::MsxFileKind::Binary;
            file.content = msxgen::builtInBinaryRoutine();
            file.loadAddress = file.execAddress = nextLoad;
        } else {
            file.kind = msxgen::MsxFileKind::Ascii;
            file.content = msxgen::builtInAsciiListing();
        }
        if (nextContent)
            file.content = *nextContent;
        // Content and address serve one file and then go back to their defaults, so the next file
        // does not take them over. The pilot and gap settings are left as they are and hold on.
        nextContent.reset();
        nextLoad = 0xC000;
        items.push_back({file, {}, longPulses, shortPulses, gapMs});
    }

    // Returns false for an unknown name and for a value out of range, and parse() reports both in
    // the same way. A failed range test in a condition, as with -bits 12, runs on down the chain
    // to the last else.
    bool setNumber(const std::string& name, double n) {
        // The range is checked before the cast, because a double too large for uint8_t has no
        // defined conversion. A fraction is cut off, so 2.5 is stored as 2.
        const auto kcs = [n](uint8_t& field, double max) {
            if (n < 0 || n > max)
                return false;
            field = static_cast<uint8_t>(n);
            return true;
        };
        msxgen::KcsFraming& f = layout.framing;
        if (name == "-rate")
            layout.sampleRate = n;
        else if (name == "-bits" && (n == 8 || n == 16))
            render.bitsPerSample = static_cast<uint16_t>(n);
        else if (name == "-baud" && n > 0)
            layout.baud = n;
        else if (name == "-amp")
            render.amplitude = n / 100.0;
        else if (name == "-noise")
            render.noise = n / 100.0;
        else if (name == "-seed")
            render.seed = static_cast<uint32_t>(n);
        else if (name == "-drift")
            render.drift = n / 100.0;
        else if (name == "-round")
            roundPercent = n;
        else if (name == "-long")
            longPulses = static_cast<uint32_t>(n);
        else if (name == "-short")
            shortPulses = static_cast<uint32_t>(n);
        else if (name == "-lead")
            layout.leadInMs = n;
        else if (name == "-gap")
            gapMs = n;
        else if (name == "-p0")
            return n >= 1 && kcs(f.zeroPulses, 16);
        else if (name == "-p1")
            return n >= 1 && kcs(f.onePulses, 16);
        else if (name == "-lv")
            return kcs(f.leadingValue, 1);
        else if (name == "-tv")
            return kcs(f.trailingValue, 1);
        else if (name == "-lb")
            return kcs(f.leadingBits, 3);
        else if (name == "-tb")
            return kcs(f.trailingBits, 3);
        else if (name == "-sbf")
            return kcs(f.msbFirst, 1);
        else
            return false;
        return true;
    }

    msxgen::TapeLayout layout;
    msxgen::RenderOptions render;
    std::vector<ContentItem> items;
    std::optional<std::vector<uint8_t>> nextContent;
    uint16_t nextLoad = 0xC000;
    std::optional<uint32_t> longPulses;
    std::optional<uint32_t> shortPulses;
    double gapMs = 500.0;
    double roundPercent = 0.0;
    std::string outFile;
    std::string casFile;
};

} // namespace

int main(int argc, char** argv) {
    Generator generator;
    // The usage follows the message of a failed parse; a failed write prints its message alone.
    if (!generator.parse(argc, argv)) {
        showUsage();
        return 1;
    }
    return generator.write() ? 0 : 1;
}
