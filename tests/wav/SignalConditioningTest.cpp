#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "wav/WAV_Class.h"

namespace {

// Offset-binary samples with v = sample - 128 as given.
WAV_Class offsetRecording(uint32_t rate, const std::vector<int>& values) {
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v + 128));
    return WAV_Class::fromOffsetBinary(WavHeader::pcmMono(rate, 8, static_cast<uint32_t>(bytes.size())),
                                       bytes);
}

std::vector<int> offsetValues(const WAV_Class& wav) {
    std::vector<int> values;
    for (uint64_t i = 0; i < wav.getSampleCount(); ++i)
        values.push_back(wav.getSamples()[i] - 128);
    return values;
}

WAV_Class signedRecording(const std::vector<int8_t>& samples) {
    return WAV_Class::fromSigned(WavHeader::pcmMono(44100, 8, static_cast<uint32_t>(samples.size())),
                                 samples);
}

std::vector<int> signedValues(const WAV_Class& wav) {
    std::vector<int> values;
    for (uint64_t i = 0; i < wav.getSampleCount(); ++i)
        values.push_back(static_cast<int8_t>(wav.getSamples()[i]));
    return values;
}

std::vector<int> normalized(uint32_t rate, const std::vector<int>& values) {
    WAV_Class wav = offsetRecording(rate, values);
    wav.normalize();
    return offsetValues(wav);
}

// The local gain as written out window by window, on v = sample - 128, for comparison on longer signals.
std::vector<int> referenceNormalize(size_t window, std::vector<int> v) {
    for (size_t start = 0; start < v.size(); start += window) {
        const size_t end = std::min(v.size(), start + window);
        int maximum = -128;
        int minimum = 127;
        for (size_t i = start; i < end; ++i) {
            if (v[i] > maximum && v[i] > 5)
                maximum = v[i];
            else if (v[i] < minimum && v[i] < -5)
                minimum = v[i];
        }
        for (size_t i = start; i < end; ++i) {
            if (v[i] > 0)
                v[i] = 127 * v[i] / maximum;
            if (v[i] < 0)
                v[i] = -127 * v[i] / minimum;
        }
    }
    return v;
}

// The envelope filter as written out sample by sample, for comparison on longer signals.
std::vector<int> referenceEnvelope(std::vector<int> s) {
    const size_t n = s.size();
    if (n < 3)
        return s;
    for (size_t i = 1; i + 1 < n; ++i) {
        const int m = (s[i - 1] + s[i] + s[i + 1]) / 3;
        if (std::abs(s[i - 1] - m) <= 19 && std::abs(s[i] - m) <= 19 && std::abs(s[i + 1] - m) <= 19)
            s[i - 1] = s[i] = s[i + 1] = m;
    }
    for (size_t i = 1; i + 1 < n; ++i) {
        float sum = static_cast<float>(s[i]) + 0.5f * static_cast<float>(s[i - 1]);
        sum = 2.0f * static_cast<float>(s[i + 1]) + sum;
        s[i] = static_cast<int>(sum / 3.5f);
    }
    return s;
}

} // namespace

