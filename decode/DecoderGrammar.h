#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tzx/KcsFraming.h"

// The signalling families the decoder knows: Kansas City Standard at 1200 and 2400 baud, and the ZX
// Spectrum's standard speed loading scheme.
enum class SignalFamily : uint8_t { Kcs1200, Kcs2400, StandardSpeed };
constexpr int kSignalFamilyCount = 3;

// A set of families, one bit per family.
using FamilySet = uint8_t;
constexpr FamilySet familyBit(SignalFamily family) {
    return static_cast<FamilySet>(1u << static_cast<unsigned>(family));
}
constexpr FamilySet kAllFamilies = (1u << kSignalFamilyCount) - 1;

// The baud rate of a KCS family.
constexpr uint32_t baudOf(SignalFamily kcs) {
    return kMsxBaudRates[kcs == SignalFamily::Kcs1200 ? 0 : 1];
}

struct GrammarOptions {
    uint32_t sampleRate = 44100;
    // The KCS families have the pulses of a ZERO and of a ONE bit of this framing.
    KcsFraming kcsFraming = KcsFraming::msx();
    FamilySet families = kAllFamilies;
    // The burst ends where the recording ends: its last pulse may be cut short there.
    bool endsRecording = false;
};

// A cost, as the log-likelihood it takes off a path.
using Nats = double;

// The prior of the decoder: which pulse lengths may follow which, as a set of states with a level, a
// range of segment lengths and a cost per segment, and the successions between them with their costs.
// Every pulse state exists at level +1 and -1 and every succession between pulses changes the level; the
// silence state has level 0 and no upper length.
class DecoderGrammar {
public:
    struct Predecessor {
        uint16_t state;
        Nats cost;
    };
    struct State {
        std::string name;
        int8_t level;
        uint32_t minSamples;
        uint32_t maxSamples; // 0: no upper bound
        Nats penalty;
        std::vector<Predecessor> predecessors;

        bool bounded() const { return maxSamples != 0; }
    };

    explicit DecoderGrammar(const GrammarOptions& options);
    // A grammar given state by state (hand-made grammars for tests).
    DecoderGrammar(std::vector<State> states, uint16_t silenceState);

    const std::vector<State>& states() const { return stateList; }
    uint16_t silenceState() const { return silence; }
    // The families of the options whose pulse lengths can be told apart at the sample rate.
    FamilySet families() const { return builtFamilies; }
    // The state of this name, or -1 (tests and diagnostics).
    int find(const std::string& name) const;

private:
    // One class of pulses of a family: its length range and cost, at both levels.
    struct PulseClass {
        uint16_t state[2]; // level +1, level -1
    };
    uint16_t addState(const std::string& name, int8_t level, uint32_t minSamples, uint32_t maxSamples,
                      Nats penalty);
    void link(uint16_t from, uint16_t to, Nats cost);
    // Both levels of a class; `to` follows `from` at the other level.
    void succeed(const PulseClass& from, const PulseClass& to);
    // `endsBurst`: whether a burst normally ends with a pulse of this class, so that silence may follow it
    // at the usual cost.
    PulseClass addClass(const std::string& name, uint32_t minSamples, uint32_t maxSamples, Nats penalty,
                        bool endsBurst);
    void addFamily(const std::string& prefix, const std::vector<PulseClass>& classes,
                   const std::vector<PulseClass>& starts);
    bool addKcs(uint32_t baud, const GrammarOptions& options);
    bool addStandardSpeed(const GrammarOptions& options);

    std::vector<State> stateList;
    uint16_t silence = 0;
    FamilySet builtFamilies = 0;
    // Start classes of every family, for the generic any-pulse; pulse states that may end in silence.
    std::vector<PulseClass> allStarts;
    struct PulseState {
        uint16_t state;
        Nats silenceCost;
    };
    std::vector<PulseState> pulseStates;
};
