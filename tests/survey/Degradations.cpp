/*
 * Computes the faults of a recording sample by sample. Filters, level faults and hum rewrite the
 * signal they are given, while the noise generators and resample return a new one. Nothing is kept
 * between calls except the state of the caller's engine, so the order of the random calls is part
 * of what a seed yields. dataStretches and asymmetricDuty split the signal into runs of equal sign
 * and need exact zeros in the silences, so they belong before noise and filters. asymmetricDuty
 * and resample move samples, so stretches found before them no longer fit afterwards.
 */
#include "tests/survey/Degradations.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace survey {

namespace {

constexpr double kPi = std::numbers::pi;

// One biquad section, run over the signal in place.
void biquad(Signal& s, double b0, double b1, double b2, double a1, double a2) {
    // The history starts at zero, as if silence came before the signal. The coefficients must
    // already be divided by a0.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : s) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The raw input goes into x1 before v is overwritten, since the next two samples need the
        // input and not the output.
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

// Scales without removing the mean. An empty or all-zero signal stays as it is, which avoids a
// division by zero.
void normalizeRms(Signal& s) {
    double sum = 0;
    for (double v : s)
        sum += v * v;
    const double rms = s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
    if (rms > 0)
        for (double& v : s)
            v /= rms;
}

// Sums the power series, each term made from the one before: for x = 2 the terms are 1, 1, 0.25,
// 0.0278 and so on, towards 2.2796. For x = 0 the first new term is 0 and the loop ends with 1.
double besselI0(double x) {
    double term = 1, sum = 1;
    for (int k = 1; term > 1e-12 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

} // namespace

double uniform(std::mt19937& engine) {
    // The engine gives 0 to 2^32 - 1, so this is 1 to 2^32 over 2^32 + 1 and reaches neither end.
    // addWhiteNoise relies on that, as it takes the logarithm.
    return (engine() + 1.0) / 4294967297.0;
}

void addWhiteNoise(Signal& s, double sigma, std::mt19937& engine) {
    for (size_t i = 0; i < s.size(); i += 2) {
        // Separate declarators fix the order of the two draws. Both are made even for a last
        // unpaired sample, so 5 samples use 6 numbers.
        const double u1 = uniform(engine), u2 = uniform(engine);
        const double r = sigma * std::sqrt(-2.0 * std::log(u1));
        s[i] += r * std::cos(2.0 * kPi * u2);
        if (i + 1 < s.size())
            s[i + 1] += r * std::sin(2.0 * kPi * u2);
    }
}

// Walks the runs of equal sign and counts pulses of similar length as a candidate tone. At 10000
// Hz, 100 zeros, 200 pulses of 10 samples and then pulses of 20 put the start of the data at 2100,
// the first pulse more than 25% off the mean.
std::vector<Stretch> dataStretches(const Signal& s, double rate) {
    constexpr size_t kTonePulses = 100;
    constexpr double kToneTolerance = 0.25;
    const auto silence = static_cast<size_t>(0.002 * rate);
    std::vector<Stretch> stretches;
    bool inTone = false, inData = false;
    size_t dataFirst = 0, candidateFirst = 0, candidatePulses = 0;
    double candidateMean = 0;
    const auto closeData = [&](size_t end) {
        // The stretch is empty when a new tone starts right at the pulse that left the old one; it
        // is dropped.
        if (inData && end > dataFirst)
            stretches.push_back({dataFirst, end});
        inData = false;
    };
    for (size_t first = 0; first < s.size();) {
        const int sign = (s[first] > 0) - (s[first] < 0);
        size_t end = first + 1;
        while (end < s.size() && (s[end] > 0) - (s[end] < 0) == sign)
            ++end;
        const auto length = static_cast<double>(end - first);
        if (sign == 0) {
            // A shorter run of zeros is passed over: it neither ends the data nor interrupts the
            // count of equal pulses.
            if (end - first >= silence) {
                closeData(first);
                inTone = false;
                candidatePulses = 0;
            }
        } else if (candidatePulses > 0 &&
                   std::abs(length - candidateMean) <= kToneTolerance * candidateMean) {
            // The running mean counts the new pulse too: after one pulse of 10, a pulse of 11
            // makes it 10.5.
            candidateMean += (length - candidateMean) / static_cast<double>(++candidatePulses);
            if (candidatePulses == kTonePulses) {
                // The tone is only recognised at its 100th pulse, so the data before it is closed
                // back at the tone's first pulse. The test for equality makes this happen once per
                // tone.
                closeData(candidateFirst);
                inTone = true;
            }
        } else {
            if (inTone) {
                inTone = false;
                inData = true;
                dataFirst = first;
            }
            candidateFirst = first;
            candidatePulses = 1;
            candidateMean = length;
        }
        first = end;
    }
    closeData(s.size());
    return stretches;
}

// hz must lie between 0 and rate / 2; just above that alpha turns negative and the filter
// unstable. The outer coefficients are equal and the middle one is twice as large, negative for
// the high-pass, so that its gain at DC is 0.
void butterworth(Signal& s, double rate, double hz, bool highPass) {
    const double w0 = 2.0 * kPi * hz / rate;
    const double alpha = std::sin(w0) / std::numbers::sqrt2;
    const double c = std::cos(w0);
    const double a0 = 1.0 + alpha;
    const double b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
    const double b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
    biquad(s, b0, b1, b0, -2.0 * c / a0, (1.0 - alpha) / a0);
}

// Averages over a half-sine window, which turns a step into a raised cosine: with n = 4 a step
// from 0 to 1 becomes 0.146, 0.5, 0.854, 1. The window only looks back, so edges move later by
// about half its width. A width that rounds to 1 or less changes nothing.
void softEdges(Signal& s, double widthSamples) {
    const int n = std::max(1, static_cast<int>(std::lround(widthSamples)));
    std::vector<double> kernel(n);
    double sum = 0;
    for (int k = 0; k < n; ++k)
        sum += kernel[k] = std::sin(kPi * (k + 0.5) / n);
    const Signal in = s;
    for (size_t i = 0; i < s.size(); ++i) {
        double v = 0;
        // Before the start the first sample is repeated, so the signal does not fade in from zero.
        for (int k = 0; k < n; ++k)
            v += kernel[k] * in[i >= static_cast<size_t>(k) ? i - k : 0];
        s[i] = v / sum;
    }
}

void wow(Signal& s, double rate, double depth, double hz) {
    const Signal in = s;
    const double w = 2.0 * kPi * hz / rate;
    for (size_t i = 0; i < s.size(); ++i) {
        // The slope of this read position is 1 + depth * cos(w * i), the wanted speed. At 44100
        // Hz, a depth of 0.01 at 0.5 Hz shifts it by up to 140 samples; the clamp repeats the end
        // samples where it would leave the signal. hz must not be 0.
        const double t = std::clamp(i + depth / w * std::sin(w * i), 0.0, in.size() - 1.0);
        const size_t k = static_cast<size_t>(t);
        const double f = t - k;
        s[i] = k + 1 < in.size() ? in[k] * (1 - f) + in[k + 1] * f : in[k];
    }
}

void allPass1(Signal& s, double rate, double hz) {
    const double t = std::tan(kPi * hz / rate);
    // Numerator and denominator hold the same coefficients in reverse order, so the gain is 1 at
    // all frequencies and only the phase turns. At hz = rate / 4, a is about 0 and the filter is a
    // delay of one sample.
    const double a = (t - 1.0) / (t + 1.0);
    biquad(s, a, 1.0, 0.0, a, 0.0);
}

void allPass2(Signal& s, double rate, double hz, double q) {
    const double w0 = 2.0 * kPi * hz / rate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double c = std::cos(w0);
    const double a0 = 1.0 + alpha;
    biquad(s, (1.0 - alpha) / a0, -2.0 * c / a0, 1.0, -2.0 * c / a0, (1.0 - alpha) / a0);
}

void comb(Signal& s, double delaySamples, double gain) {
    const Signal in = s;
    // The fraction is interpolated linearly: a delay of 2.25 takes 0.75 of the sample 2 back and
    // 0.25 of the one 3 back. The delay must not be negative.
    const auto whole = static_cast<size_t>(delaySamples);
    const double f = delaySamples - static_cast<double>(whole);
    for (size_t i = 0; i < s.size(); ++i) {
        const double a = i >= whole ? in[i - whole] : 0.0;
        const double b = i >= whole + 1 ? in[i - whole - 1] : 0.0;
        s[i] = (in[i] + gain * (a * (1.0 - f) + b * f)) / (1.0 + gain);
    }
}

void dip(Signal& s, size_t holdStart, size_t holdSamples, size_t rampSamples, double depth) {
    // r runs from 0 at the hold (gain depth) to 1 at the far end of a ramp (gain 1). With
    // rampSamples 0 neither ramp branch is reached, so nothing is divided by 0.
    const auto gainAt = [&](double r) { return depth + (1.0 - depth) * 0.5 * (1.0 - std::cos(kPi * r)); };
    const size_t first = holdStart >= rampSamples ? holdStart - rampSamples : 0;
    const size_t end = std::min(s.size(), holdStart + holdSamples + rampSamples);
    for (size_t i = first; i < end; ++i) {
        double g = depth;
        if (i < holdStart)
            g = gainAt(static_cast<double>(holdStart - i) / static_cast<double>(rampSamples));
        else if (i >= holdStart + holdSamples)
            g = gainAt(static_cast<double>(i + 1 - holdStart - holdSamples) /
                       static_cast<double>(rampSamples));
        s[i] *= g;
    }
}

void dropout(Signal& s, size_t start, size_t lengthSamples) {
    std::fill(s.begin() + static_cast<std::ptrdiff_t>(std::min(start, s.size())),
              s.begin() + static_cast<std::ptrdiff_t>(std::min(start + lengthSamples, s.size())), 0.0);
}

void asymmetricDuty(Signal& s, double share) {
    // The factors add up to 2 and their ratio is 1 + share. For a share of 0.25 they are 1.111 and
    // 0.889, so pulses of 20 samples become 22.22 and 17.78, together still 40.
    const double high = 2.0 * (1.0 + share) / (2.0 + share), low = 2.0 / (2.0 + share);
    Signal out;
    out.reserve(s.size() + s.size() / 8);
    double outStart = 0;
    for (size_t first = 0; first < s.size();) {
        const int sign = (s[first] > 0) - (s[first] < 0);
        size_t end = first + 1;
        while (end < s.size() && (s[end] > 0) - (s[end] < 0) == sign)
            ++end;
        const double factor = sign > 0 ? high : sign < 0 ? low : 1.0;
        const double outEnd = outStart + factor * static_cast<double>(end - first);
        // Each output sample gets the share of the stretched run that it covers, so that an edge
        // between two samples lies where it should on average.
        for (auto j = static_cast<size_t>(outStart); static_cast<double>(j) < outEnd; ++j) {
            const double from = std::max(static_cast<double>(j), outStart);
            const double to = std::min(static_cast<double>(j + 1), outEnd);
            const double at = static_cast<double>(first) + ((from + to) / 2.0 - outStart) / factor;
            // The first sample of a run may already hold the end of the previous run, so it is
            // added to, not replaced.
            if (out.size() <= j)
                out.resize(j + 1, 0.0);
            // The clamp keeps rounding from picking a sample of the neighbouring run, which has
            // another sign.
            out[j] += (to - from) * s[std::clamp(static_cast<size_t>(at), first, end - 1)];
        }
        outStart = outEnd;
        first = end;
    }
    s = std::move(out);
}

void printThrough(Signal& s, size_t offsetSamples, double gain) {
    // Both echoes read the copy; otherwise the earlier one would be echoed again.
    const Signal in = s;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i >= offsetSamples)
            s[i] += gain * in[i - offsetSamples];
        if (i + offsetSamples < in.size())
            s[i] += gain * in[i + offsetSamples];
    }
}

void addHum(Signal& s, double rate, double hz, double peak, std::mt19937& engine) {
    constexpr int kHarmonics = 5;
    double phase[kHarmonics + 1];
    for (int k = 1; k <= kHarmonics; ++k)
        phase[k] = 2.0 * kPi * uniform(engine);
    const auto hum = [&](double t) {
        double v = 0;
        for (int k = 1; k <= kHarmonics; ++k)
            v += std::sin(2.0 * kPi * k * hz * t + phase[k]) / k;
        return v;
    };
    // The peak of the sum depends on the random phases, so it is searched for over one period of
    // the fundamental before scaling.
    double top = 0;
    for (int i = 0; i < 4096; ++i)
        top = std::max(top, std::abs(hum(i / 4096.0 / hz)));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] += peak / top * hum(static_cast<double>(i) / rate);
}

