// patterngen: writes a WAV recording of a plain signal, to time casRIP on what is no tape format.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "tools/msxgen/SignalRenderer.h"
#include "tools/msxgen/TapeSignal.h"

namespace {

void showUsage() {
    std::cout << "Usage: patterngen KIND SECONDS OUT.wav [options]\n"
                 "Kinds:\n"
                 "  tone      pulses of -len samples each\n"
                 "  pulses    pulses of random lengths from 2 to -len samples\n"
                 "  noise     gaussian noise of -noise percent of full scale (default 30)\n"
                 "  silence   the zero line, with the noise of -noise (default 0.5)\n"
                 "Options:\n"
                 "  -rate HZ  sample rate (default 44100)\n"
                 "  -bits N   8 or 16 bits per sample (default 8)\n"
                 "  -len N    pulse length in samples (default 18)\n"
                 "  -noise P  noise, standard deviation in percent of full scale\n"
                 "  -seed N   seed of the random pulse lengths and the noise (default 1)\n"
                 "  -lead MS  silence before the signal (default 0)\n"
                 "  -tail MS  silence after the signal, closed by two pulses so that it counts (default 0)\n";
}

// Settings from the command line, with the defaults that the usage text names. A negative
// noisePercent means that -noise was not given, so main can tell that from an explicit 0 and
// choose a default for the kind.
struct Options {
    std::string kind;
    double seconds = 0;
    std::string outFile;
    uint32_t rate = 44100;
    uint16_t bits = 8;
    uint32_t length = 18;
    double noisePercent = -1;
    uint32_t seed = 1;
    double leadMs = 0;
    double tailMs = 0;
};

// Reads three positional arguments, then pairs of name and value, and stores them in `o` as it
// goes. After a false result `o` may be half filled and must not be used.
bool parse(int argc, char** argv, Options& o) {
    if (argc < 4)
        return false;
    o.kind = argv[1];
    o.seconds = std::strtod(argv[2], nullptr);
    o.outFile = argv[3];
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const double v = std::strtod(argv[i + 1], nullptr);
        // A value that -bits or -len does not accept fails its own test, matches no later name and
        // reaches the final else, so it is refused like an unknown option.
        if (name == "-rate")
            o.rate = static_cast<uint32_t>(v);
        else if (name == "-bits" && (v == 8 || v == 16))
            o.bits = static_cast<uint16_t>(v);
        else if (name == "-len" && v >= 2)
            o.length = static_cast<uint32_t>(v);
        else if (name == "-noise")
            o.noisePercent = v;
        else if (name == "-seed")
            o.seed = static_cast<uint32_t>(v);
        else if (name == "-lead")
            o.leadMs = v;
        else if (name == "-tail")
            o.tailMs = v;
        else
            return false;
    }
    // The program name, three arguments and whole pairs make an even argc. The loop passes over a
    // last name without a value, and this test refuses it: argc 6 is accepted, 7 is not.
    if (argc % 2 != 0)
        return false;
    return o.seconds > 0 && o.rate > 0 &&
           (o.kind == "tone" || o.kind == "pulses" || o.kind == "noise" || o.kind == "silence");
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        showUsage();
        return 1;
    }
    // Signal lengths are counted in samples: 2 seconds at 44100 Hz make 88200.
    const double total = o.seconds * o.rate;
    msxgen::TapeSignal signal;
    msxgen::RenderOptions render;
    render.sampleRate = o.rate;
    render.bitsPerSample = o.bits;
    render.seed = o.seed;
    if (o.leadMs > 0)
        signal.silence(o.leadMs * o.rate / 1000.0);
    if (o.kind == "tone" || o.kind == "pulses") {
        std::mt19937 engine(o.seed);
        // The distribution needs a length of at least 2, which parse ensures by refusing a smaller
        // -len.
        std::uniform_int_distribution<uint32_t> lengths(2, o.length);
        // Whole pulses are added until the total is reached, so the last may run past it: a total
        // of 100 samples with -len 18 gives six tone pulses, 108 samples.
        for (double done = 0; done < total;) {
            const double pulse = o.kind == "tone" ? o.length : lengths(engine);
            signal.pulse(pulse);
            done += pulse;
        }
        render.noise = o.noisePercent > 0 ? o.noisePercent / 100.0 : 0.0;
    } else {
        signal.silence(total);
        // Unlike in the branch above, a missing -noise does not mean 0 here: it becomes 0.30 of
        // full scale for noise and 0.005 for silence, while an explicit 0 is kept.
        render.noise = (o.noisePercent >= 0 ? o.noisePercent : (o.kind == "noise" ? 30.0 : 0.5)) / 100.0;
    }
    if (o.tailMs > 0) {
        // A stretch ends only at a level change: the silence would be lost at the end of the recording.
        signal.silence(o.tailMs * o.rate / 1000.0);
        signal.pulse(o.length);
        signal.pulse(o.length);
    }
    const std::vector<uint8_t> wav = msxgen::renderWav(signal, render);
    std::ofstream out(o.outFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    // A failed open leaves the stream in a failed state, so this test also catches a file that
    // could not be opened.
    if (!out) {
        std::cout << "patterngen: cannot write " << o.outFile << "\n";
        return 1;
    }
    return 0;
}
