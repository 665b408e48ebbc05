// survey_degrade IN.wav OUT.wav [KEY=VALUE...]
//   Reads a canonical 8- or 16-bit mono PCM WAV, scales it so that its peak is `amp` of full scale and
//   applies the degradations given, always in this order (whatever the order of the arguments):
//     amp=F            peak level as a fraction of full scale (default 0.7)
//     lead=MS          silence at the zero line in front of the recording
//   the recorder and the tape (for a clean recording of three levels: high, low and silences at the
//   zero line):
//     duty=SHARE       asymmetric duty: high pulses last 1 + SHARE times as long as low ones
//     print=DB:S       print-through: a copy of the signal S seconds earlier and one S seconds later,
//                      DB decibels below it
//     dip=DEPTH:MS     the level sinks to DEPTH of itself for MS ms, with raised-cosine ramps of 2 ms
//                      down before and up after (worn oxide)
//     dropout=MS       the signal is gone for MS ms: only the noise added later remains
//       Dips and dropouts go, by default, one each into every data stretch of the recording (the
//       pulses of a block after its pilot tone), at a place drawn from the seed; or:
//     every=S          one every S seconds instead, the first within the first S seconds (seeded)
//     at=S,S,...       or where the holds start, in seconds (from the start of the output)
//   the playback:
//     soft=US          soft edges: every edge becomes a raised-cosine transition of US microseconds
//     lowpass=HZ       2nd-order Butterworth low-pass
//     highpass=HZ      2nd-order Butterworth high-pass
//     allpass=HZ       1st-order all-pass (phase -90 degrees at HZ)
//     allpass2=HZ[:Q]  2nd-order all-pass (phase -180 degrees at HZ, Q default 0.707)
//     comb=G:MS        a stereo head's azimuth error mixed to mono: a copy MS ms later at gain G,
//                      the sum divided by 1 + G
//     wow=PCT:HZ       the speed swings by +-PCT percent, HZ times a second
//     drift=PCT        the zero line wanders by up to PCT percent of the peak (period 3 s) and the gain
//                      sinks by up to half of that (period 7 s)
//     swing=DB:SECONDS the gain sinks by DB decibels and comes back, once every SECONDS
//     gain=DB          a constant gain
//     hum=HZ:DB        mains hum: HZ and its harmonics 2 to 5 at 1/k, the peak of the hum DB decibels
//                      relative to the peak of the signal (`amp`)
//   the recording (noise after the resampling, so that its level is that of the output file):
//     rate=HZ          band-limited resampling to HZ samples a second
//     noise=SIGMA      white gaussian noise, standard deviation SIGMA of full scale
//     pink=SIGMA       pink noise (1/f from 20 Hz), rms SIGMA of full scale
//     brown=SIGMA      brown noise (1/f^2 from 10 Hz), rms SIGMA of full scale
//     hiss=SIGMA:LO:HI white noise band-limited to LO..HI Hz (4th-order edges), rms SIGMA
//     clip=DB          the recording driven so that the signal's peak lies DB decibels over full
//                      scale, then clipped at full scale
//     quiet=DBFS       the whole recording (signal and noise) scaled so that the signal's peak lies at
//                      DBFS decibels of full scale
//     invert=1         inverted polarity
//     bits=N           the output's bits per sample, 8 or 16 (default 16)
//     seed=N           seed of every random choice (default 1); each fault draws from its own stream
//   and writes a mono WAV file at the sample rate of the input (or `rate`).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/survey/Degradations.h"
#include "wav/WavHeader.h"

namespace {

using survey::Signal;

bool readWav(const std::string& path, Signal& out, uint32_t& rate) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < WavHeader::kSize)
        return false;
    const WavHeader h = WavHeader::fromBytes(bytes.data());
    if (h.Channels != 1 || h.FmtTag != 1 || (h.BitsxSample != 8 && h.BitsxSample != 16))
        return false;
    rate = h.SamplesxSec;
    const size_t available = std::min<size_t>(h.DataSize, bytes.size() - WavHeader::kSize);
    const uint8_t* data = bytes.data() + WavHeader::kSize;
    if (h.BitsxSample == 8) {
        for (size_t i = 0; i < available; ++i)
            out.push_back((data[i] - 128) / 128.0);
    } else {
        for (size_t i = 0; i + 1 < available; i += 2)
            out.push_back(static_cast<int16_t>(data[i] | data[i + 1] << 8) / 32768.0);
    }
    return true;
}

