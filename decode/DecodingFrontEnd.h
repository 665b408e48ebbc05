#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "decode/BurstSurvey.h"
#include "decode/DecoderGrammar.h"
#include "tzx/KcsFraming.h"
#include "wav/SampleStream.h"

// The decoding front end: finds the most likely square wave behind the samples under the grammars of
// the signalling families, and gives per sample the level it decided (the bytes of LevelDecision: high,
// low, or none in silence), from which the usual edge rule builds the pulse list.
class DecodingFrontEnd {
public:
    struct Options {
        // The KCS families have the pulses of a ZERO and of a ONE bit of this framing.
        KcsFraming kcsFraming = KcsFraming::msx();
        // KCS blocks may start without a pilot tone, so the KCS grammars are used everywhere.
        bool kcsWithoutPilot = false;
        // Threads that decode bursts at once; 0: one per core. The result does not depend on it.
        unsigned threads = 0;
        // Also give the centred signal.
        bool keepCentred = false;
    };
    struct Result {
        std::vector<int8_t> levels;
        // The centred signal x = v - c, clamped to a signed byte (empty unless asked for).
        std::vector<int8_t> centred;
        // The bursts decoded on their own, each with the silence around it, in order: begin and end sample.
        // What lies between them is silence.
        std::vector<std::pair<uint64_t, uint64_t>> bursts;
    };

    explicit DecodingFrontEnd(const Options& options) : options(options) {}

    // Reads the samples at the stream's resolution, pass by pass.
    Result decode(const SampleStream& samples) const;

private:
    // The families a burst is decoded with: those whose pilot tone shows in it (all of them where none
    // does), and the KCS families wherever a KCS block may start without a pilot.
    FamilySet familiesIn(const BurstSurvey& survey, const BurstSurvey::Burst& burst) const;
    DecoderGrammar grammarFor(const BurstSurvey& survey, const BurstSurvey::Burst& burst,
                              FamilySet families) const;
    // Each writes only the samples of its burst into the result.
    void decodeBurst(const BurstSurvey& survey, const BurstSurvey::Burst& burst, Result& result) const;
    void centreBurst(const BurstSurvey& survey, const BurstSurvey::Burst& burst, Result& result) const;

    Options options;
};
