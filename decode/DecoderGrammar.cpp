#include "decode/DecoderGrammar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tzx/RomTiming.h"
#include "tzx/TapeClock.h"

namespace {

// Costs in nats. A bit of KCS costs the same whatever its value, spread over its pulses; a standard
// speed pulse costs little, since a cost per bit above log 2 would favour one ONE bit over two ZERO
// bits of the same duration.
constexpr Nats kKcsBitCost = 6.0;
constexpr Nats kStandardPulseCost = 0.35;
constexpr Nats kAnyPulseCost = 12.0;
constexpr Nats kSilenceEntryCost = 20.0;
// A burst ends with a pulse after its last whole bit: the level the recorder left, or its decay. Silence
// costs more after any pulse but the first of a bit (and the any-pulses), so that this closing pulse,
// weak as it is beside a whole bit, keeps its edge: that edge ends the last bit.
constexpr Nats kEarlySilenceCost = 6.0;
constexpr Nats kSilenceExitCost = 20.0;
// A pulse that the end of the recording cuts short starts from silence at no cost: the edge at its start
// is what ends the silence before it.
constexpr Nats kTailEntryCost = 0.0;
// The shortest silence lasts a millisecond.
constexpr double kSilenceMinSeconds = 0.001;
constexpr uint32_t kShortestPulse = 2;

constexpr double kTStatesPerSecond = TapeClock::tStatesPerSecond;

} // namespace

DecoderGrammar::DecoderGrammar(const GrammarOptions& options) {
    silence = addState(
        "Z", 0,
        std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(kSilenceMinSeconds * options.sampleRate))), 0,
        0.0);
    for (const SignalFamily kcs : {SignalFamily::Kcs1200, SignalFamily::Kcs2400})
        if (options.families & familyBit(kcs) && addKcs(baudOf(kcs), options))
            builtFamilies |= familyBit(kcs);
    if (options.families & familyBit(SignalFamily::StandardSpeed) && addStandardSpeed(options))
        builtFamilies |= familyBit(SignalFamily::StandardSpeed);

    // The generic any-pulse is entered only from silence, so that a burst keeps to one family; it
    // leads to itself or to the start of any family.
    const PulseClass generic = addClass("G", kShortestPulse, 0, kAnyPulseCost, true);
    succeed(generic, generic);
    for (const PulseClass& start : allStarts)
        succeed(generic, start);
    for (int level = 0; level < 2; ++level) {
        link(silence, generic.state[level], kSilenceExitCost);
        for (const PulseClass& start : allStarts)
            link(silence, start.state[level], kSilenceExitCost);
    }
    for (const PulseState& pulse : pulseStates)
        link(pulse.state, silence, pulse.silenceCost);

    // The tail follows silence or any pulse and is followed by nothing, so it can only be the last segment.
    if (options.endsRecording) {
        const std::vector<PulseState> pulses = pulseStates;
        const PulseClass tail = addClass("T", kShortestPulse, 0, 0.0, true);
        for (int level = 0; level < 2; ++level)
            link(silence, tail.state[level], kTailEntryCost);
        for (const PulseState& pulse : pulses)
            link(pulse.state, tail.state[stateList[pulse.state].level > 0 ? 1 : 0], 0.0);
    }
}

DecoderGrammar::DecoderGrammar(std::vector<State> states, uint16_t silenceState)
    : stateList(std::move(states)), silence(silenceState) {}

int DecoderGrammar::find(const std::string& name) const {
    for (size_t i = 0; i < stateList.size(); ++i)
        if (stateList[i].name == name)
            return static_cast<int>(i);
    return -1;
}

uint16_t DecoderGrammar::addState(const std::string& name, int8_t level, uint32_t minSamples,
                                  uint32_t maxSamples, Nats penalty) {
    stateList.push_back({name, level, minSamples, maxSamples, penalty, {}});
    return static_cast<uint16_t>(stateList.size() - 1);
}

void DecoderGrammar::link(uint16_t from, uint16_t to, Nats cost) {
    stateList[to].predecessors.push_back({from, cost});
}

void DecoderGrammar::succeed(const PulseClass& from, const PulseClass& to) {
    link(from.state[0], to.state[1], 0.0);
    link(from.state[1], to.state[0], 0.0);
}

DecoderGrammar::PulseClass DecoderGrammar::addClass(const std::string& name, uint32_t minSamples,
                                                    uint32_t maxSamples, Nats penalty, bool endsBurst) {
    PulseClass pulseClass{};
    pulseClass.state[0] = addState(name + "+", 1, minSamples, maxSamples, penalty);
    pulseClass.state[1] = addState(name + "-", -1, minSamples, maxSamples, penalty);
    const Nats silenceCost = endsBurst ? kSilenceEntryCost : kSilenceEntryCost + kEarlySilenceCost;
    pulseStates.push_back({pulseClass.state[0], silenceCost});
    pulseStates.push_back({pulseClass.state[1], silenceCost});
    return pulseClass;
}