bool writeWav(const std::string& path, const Signal& signal, uint32_t rate, int bits) {
    const uint32_t width = bits == 8 ? 1 : 2;
    const WavHeader h =
        WavHeader::pcmMono(rate, static_cast<uint16_t>(bits), static_cast<uint32_t>(signal.size() * width));
    std::vector<uint8_t> bytes(WavHeader::kSize);
    h.toBytes(bytes.data());
    for (double v : signal) {
        if (bits == 8) {
            bytes.push_back(static_cast<uint8_t>(std::clamp<long>(std::lround(v * 128.0) + 128, 0, 255)));
            continue;
        }
        const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 32767.0 / 32768.0) * 32768.0));
        bytes.push_back(static_cast<uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The streams of the random choices: the white noise keeps the seed itself.
enum class Stream : uint32_t { Pink = 1, Brown, Hiss, Hum, DipPlaces, DropoutPlaces };

std::mt19937 engineFor(uint32_t seed, Stream stream) {
    return std::mt19937(seed + 1000u * static_cast<uint32_t>(stream));
}

// Where the holds of the dips or dropouts of `lengthSamples` (ramps included: `reachSamples` before
// and after) start.
std::vector<size_t> places(const std::vector<survey::Stretch>& stretches, size_t signalSize, double rate,
                           double everySeconds, const std::vector<double>& atSeconds, size_t lengthSamples,
                           size_t reachSamples, std::mt19937 engine) {
    std::vector<size_t> starts;
    if (!atSeconds.empty()) {
        for (double t : atSeconds)
            starts.push_back(static_cast<size_t>(std::max(0.0, t) * rate));
        return starts;
    }
    if (everySeconds > 0) {
        const double period = everySeconds * rate;
        for (double t = survey::uniform(engine) * period; t < static_cast<double>(signalSize); t += period)
            starts.push_back(static_cast<size_t>(t));
        return starts;
    }
    for (const survey::Stretch& s : stretches) {
        const size_t room = s.end - s.first;
        const size_t needed = lengthSamples + 2 * reachSamples;
        const size_t slack = room > needed ? room - needed : 0;
        starts.push_back(s.first + reachSamples + static_cast<size_t>(survey::uniform(engine) * slack));
    }
    return starts;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cout
            << "usage: survey_degrade IN.wav OUT.wav [amp=F lead=MS duty=SHARE print=DB:S dip=DEPTH:MS\n"
               "                      dropout=MS every=S at=S,S.. soft=US lowpass=HZ highpass=HZ allpass=HZ\n"
               "                      allpass2=HZ[:Q] comb=G:MS wow=PCT:HZ drift=PCT swing=DB:SECONDS "
               "gain=DB\n"
               "                      hum=HZ:DB rate=HZ noise=SIGMA pink=SIGMA brown=SIGMA hiss=SIGMA:LO:HI\n"
               "                      clip=DB quiet=DBFS invert=1 bits=N seed=N]\n";
        return 2;
    }
    std::map<std::string, std::string> option;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        if (eq == std::string::npos) {
            std::cout << "survey_degrade: not KEY=VALUE: " << a << "\n";
            return 2;
        }
        option[a.substr(0, eq)] = a.substr(eq + 1);
    }
    const auto number = [&](const std::string& key, double fallback, int part = 0) {
        if (!option.count(key))
            return fallback;
        std::string text = option[key];
        for (; part > 0; --part) {
            const size_t colon = text.find(':');
            if (colon == std::string::npos)
                return fallback;
            text = text.substr(colon + 1);
        }
        return std::strtod(text.c_str(), nullptr);
    };
    const auto seed = static_cast<uint32_t>(number("seed", 1));
    const double amp = number("amp", 0.7);
    const int bits = static_cast<int>(number("bits", 16));
    if (bits != 8 && bits != 16) {
        std::cout << "survey_degrade: bits=8 or bits=16\n";
        return 2;
    }

    Signal s;
    uint32_t rate = 0;
    if (!readWav(argv[1], s, rate) || rate == 0) {
        std::cout << "survey_degrade: cannot read " << argv[1] << "\n";
        return 1;
    }
    double peak = 0;
    for (double v : s)
        peak = std::max(peak, std::abs(v));
    const double scale = peak > 0 ? amp / peak : 1.0;
    for (double& v : s)
        v *= scale;
    s.insert(s.begin(), static_cast<size_t>(number("lead", 0) / 1000.0 * rate), 0.0);

    // The recorder and the tape.
    if (option.count("duty"))
        survey::asymmetricDuty(s, number("duty", 0));
    const std::vector<survey::Stretch> stretches = survey::dataStretches(s, rate);
    if (option.count("print"))
        survey::printThrough(s, static_cast<size_t>(number("print", 0, 1) * rate),
                             std::pow(10.0, number("print", 0) / 20.0));
    std::vector<double> atSeconds;
    if (option.count("at")) {
        std::istringstream list(option["at"]);
        for (std::string item; std::getline(list, item, ',');)
            atSeconds.push_back(std::strtod(item.c_str(), nullptr));
    }
    const double every = number("every", 0);
    if (option.count("dip")) {
        const auto hold = static_cast<size_t>(number("dip", 0, 1) / 1000.0 * rate);
        const auto ramp = std::max<size_t>(1, static_cast<size_t>(0.002 * rate));
        for (size_t start : places(stretches, s.size(), rate, every, atSeconds, hold, ramp,
                                   engineFor(seed, Stream::DipPlaces)))
            survey::dip(s, start, hold, ramp, number("dip", 1));
    }
    if (option.count("dropout")) {
        const auto length = static_cast<size_t>(number("dropout", 0) / 1000.0 * rate);
        for (size_t start : places(stretches, s.size(), rate, every, atSeconds, length, 0,
                                   engineFor(seed, Stream::DropoutPlaces)))
            survey::dropout(s, start, length);
    }

    // The playback.
    if (option.count("soft"))
        survey::softEdges(s, number("soft", 0) * 1e-6 * rate);
    if (option.count("lowpass"))
        survey::butterworth(s, rate, number("lowpass", 0), false);
    if (option.count("highpass"))
        survey::butterworth(s, rate, number("highpass", 0), true);
    if (option.count("allpass"))
        survey::allPass1(s, rate, number("allpass", 0));
    if (option.count("allpass2"))
        survey::allPass2(s, rate, number("allpass2", 0), number("allpass2", std::numbers::sqrt2 / 2, 1));
    if (option.count("comb"))
        survey::comb(s, number("comb", 0, 1) / 1000.0 * rate, number("comb", 0));
    if (option.count("wow"))
        survey::wow(s, rate, number("wow", 0) / 100.0, number("wow", 1, 1));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double g = std::pow(10.0, number("gain", 0) / 20.0);
        if (option.count("drift")) {
            const double d = number("drift", 0) / 100.0;
            g *= 1.0 - 0.5 * d * (1.0 - std::cos(2.0 * std::numbers::pi * t / 7.0));
            s[i] += d * amp * std::sin(2.0 * std::numbers::pi * t / 3.0);
        }
        if (option.count("swing")) {
            const double dB = number("swing", 0), period = number("swing", 1, 1);
            g *= std::pow(10.0, -dB * (1.0 - std::cos(2.0 * std::numbers::pi * t / period)) / 2.0 / 20.0);
        }
        s[i] *= g;
    }
    if (option.count("hum")) {
        std::mt19937 engine = engineFor(seed, Stream::Hum);
        survey::addHum(s, rate, number("hum", 50), amp * std::pow(10.0, number("hum", -20, 1) / 20.0),
                       engine);
    }

    // The recording.
    if (option.count("rate")) {
        const auto to = static_cast<uint32_t>(number("rate", rate));
        if (to == 0) {
            std::cout << "survey_degrade: rate=0\n";
            return 2;
        }
        s = survey::resample(s, rate, to);
        rate = to;
    }
    if (option.count("noise")) {
        std::mt19937 engine(seed);
        survey::addWhiteNoise(s, number("noise", 0), engine);
    }
    const auto addColoured = [&](const std::string& key, Stream stream, auto make) {
        if (!option.count(key))
            return;
        std::mt19937 engine = engineFor(seed, stream);
        const Signal noise = make(engine);
        const double sigma = number(key, 0);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += sigma * noise[i];
    };
    addColoured("pink", Stream::Pink, [&](std::mt19937& e) { return survey::pinkNoise(s.size(), rate, e); });
    addColoured("brown", Stream::Brown,
                [&](std::mt19937& e) { return survey::brownNoise(s.size(), rate, e); });
    addColoured("hiss", Stream::Hiss, [&](std::mt19937& e) {
        return survey::bandNoise(s.size(), rate, number("hiss", 2000, 1), number("hiss", 10000, 2), e);
    });
    if (option.count("clip")) {
        const double drive = std::pow(10.0, number("clip", 0) / 20.0) / amp;
        for (double& v : s)
            v = std::clamp(v * drive, -1.0, 1.0);
    }
    if (option.count("quiet")) {
        const double level = std::pow(10.0, number("quiet", 0) / 20.0) / amp;
        for (double& v : s)
            v *= level;
    }
    if (number("invert", 0) != 0)
        for (double& v : s)
            v = -v;

    if (!writeWav(argv[2], s, rate, bits)) {
        std::cout << "survey_degrade: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
