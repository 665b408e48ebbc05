#include "decode/DecodingFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "decode/DecoderConditioning.h"
#include "decode/DecoderGrammar.h"
#include "decode/PilotFamilies.h"
#include "decode/SegmentViterbi.h"
#include "wav/LevelDecision.h"
#include "wav/WorkerThreads.h"

namespace {

constexpr uint64_t kPilotStretch = uint64_t{1} << 16;
constexpr FamilySet kKcsFamilies = familyBit(SignalFamily::Kcs1200) | familyBit(SignalFamily::Kcs2400);

int8_t clampToByte(float x) {
    return static_cast<int8_t>(std::clamp(std::lround(x), -128L, 127L));
}

} // namespace

DecodingFrontEnd::Result DecodingFrontEnd::decode(const uint8_t* samples, uint64_t sampleCount,
                                                  uint32_t sampleRate) const {
    Result result;
    result.levels.assign(sampleCount, 0);
    if (options.keepCentred)
        result.centred.assign(sampleCount, 0);
    if (sampleCount == 0 || sampleRate == 0)
        return result;
    const DecoderConditioning conditioning(samples, sampleCount, sampleRate);
    const std::vector<DecoderConditioning::Piece>& pieces = conditioning.pieces();
    for (const DecoderConditioning::Piece& piece : pieces)
        if (piece.decode)
            result.bursts.push_back({piece.begin, piece.end});
    const uint32_t block = conditioning.blockLength();
    const double inverseNoise = 1.0 / (conditioning.noiseSigma() * conditioning.noiseSigma());
    const std::vector<double>& amplitude = conditioning.blockAmplitudes();

    // Pieces are independent: each thread takes the next one and writes only the samples of its piece.
    // A piece is read twice, so that it is never held whole: once to find the pilots, which choose the
    // grammar, and once to decode it.
    const auto decodePiece = [&](const DecoderConditioning::Piece& piece) {
        if (!piece.decode) {
            if (options.keepCentred) {
                PieceConditioner conditioner(conditioning, piece);
                uint64_t at = piece.begin;
                for (std::span<const float> x = conditioner.next(); !x.empty(); x = conditioner.next())
                    for (float value : x)
                        result.centred[at++] = clampToByte(value);
            }
            return;
        }
        // The pilots show as well around the moving mean, which is far cheaper than the centre.
        PilotFamilies pilots(conditioning, piece, sampleRate);
        std::vector<float> around;
        for (uint64_t from = piece.begin; from < piece.end; from += kPilotStretch) {
            const uint64_t to = std::min(piece.end, from + kPilotStretch);
            const std::vector<double> mean =
                conditioning.movingMean(from, to, conditioning.halfWindowLength());
            around.resize(to - from);
            for (uint64_t i = from; i < to; ++i)
                around[i - from] = static_cast<float>(conditioning.sampleValue(i) - mean[i - from]);
            pilots.add(around);
        }
        FamilySet families = pilots.found();
        if (options.kcsWithoutPilot)
            families |= kKcsFamilies;
        if (families == 0)
            families = kAllFamilies;
        GrammarOptions grammarOptions;
        grammarOptions.sampleRate = sampleRate;
        grammarOptions.kcsFraming = options.kcsFraming;
        grammarOptions.families = families;
        grammarOptions.endsRecording = piece.end == sampleCount;
        const DecoderGrammar grammar(grammarOptions);

        std::vector<float> blockCost;
        for (uint64_t j = piece.begin / block; j * block < piece.end; ++j)
            blockCost.push_back(static_cast<float>(amplitude[j] * amplitude[j] * 0.5 * inverseNoise));
        std::span<int8_t> levels(result.levels.data() + piece.begin, piece.end - piece.begin);
        SegmentViterbi viterbi(grammar, std::move(blockCost), block, levels);
        PieceConditioner conditioner(conditioning, piece);
        std::vector<float> evidence;
        uint64_t at = piece.begin;
        for (std::span<const float> x = conditioner.next(); !x.empty(); x = conditioner.next()) {
            evidence.resize(x.size());
            for (size_t i = 0; i < x.size(); ++i) {
                evidence[i] = static_cast<float>(x[i] * amplitude[(at + i) / block] * inverseNoise);
                if (options.keepCentred)
                    result.centred[at + i] = clampToByte(x[i]);
            }
            at += x.size();
            viterbi.add(evidence);
        }
        viterbi.finish();
        for (int8_t& level : levels)
            level = level > 0 ? LevelDecision::high : level < 0 ? LevelDecision::low : LevelDecision::none;
    };

    WorkerThreads::run(pieces.size(), options.threads != 0 ? options.threads : WorkerThreads::count(),
                       [&](size_t p) { decodePiece(pieces[p]); });
    return result;
}