TEST(Normalize, WindowLengthIsAQuarterMillisecond) {
    // A peak at sample 0 stretches its own window only: the 3s inside it become 6, those after it 2.
    struct Case {
        uint32_t rate;
        int window;
    };
    const Case cases[] = {{44100, 11}, {48000, 12}, {22050, 5}, {11025, 2}, {8000, 2},
                          {4000, 1},   {3999, 1},   {1000, 1},  {96000, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<int> values(40, 3);
        values[0] = 60;
        std::vector<int> expected(40, 2);
        expected[0] = 127;
        for (int i = 1; i < c.window; ++i)
            expected[i] = 6;
        EXPECT_EQ(normalized(c.rate, values), expected);
    }
}

TEST(Normalize, RescalesEachWindowToItsPeaks) {
    struct Case {
        const char* what;
        std::vector<int> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {"both peaks reach the full range",
         {0, 10, -40, 5, -6, 20, -20, 1, -1, 0, 3},
         {0, 63, -127, 31, -19, 127, -63, 6, -3, 0, 19}},
        {"quiet window: the positive side goes through both rescales",
         {1, 2, 3, 4, 5, -1, -2, -3, -4, -5, 0},
         {0, 1, 2, 3, 4, 1, 2, 3, 4, 5, 0}},
        {"only a negative peak",
         {-50, 5, 1, -6, 0, 0, 0, 0, 0, 0, 0},
         {-127, -10, 0, -15, 0, 0, 0, 0, 0, 0, 0}},
        {"only a positive peak", {60, -5, -1, 6, 0, 0, 0, 0, 0, 0, 0}, {127, 5, 1, 12, 0, 0, 0, 0, 0, 0, 0}},
        {"extremes", {127, -128, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {127, -127, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(normalized(44100, c.in), c.out);
    }
}

TEST(Normalize, LastWindowHoldsWhatIsLeft) {
    // 100 samples at 44100 Hz: windows start at 0, 11, ..., 88, 99. The peak at 99 is alone in its
    // window, so the 3 at 98 is treated as quiet.
    std::vector<int> values(100, 0);
    values[98] = 3;
    values[99] = 60;
    const std::vector<int> out = normalized(44100, values);
    EXPECT_EQ(out[98], 2);
    EXPECT_EQ(out[99], 127);
}

TEST(Normalize, MatchesTheWindowByWindowGainOnLongSignals) {
    // Signals that stress the peak scan, 5000 samples of each kind: the whole range; values around the
    // margins of 5, so that sides stay quiet or peak at exactly 6; both extremes next to the zero line;
    // mostly quiet windows with a rare large value.
    std::mt19937 random(2024);
    const auto next = [&random](int range) { return static_cast<int>(random() % range); };
    const int extremes[] = {-128, 127, 0, 1, -1};
    std::vector<int> values;
    for (int i = 0; i < 5000; ++i)
        values.push_back(next(256) - 128);
    for (int i = 0; i < 5000; ++i)
        values.push_back(next(15) - 7);
    for (int i = 0; i < 5000; ++i)
        values.push_back(extremes[next(5)]);
    for (int i = 0; i < 5000; ++i)
        values.push_back(next(10) ? next(13) - 6 : next(256) - 128);

    // Each rate with the window length it gives; the signal is cut so that the last window is short.
    struct Case {
        uint32_t rate;
        size_t window;
    };
    const Case cases[] = {{44100, 11}, {48000, 12}, {22050, 5}, {12345, 3},
                          {8000, 2},   {3999, 1},   {44099, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::vector<int> signal(values.begin(), values.end() - static_cast<long>(c.window / 2));
        EXPECT_EQ(normalized(c.rate, signal), referenceNormalize(c.window, signal));
    }
}

TEST(ToSigned, FlipsTheTopBit) {
    WAV_Class wav = WAV_Class::fromOffsetBinary(WavHeader::pcmMono(44100, 8, 5), {128, 255, 0, 129, 127});
    wav.toSigned();
    EXPECT_TRUE(wav.hasSignedSamples());
    EXPECT_EQ(signedValues(wav), (std::vector<int>{0, 127, -128, 1, -1}));
}

TEST(EnvelopeFilter, FlattensRipplesAndSmooths) {
    struct Case {
        const char* what;
        std::vector<int8_t> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        // 10, 12, 14 flatten to 12, 12, 12, which smoothing leaves alone.
        {"ripple flattened", {10, 12, 14}, {12, 12, 12}},
        // Mean 13 and 40 is 27 away: no flattening; smoothing gives (0 + 40 + 0) / 3.5.
        {"spike kept", {0, 40, 0}, {0, 11, 0}},
        {"smoothing leans on the next sample", {0, 0, 35}, {0, 20, 35}},
        {"negative results truncate toward zero", {0, 0, -35}, {0, -20, -35}},
        // The second step sees the first step's 20 as the previous sample: (10 + 35 + 70) / 3.5.
        {"smoothing sees its own result", {0, 0, 35, 35}, {0, 20, 32, 35}},
        {"full range", {127, 127, -128, -128}, {127, -18, -112, -128}},
        {"one sample", {90}, {90}},
        {"two samples", {-90, 90}, {-90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WAV_Class wav = signedRecording(c.in);
        wav.envelopeFilter();
        EXPECT_EQ(signedValues(wav), c.out);
    }
}

TEST(EnvelopeFilter, FlatteningSeesItsOwnReplacements) {
    // Step 1 flattens 0, 10, 20 to 10s. Step 2 then sees 10, 10, 40 (mean 20, and 40 is 20 away), so it
    // leaves them; on the samples as they were (10, 20, 40, mean 23) it would have flattened them.
    WAV_Class wav = signedRecording({0, 10, 20, 40});
    wav.envelopeFilter();
    // Smoothing of 10, 10, 10, 40: (10 + 5 + 20) / 3.5 = 10, then (10 + 5 + 80) / 3.5 = 27.1.
    EXPECT_EQ(signedValues(wav), (std::vector<int>{10, 10, 27, 40}));
}

TEST(EnvelopeFilter, MatchesTheStepByStepFilterOnLongSignals) {
    // Triples stepping through the whole range, then noise over the whole range (which reaches every
    // weighted sum of the smoothing), then noise small enough to be flattened most of the time.
    std::vector<int8_t> in;
    for (int a = -128; a <= 127; a += 3)
        for (int b = -128; b <= 127; b += 5)
            for (int c = -128; c <= 127; c += 7)
                in.insert(in.end(), {static_cast<int8_t>(a), static_cast<int8_t>(b), static_cast<int8_t>(c)});
    uint32_t noise = 1;
    for (int i = 0; i < 400000; ++i) {
        noise = noise * 1103515245 + 12345;
        in.push_back(static_cast<int8_t>(noise >> 24));
    }
    for (int i = 0; i < 100000; ++i) {
        noise = noise * 1103515245 + 12345;
        in.push_back(
            static_cast<int8_t>(static_cast<int>((noise >> 24) % 45) - 22 + (i / 50 % 2 ? 60 : -60)));
    }
    WAV_Class wav = signedRecording(in);
    wav.envelopeFilter();
    EXPECT_EQ(signedValues(wav), referenceEnvelope(std::vector<int>(in.begin(), in.end())));
}

TEST(Normalize, EveryValueUnderEveryPairOfPeaks) {
    // Windows of 16 samples (64 kHz) that hold a maximum (or none above the margin), a minimum (or none
    // below it) and then every value those peaks allow, 14 at a time: every rescale the gain can do.
    std::vector<int> values;
    const auto addPair = [&values](int maximum, int minimum) {
        std::vector<int> allowed;
        for (int v = -128; v <= 127; ++v) {
            const bool underMaximum = maximum == -128 ? v <= 5 : v <= maximum;
            const bool overMinimum = minimum == 127 ? v >= -5 : v >= minimum;
            if (underMaximum && overMinimum)
                allowed.push_back(v);
        }
        for (size_t first = 0; first < allowed.size(); first += 14) {
            values.push_back(maximum == -128 ? 0 : maximum);
            values.push_back(minimum == 127 ? 0 : minimum);
            for (size_t k = first; k < first + 14; ++k)
                values.push_back(allowed[std::min(k, allowed.size() - 1)]);
        }
    };
    for (int maximum = -128; maximum <= 127; ++maximum) {
        if (maximum != -128 && maximum <= 5)
            continue;
        for (int minimum = -128; minimum <= 127; ++minimum) {
            if (minimum != 127 && minimum >= -5)
                continue;
            addPair(maximum, minimum);
        }
    }
    EXPECT_EQ(normalized(64000, values), referenceNormalize(16, values));
}
