#include <gtest/gtest.h>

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
        double cost;
    };
    const Case cases[] = {
        {"K1200.S0+", "K1200.S1-", 0.0},
        {"K1200.S2+", "K1200.S0-", 0.0},
        {"K1200.S2+", "K1200.L0-", 0.0},
        {"K1200.S1+", "K1200.S2-", 0.0},
        {"K1200.L1-", "K1200.S0+", 0.0},
        {"K1200.S1+", "K1200.S0-", -1.0},
        {"K1200.S0+", "K1200.S1+", -1.0},
        {"K1200.L0+", "K1200.S0-", -1.0},
        {"ZX.P+", "ZX.Y1-", 0.0},
        {"ZX.Y2-", "ZX.B1a+", 0.0},
        {"ZX.B0a+", "ZX.B0b-", 0.0},
        {"ZX.B0a+", "ZX.B1b-", -1.0},
        {"ZX.Y1+", "ZX.P-", -1.0},
        {"ZX.B1b+", "ZX.H-", 0.0},
        {"ZX.H+", "ZX.P-", 0.0},
        {"ZX.H+", "ZX.B0b-", -1.0},
        {"ZX.H+", "K1200.S0-", -1.0},
        {"G+", "K1200.L1-", 0.0},
        {"G+", "ZX.P-", 0.0},
        {"G+", "ZX.Y1-", -1.0},
        {"K1200.S0+", "G-", -1.0},
        // Silence after the first pulse of a bit (the closing pulse) or an any-pulse costs 20 nats,
        // after any other pulse 26; leaving silence costs 20.
        {"K1200.S0+", "Z", 20.0},
        {"K1200.H-", "Z", 20.0},
        {"K1200.S2+", "Z", 26.0},
        {"ZX.B1b-", "Z", 26.0},
        {"Z", "ZX.P+", 20.0},
        {"Z", "K2400.S1-", 20.0},
        {"Z", "ZX.B0b+", -1.0},
        {"Z", "ZX.H+", -1.0},
        {"Z", "G-", 20.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(successionCost(grammar, c.from, c.to), c.cost) << c.from << " -> " << c.to;
    EXPECT_EQ(stateNamed(grammar, "K1200.S1-").penalty, 2.0);
    EXPECT_EQ(stateNamed(grammar, "K1200.L0-").penalty, 3.0);
    // Every succession between pulses changes the level.
    for (const DecoderGrammar::State& s : grammar.states()) {
        for (const DecoderGrammar::Predecessor& p : s.predecessors) {
            const DecoderGrammar::State& before = grammar.states()[p.state];
            if (s.level != 0 && before.level != 0) {
                EXPECT_EQ(before.level, -s.level) << before.name << " -> " << s.name;
            }
        }
    }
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
