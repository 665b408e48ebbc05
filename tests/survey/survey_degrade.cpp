// survey_degrade IN.wav OUT.wav [KEY=VALUE...]
//   Reads a canonical 8- or 16-bit mono PCM WAV, scales it so that its peak is `amp` of full scale and
//   applies the degradations given, always in this order (whatever the order of the arguments):
//     amp=F            peak level as a fraction of full scale (default 0.7)
//     lead=MS          silence at the zero line in front of the recording
//     soft=US          soft edges: every edge becomes a raised-cosine transition of US microseconds
//     lowpass=HZ       2nd-order Butterworth low-pass
//     highpass=HZ      2nd-order Butterworth high-pass
//     wow=PCT:HZ       the speed swings by +-PCT percent, HZ times a second
//     drift=PCT        the zero line wanders by up to PCT percent of the peak (period 3 s) and the gain
//                      sinks by up to half of that (period 7 s)
//     swing=DB:SECONDS the gain sinks by DB decibels and comes back, once every SECONDS
//     gain=DB          a constant gain
//     noise=SIGMA      white gaussian noise, standard deviation SIGMA of full scale
//     seed=N           seed of the noise (default 1)
//   and writes a 16-bit mono WAV file of the same sample rate.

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
#include <string>
#include <vector>

#include "wav/WavHeader.h"

namespace {

using Signal = std::vector<double>;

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

bool writeWav(const std::string& path, const Signal& signal, uint32_t rate) {
    const WavHeader h = WavHeader::pcmMono(rate, 16, static_cast<uint32_t>(signal.size() * 2));
    std::vector<uint8_t> bytes(WavHeader::kSize);
    h.toBytes(bytes.data());
    for (double v : signal) {
        const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 32767.0 / 32768.0) * 32768.0));
        bytes.push_back(static_cast<uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A biquad of the audio cookbook (bilinear transform), Q = 1/sqrt(2).
void butterworth(Signal& s, double rate, double hz, bool highPass) {
    const double w0 = 2.0 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w0) / std::numbers::sqrt2;
    const double c = std::cos(w0);
    const double a0 = 1.0 + alpha;
    const double b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
    const double b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : s) {
        const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

// Convolution with a half sine of the given width: an isolated square edge becomes a raised cosine.
void softEdges(Signal& s, double widthSamples) {
    const int n = std::max(1, static_cast<int>(std::lround(widthSamples)));
    std::vector<double> kernel(n);
    double sum = 0;
    for (int k = 0; k < n; ++k)
        sum += kernel[k] = std::sin(std::numbers::pi * (k + 0.5) / n);
    const Signal in = s;
    for (size_t i = 0; i < s.size(); ++i) {
        double v = 0;
        for (int k = 0; k < n; ++k)
            v += kernel[k] * in[i >= static_cast<size_t>(k) ? i - k : 0];
        s[i] = v / sum;
    }
}

// Reads the signal at positions that run ahead and behind: the speed is 1 + depth cos(2 pi hz t).
void wow(Signal& s, double rate, double depth, double hz) {
    const Signal in = s;
    const double w = 2.0 * std::numbers::pi * hz / rate;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = std::clamp(i + depth / w * std::sin(w * i), 0.0, in.size() - 1.0);
        const size_t k = static_cast<size_t>(t);
        const double f = t - k;
        s[i] = k + 1 < in.size() ? in[k] * (1 - f) + in[k + 1] * f : in[k];
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cout << "usage: survey_degrade IN.wav OUT.wav [amp=F lead=MS soft=US lowpass=HZ highpass=HZ "
                     "wow=PCT:HZ\n"
                     "                      drift=PCT swing=DB:SECONDS gain=DB noise=SIGMA seed=N]\n";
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
        for (; part > 0; --part)
            text = text.substr(std::min(text.size(), text.find(':') + 1));
        return std::strtod(text.c_str(), nullptr);
    };

    Signal s;
    uint32_t rate = 0;
    if (!readWav(argv[1], s, rate) || rate == 0) {
        std::cout << "survey_degrade: cannot read " << argv[1] << "\n";
        return 1;
    }
    double peak = 0;
    for (double v : s)
        peak = std::max(peak, std::abs(v));
    const double scale = peak > 0 ? number("amp", 0.7) / peak : 1.0;
    for (double& v : s)
        v *= scale;
    s.insert(s.begin(), static_cast<size_t>(number("lead", 0) / 1000.0 * rate), 0.0);

    if (option.count("soft"))
        softEdges(s, number("soft", 0) * 1e-6 * rate);
    if (option.count("lowpass"))
        butterworth(s, rate, number("lowpass", 0), false);
    if (option.count("highpass"))
        butterworth(s, rate, number("highpass", 0), true);
    if (option.count("wow"))
        wow(s, rate, number("wow", 0) / 100.0, number("wow", 1, 1));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double g = std::pow(10.0, number("gain", 0) / 20.0);
        if (option.count("drift")) {
            const double d = number("drift", 0) / 100.0;
            g *= 1.0 - 0.5 * d * (1.0 - std::cos(2.0 * std::numbers::pi * t / 7.0));
            s[i] += d * number("amp", 0.7) * std::sin(2.0 * std::numbers::pi * t / 3.0);
        }
        if (option.count("swing")) {
            const double dB = number("swing", 0), period = number("swing", 1, 1);
            g *= std::pow(10.0, -dB * (1.0 - std::cos(2.0 * std::numbers::pi * t / period)) / 2.0 / 20.0);
        }
        s[i] *= g;
    }
    if (option.count("noise")) {
        std::mt19937 engine(static_cast<uint32_t>(number("seed", 1)));
        // Box-Muller on the raw engine, so that a seed gives the same noise with every library.
        const double sigma = number("noise", 0);
        for (size_t i = 0; i < s.size(); i += 2) {
            const double u1 = (engine() + 1.0) / 4294967297.0, u2 = (engine() + 1.0) / 4294967297.0;
            const double r = sigma * std::sqrt(-2.0 * std::log(u1));
            s[i] += r * std::cos(2.0 * std::numbers::pi * u2);
            if (i + 1 < s.size())
                s[i + 1] += r * std::sin(2.0 * std::numbers::pi * u2);
        }
    }
    if (!writeWav(argv[2], s, rate)) {
        std::cout << "survey_degrade: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
