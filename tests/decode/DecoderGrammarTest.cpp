#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decode/DecoderGrammar.h"

namespace {

const DecoderGrammar::State& stateNamed(const DecoderGrammar& grammar, const std::string& name) {
    const int index = grammar.find(name);
    EXPECT_GE(index, 0) << name;
    return grammar.states().at(static_cast<size_t>(std::max(index, 0)));
}

// The cost of the succession from `from` to `to`, or -1 when there is none.
double successionCost(const DecoderGrammar& grammar, const std::string& from, const std::string& to) {
    const int source = grammar.find(from);
    for (const DecoderGrammar::Predecessor& p : stateNamed(grammar, to).predecessors)
        if (p.state == source)
            return p.cost;
    return -1.0;
}

} // namespace

TEST(DecoderGrammar, PulseLengthsAtTheSampleRate) {
    struct Case {
        uint32_t rate;
        const char* state;
        uint32_t minSamples;
        uint32_t maxSamples;
    };
    // KCS pulses within 0.75-1.3 (short) and 0.8-1.2 (long) of their length, standard speed pulses within
    // their own tolerances; never closer than one sample either side, never below 2 samples.
    const Case cases[] = {
        {44100, "K1200.S0+", 7, 11}, {44100, "K1200.L1-", 15, 22}, {44100, "K2400.S3+", 4, 5},
        {44100, "K2400.L0+", 8, 11}, {22050, "K2400.S0+", 2, 3},   {22050, "K2400.L0+", 4, 5},
        {44100, "ZX.P+", 22, 34},    {44100, "ZX.Y1+", 6, 10},     {44100, "ZX.Y2-", 7, 12},
        {44100, "ZX.B0a+", 8, 14},   {44100, "ZX.B1b-", 17, 28},   {44100, "Z", 44, 0},
        {48000, "Z", 48, 0},         {44100, "K1200.H+", 2, 0},    {44100, "G-", 2, 0},
    };
    for (const Case& c : cases) {
        GrammarOptions options;
        options.sampleRate = c.rate;
        const DecoderGrammar grammar(options);
        const DecoderGrammar::State& s = stateNamed(grammar, c.state);
        EXPECT_EQ(s.minSamples, c.minSamples) << c.rate << " " << c.state;
        EXPECT_EQ(s.maxSamples, c.maxSamples) << c.rate << " " << c.state;
    }
}