Signal pinkNoise(size_t n, double rate, std::mt19937& engine) {
    Signal out(n, 0.0);
    // Each corner gets white noise of its own and equal variance, so every octave adds about the
    // same power. At 44100 Hz there are ten corners, from 20 to 10240 Hz.
    for (double corner = 20.0; corner < 0.45 * rate; corner *= 2.0) {
        Signal white(n, 0.0);
        addWhiteNoise(white, 1.0, engine);
        // A one-pole low-pass; its output's variance is (1 - a) / (1 + a) of its input's.
        const double a = std::exp(-2.0 * kPi * corner / rate);
        const double scale = std::sqrt((1.0 + a) / (1.0 - a));
        double y = 0;
        for (size_t i = 0; i < n; ++i) {
            y = a * y + (1.0 - a) * white[i];
            out[i] += scale * y;
        }
    }
    normalizeRms(out);
    return out;
}

Signal brownNoise(size_t n, double rate, std::mt19937& engine) {
    Signal out(n, 0.0);
    addWhiteNoise(out, 1.0, engine);
    // The leak keeps the sum from wandering off without bound, as a plain running sum of noise
    // would.
    const double a = std::exp(-2.0 * kPi * 10.0 / rate);
    double y = 0;
    for (double& v : out)
        v = y = a * y + v;
    normalizeRms(out);
    return out;
}