// Every pulse of the family may be followed by the family's own any-pulse, which leads to itself or back
// to a start of the family: a stray pulse inside a burst costs little and keeps the burst's grammar.
void DecoderGrammar::addFamily(const std::string& prefix, const std::vector<PulseClass>& classes,
                               const std::vector<PulseClass>& starts) {
    const PulseClass anyPulse = addClass(prefix + ".H", kShortestPulse, 0, kAnyPulseCost, true);
    for (const PulseClass& pulseClass : classes)
        succeed(pulseClass, anyPulse);
    succeed(anyPulse, anyPulse);
    for (const PulseClass& start : starts)
        succeed(anyPulse, start);
    allStarts.insert(allStarts.end(), starts.begin(), starts.end());
}

namespace {

// The whole samples from lo to hi times the nominal length, but at least one sample either side of it,
// and never below the shortest pulse.
struct Range {
    uint32_t lo;
    uint32_t hi;
};
Range lengthRange(double nominal, double lo, double hi) {
    const double first = std::max<double>(kShortestPulse, std::ceil(std::min(lo * nominal, nominal - 1.0)));
    const double last = std::floor(std::max(hi * nominal, nominal + 1.0));
    if (last < first)
        return {1, 0};
    return {static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
}

} // namespace

bool DecoderGrammar::addKcs(uint32_t baud, const GrammarOptions& options) {
    const uint32_t shortCount = options.kcsFraming.onePulses;
    const uint32_t longCount = options.kcsFraming.zeroPulses;
    const double onePulse = onePulseSamples(options.sampleRate, baud);
    const Range shortRange = lengthRange(onePulse, 0.75, 1.3);
    const Range longRange = lengthRange(2.0 * onePulse, 0.8, 1.2);
    if (shortCount == 0 || longCount == 0 || shortRange.lo > shortRange.hi || longRange.lo > longRange.hi)
        return false;
    std::string prefix = std::to_string(baud);
    prefix.insert(0, 1, 'K');
    std::vector<PulseClass> shorts;
    std::vector<PulseClass> longs;
    for (uint32_t k = 0; k < shortCount; ++k)
        shorts.push_back(addClass(prefix + ".S" + std::to_string(k), shortRange.lo, shortRange.hi,
                                  kKcsBitCost / shortCount, k == 0));
    for (uint32_t k = 0; k < longCount; ++k)
        longs.push_back(addClass(prefix + ".L" + std::to_string(k), longRange.lo, longRange.hi,
                                 kKcsBitCost / longCount, k == 0));
    // The pulses of a bit follow each other; the last pulse of a bit leads to the first of either bit.
    for (uint32_t k = 0; k + 1 < shortCount; ++k)
        succeed(shorts[k], shorts[k + 1]);
    for (uint32_t k = 0; k + 1 < longCount; ++k)
        succeed(longs[k], longs[k + 1]);
    for (const PulseClass& last : {shorts.back(), longs.back()}) {
        succeed(last, shorts.front());
        succeed(last, longs.front());
    }
    std::vector<PulseClass> classes = shorts;
    classes.insert(classes.end(), longs.begin(), longs.end());
    // A burst may start anywhere in a bit: after a dropout the decoder picks the frame up again.
    addFamily(prefix, classes, classes);
    return true;
}

bool DecoderGrammar::addStandardSpeed(const GrammarOptions& options) {
    const double tState = options.sampleRate / kTStatesPerSecond;
    const Range pilotRange = lengthRange(tState * RomTiming::pilotTStates, 0.77, 1.28);
    const Range sync1Range = lengthRange(tState * RomTiming::sync1TStates, 0.7, 1.3);
    const Range sync2Range = lengthRange(tState * RomTiming::sync2TStates, 0.7, 1.3);
    const Range zeroRange = lengthRange(tState * RomTiming::zeroTStates, 0.7, 1.35);
    const Range oneRange = lengthRange(tState * RomTiming::oneTStates, 0.75, 1.3);
    for (const Range& r : {pilotRange, sync1Range, sync2Range, zeroRange, oneRange})
        if (r.lo > r.hi)
            return false;
    const auto add = [&](const char* name, const Range& r) {
        return addClass(std::string("ZX.") + name, r.lo, r.hi, kStandardPulseCost, false);
    };
    const PulseClass pilot = add("P", pilotRange);
    const PulseClass sync1 = add("Y1", sync1Range);
    const PulseClass sync2 = add("Y2", sync2Range);
    const PulseClass zeroA = add("B0a", zeroRange);
    const PulseClass zeroB = add("B0b", zeroRange);
    const PulseClass oneA = add("B1a", oneRange);
    const PulseClass oneB = add("B1b", oneRange);
    succeed(pilot, pilot);
    succeed(pilot, sync1);
    succeed(sync1, sync2);
    succeed(zeroA, zeroB);
    succeed(oneA, oneB);
    for (const PulseClass& from : {sync2, zeroB, oneB}) {
        succeed(from, zeroA);
        succeed(from, oneA);
    }
    addFamily("ZX", {pilot, sync1, sync2, zeroA, zeroB, oneA, oneB}, {pilot, zeroA, oneA});
    return true;
}