TEST(DecoderGrammar, SuccessionsFollowTheFraming) {
    GrammarOptions options;
    options.kcsFraming.zeroPulses = 2;
    options.kcsFraming.onePulses = 3;
    const DecoderGrammar grammar(options);
    struct Case {
        const char* from;
        const char* to;
        bool exists;
    };
    const Case cases[] = {
        {"K1200.S0+", "K1200.S1-", true},
        {"K1200.S2+", "K1200.S0-", true},
        {"K1200.S2+", "K1200.L0-", true},
        {"K1200.S1+", "K1200.S2-", true},
        {"K1200.L1-", "K1200.S0+", true},
        {"K1200.S1+", "K1200.S0-", false},
        {"K1200.S0+", "K1200.S1+", false},
        {"K1200.L0+", "K1200.S0-", false},
        {"ZX.P+", "ZX.Y1-", true},
        {"ZX.Y2-", "ZX.B1a+", true},
        {"ZX.B0a+", "ZX.B0b-", true},
        {"ZX.B0a+", "ZX.B1b-", false},
        {"ZX.Y1+", "ZX.P-", false},
        {"ZX.B1b+", "ZX.H-", true},
        {"ZX.H+", "ZX.P-", true},
        {"ZX.H+", "ZX.B0b-", false},
        {"ZX.H+", "K1200.S0-", false},
        {"G+", "K1200.L1-", true},
        {"G+", "ZX.P-", true},
        {"G+", "ZX.Y1-", false},
        {"K1200.S0+", "G-", false},
        {"K1200.S0+", "Z", true},
        {"K1200.H-", "Z", true},
        {"K1200.S2+", "Z", true},
        {"ZX.B1b-", "Z", true},
        {"Z", "ZX.P+", true},
        {"Z", "K2400.S1-", true},
        {"Z", "ZX.B0b+", false},
        {"Z", "ZX.H+", false},
        {"Z", "G-", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(successionCost(grammar, c.from, c.to) >= 0.0, c.exists) << c.from << " -> " << c.to;

    const auto cost = [&](const char* from, const char* to) { return successionCost(grammar, from, to); };
    const auto penalty = [&](const char* state) { return stateNamed(grammar, state).penalty; };
    // A bit of KCS costs the same whatever its value, spread evenly over its pulses.
    EXPECT_DOUBLE_EQ(3 * penalty("K1200.S1-"), 2 * penalty("K1200.L0-"));
    EXPECT_EQ(penalty("K1200.S0+"), penalty("K1200.S2-"));
    // Silence costs more after any pulse but the first of a bit (which closes a burst) or an any-pulse,
    // and leaving it costs the same whatever follows.
    EXPECT_LT(cost("K1200.S0+", "Z"), cost("K1200.S2+", "Z"));
    EXPECT_EQ(cost("K1200.S0+", "Z"), cost("K1200.H-", "Z"));
    EXPECT_EQ(cost("K1200.S2+", "Z"), cost("ZX.B1b-", "Z"));
    EXPECT_EQ(cost("Z", "ZX.P+"), cost("Z", "K2400.S1-"));
    EXPECT_EQ(cost("Z", "ZX.P+"), cost("Z", "G-"));
    // Every succession between pulses changes the level, and costs less than any way into or out of
    // silence: a burst keeps going rather than break up.
    const uint16_t silence = grammar.silenceState();
    Nats dearestBetweenPulses = 0.0;
    Nats cheapestAtSilence = 1e300;
    for (size_t to = 0; to < grammar.states().size(); ++to) {
        const DecoderGrammar::State& s = grammar.states()[to];
        for (const DecoderGrammar::Predecessor& p : s.predecessors) {
            const DecoderGrammar::State& before = grammar.states()[p.state];
            if (p.state == silence || to == silence) {
                cheapestAtSilence = std::min(cheapestAtSilence, p.cost);
                continue;
            }
            EXPECT_EQ(before.level, -s.level) << before.name << " -> " << s.name;
            dearestBetweenPulses = std::max(dearestBetweenPulses, p.cost);
        }
    }
    EXPECT_LT(dearestBetweenPulses, cheapestAtSilence);
}

TEST(DecoderGrammar, FamiliesAndTheEndOfTheRecording) {
    GrammarOptions options;
    options.families = familyBit(SignalFamily::StandardSpeed);
    const DecoderGrammar zxOnly(options);
    EXPECT_EQ(zxOnly.families(), familyBit(SignalFamily::StandardSpeed));
    EXPECT_EQ(zxOnly.find("K1200.S0+"), -1);
    EXPECT_EQ(zxOnly.find("T+"), -1);

    // At 8000 Hz a 2400 baud pulse is under 1 sample: that family cannot be decoded.
    options.sampleRate = 8000;
    options.families = kAllFamilies;
    options.endsRecording = true;
    const DecoderGrammar slow(options);
    EXPECT_EQ(slow.families(), familyBit(SignalFamily::Kcs1200) | familyBit(SignalFamily::StandardSpeed));
    // The tail, a pulse cut short by the end, follows silence or any pulse at no cost and leads nowhere.
    EXPECT_EQ(successionCost(slow, "Z", "T+"), 0.0);
    EXPECT_EQ(successionCost(slow, "ZX.B0a+", "T-"), 0.0);
    for (const DecoderGrammar::State& s : slow.states())
        for (const DecoderGrammar::Predecessor& p : s.predecessors)
            EXPECT_NE(slow.states()[p.state].name.substr(0, 1), "T") << s.name;
}