Signal bandNoise(size_t n, double rate, double lowHz, double highHz, std::mt19937& engine) {
    Signal out(n, 0.0);
    addWhiteNoise(out, 1.0, engine);
    for (int pass = 0; pass < 2; ++pass) {
        butterworth(out, rate, lowHz, true);
        // A corner close to half the rate is left out, and the band then runs up to half the rate.
        if (highHz < 0.45 * rate)
            butterworth(out, rate, highHz, false);
    }
    normalizeRms(out);
    return out;
}

Signal resample(const Signal& s, uint32_t fromRate, uint32_t toRate) {
    constexpr double kZeroCrossings = 24, kBeta = 8;
    // Positions are kept as whole fractions so that no rounding error builds up: 44100 to 8000
    // gives up = 80 and down = 441. Neither rate may be 0.
    const uint64_t g = std::gcd(fromRate, toRate), up = toRate / g, down = fromRate / g;
    // The kernel in input samples: cut off at 0.45 of the lower rate.
    const double cutoff = 0.45 * std::min(fromRate, toRate) / fromRate;
    // A lower target rate widens the kernel: 44100 to 8000 gives 147 input samples on either side.
    const double halfWidth = kZeroCrossings / (2.0 * cutoff);
    const auto reach = static_cast<int64_t>(std::ceil(halfWidth));
    const auto kernel = [&](double x) {
        if (std::abs(x) >= halfWidth)
            return 0.0;
        const double r = x / halfWidth, arg = 2.0 * kPi * cutoff * x;
        const double sinc = x == 0 ? 1.0 : std::sin(arg) / arg;
        return sinc * besselI0(kBeta * std::sqrt(1.0 - r * r)) / besselI0(kBeta);
    };
    // The taps of every phase (the fraction of an input sample at which an output sample falls),
    // normalised to a gain of 1 at DC; computed once each when there are not too many phases.
    const auto taps = [&](uint64_t phase) {
        // The position lies between k0 and k0 + 1, so the right side needs one tap more than the
        // left.
        std::vector<double> w(static_cast<size_t>(2 * reach + 2));
        double sum = 0;
        for (int64_t m = -reach; m <= reach + 1; ++m)
            sum += w[static_cast<size_t>(m + reach)] = kernel(static_cast<double>(phase) / up - m);
        for (double& v : w)
            v /= sum;
        return w;
    };
    std::vector<std::vector<double>> table(up <= 4096 ? up : 0);
    const auto outSize = static_cast<size_t>(s.size() * up / down);
    Signal out(outSize, 0.0);
    for (size_t j = 0; j < outSize; ++j) {
        // For up = 80 and down = 441, output sample 1 has at = 441: k0 = 5 and phase 41, which is
        // position 5.5125.
        const uint64_t at = j * down, phase = at % up;
        const auto k0 = static_cast<int64_t>(at / up);
        std::vector<double> own;
        if (table.empty())
            own = taps(phase);
        else if (table[phase].empty())
            table[phase] = taps(phase);
        const std::vector<double>& w = table.empty() ? own : table[phase];
        double v = 0;
        for (int64_t m = -reach; m <= reach + 1; ++m) {
            const int64_t k = k0 + m;
            // Samples outside the signal count as 0 without reweighting the rest, so a level that
            // runs to the ends fades there.
            if (k >= 0 && k < static_cast<int64_t>(s.size()))
                v += w[static_cast<size_t>(m + reach)] * s[static_cast<size_t>(k)];
        }
        out[j] = v;
    }
    return out;
}

} // namespace survey
