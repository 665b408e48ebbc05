#include "app/FrontEnds.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/RipSession.h"
#include "app/Settings.h"
#include "console/Console.h"
#include "decode/DecodingFrontEnd.h"
#include "robust/RobustFrontEnd.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"
#include "wav/LevelDecision.h"
#include "wav/MemorySamples.h"
#include "wav/ResampledStream.h"

namespace {

// Saves one of the intermediate recordings when asked to; a save that fails ends the run.
template <typename... Signal>
void saveIntermediate(bool asked, const WAV_Class& wav, const char* fileName, const Signal&... signal) {
    if (!asked)
        return;
    std::cout << "Saving WAV file '" << fileName << "'..."
              << "\n";
    if (!wav.save(fileName, signal...))
        throw IntermediateSaveFailed(fileName);
}

// A recording from kLowestResampledRate up to below kLowRate is decided (by -robust or -decode) at the
// whole multiple of its rate that reaches 44.1 kHz: at 8000 or 11025 Hz a pulse of MSX is two samples or
// less, too few for the decoder's pulse lengths, the robust low-pass and followers, and the rippers. Below
// 8000 Hz only slower schemes than the decoder's fit (300 baud); the rippers read their pulses at the
// recording's own rate, and interpolation between its samples would only bend their aliased edges.
constexpr uint32_t kLowestResampledRate = 8000;
constexpr uint32_t kLowRate = 16000;
constexpr uint32_t kDecodingRate = 44100;

// The recording as the default path would load it at the rate of `samples`: its offset-binary bytes, the
// high part of 16-bit samples with the division truncated as the loader takes it.
WAV_Class recordingAt(const WAV_Class& wav, const SampleStream& samples) {
    WavHeader header = wav.getHeader();
    const uint64_t count = samples.sampleCount();
    header.SamplesxSec = samples.sampleRate();
    header.AvgBytesxSec = header.SamplesxSec * header.BlockAlign;
    header.DataSize = static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, count * header.BlockAlign));
    std::vector<uint8_t> bytes(count);
    std::vector<float> values;
    constexpr uint64_t kSlice = uint64_t{1} << 16;
    for (uint64_t from = 0; from < count; from += kSlice) {
        values.resize(std::min(kSlice, count - from));
        samples.read(from, values);
        for (size_t i = 0; i < values.size(); ++i) {
            if (header.BitsxSample == 8) {
                bytes[from + i] =
                    static_cast<uint8_t>(std::clamp<long>(std::lround(values[i] * 128.0f) + 128, 0, 255));
            } else {
                const long sixteen = std::clamp<long>(std::lround(values[i] * 32768.0f), -32768, 32767);
                bytes[from + i] = static_cast<uint8_t>(sixteen / 256 + 128);
            }
        }
    }
    WAV_Class resampled = WAV_Class::fromOffsetBinary(header, std::move(bytes));
    resampled.setChunkPlan(wav.getChunkPlan());
    return resampled;
}

// The multiple of the recording's rate at which the front ends decide and the rippers rip it.
uint32_t decidingFactor(uint32_t rate) {
    return rate >= kLowestResampledRate && rate < kLowRate ? ResampledStream::factorFor(rate, kDecodingRate)
                                                           : 1;
}

// The samples a front end decides: the file's, or for a recording at a low rate the file's resampled
// to the deciding rate, `wav` then standing for the recording at that rate.
class DecidingRate {
public:
    DecidingRate(WAV_Class& wav, const SampleStream& fileSamples) : file(fileSamples) {
        const uint32_t factor = decidingFactor(wav.getHeader().SamplesxSec);
        if (factor <= 1)
            return;
        resampledStream.emplace(fileSamples, factor);
        loaded = std::move(wav);
        wav = recordingAt(loaded, *resampledStream);
    }

    bool resampled() const { return resampledStream.has_value(); }
    const SampleStream& samples() const { return resampledStream ? *resampledStream : file; }

private:
    const SampleStream& file;
    // The recording as loaded stays while the stream may read it.
    WAV_Class loaded;
    std::optional<ResampledStream> resampledStream;
};

// -robust in place of the conditioning: its filtered signal stands for the normalised one and its
// level decision for the envelope-filtered one. A recording at a low rate is decided, and ripped, at a
// multiple of its rate.
void decideLevelsRobustly(WAV_Class& wav, const SampleStream& fileSamples) {
    const DecidingRate deciding(wav, fileSamples);
    const SampleStream& samples = deciding.samples();
    RobustFrontEnd robust(wav.getHeader().SamplesxSec, settings.lowPassHz, ChunkPlan{settings.threads});
    std::cout << "Robust front end (";
    if (robust.lowPassOn())
        std::cout << "low-pass " << std::dec << settings.lowPassHz << " Hz";
    else
        std::cout << "no low-pass";
    if (deciding.resampled())
        std::cout << ", resampled to " << std::dec << wav.getHeader().SamplesxSec << " Hz";
    std::cout << ")..."
              << "\n";
    robust.analyse(samples);
    saveIntermediate(settings.saveNormalized, wav, "wav_normalized.wav", robust.filteredSignal(samples));
    wav.rewriteAsLevels([&](std::span<uint8_t> levels) { robust.decide(samples, levels); });
    saveIntermediate(settings.saveEnvelope, wav, "wav_envelopped.wav");
}

// The data of the blocks that a level decision gives whole over one stretch: standard and turbo speed
// blocks whose bytes XOR to zero, and KCS blocks ripped without a warning. Blocks of fewer than 3 bytes do
// not count: two equal bytes XOR to zero, which noise in a pilot tone gives easily.
using WholeBlocks = std::vector<std::vector<uint8_t>>;
constexpr size_t kShortestWholeBlock = 3;

// Rips a stretch of level decision on the side, with the console quiet and no questions. It runs
// before the real rip, whose rippers start from the first pulse again; the switches of the ripper base
// are left as they were. A KCS block is whole when no warning was noted since the block before it, in
// its own attempt or in declined ones between them.
WholeBlocks wholeBlocks(const WavHeader& header, std::span<const int8_t> levels) {
    WAV_Class stretch = WAV_Class::fromSigned(header, std::vector<int8_t>(levels.begin(), levels.end()));
    TZX_Class tape;
    const bool interactive = WAV_Class::BlockRipper::isInteractive();
    const bool predictive = WAV_Class::BlockRipper::isPredictive();
    WAV_Class::BlockRipper::setInteractive(false);
    std::vector<BlockRecord> records;
    {
        const Console::Quiet quiet;
        RipSession session(stretch, tape);
        session.ripAll();
        records = session.takeRecords();
    }
    WAV_Class::BlockRipper::setInteractive(interactive);
    WAV_Class::BlockRipper::setPredictive(predictive);

    WholeBlocks whole;
    bool warned = false;
    for (const BlockRecord& record : records) {
        warned = warned || record.warnings() != 0;
        if (record.placement != Placement::Block || !record.tapeIndex)
            continue;
        std::span<const uint8_t> data;
        const TZX_Blocks::Block* block = tape.getBlock(*record.tapeIndex);
        std::span<const uint8_t> checked;
        if (const auto* standard = dynamic_cast<const TZX_Blocks::Block10*>(block))
            checked = standard->getDataBytes();
        else if (const auto* turbo = dynamic_cast<const TZX_Blocks::Block11*>(block))
            checked = turbo->getDataBytes();
        if (!checked.empty()) {
            uint8_t sum = 0;
            for (uint8_t byte : checked)
                sum ^= byte;
            if (sum == 0)
                data = checked;
        } else if (const auto* kcs = dynamic_cast<const TZX_Blocks::Block4B*>(block)) {
            if (!warned)
                data = kcs->getDataBytes();
        }
        warned = false;
        if (data.size() >= kShortestWholeBlock)
            whole.emplace_back(data.begin(), data.end());
    }
    return whole;
}

// Whether `other` holds every block of `own` and more.
bool readsMore(WholeBlocks other, const WholeBlocks& own) {
    if (other.size() <= own.size())
        return false;
    for (const std::vector<uint8_t>& block : own) {
        const auto found = std::find(other.begin(), other.end(), block);
        if (found == other.end())
            return false;
        other.erase(found);
    }
    return true;
}

// The level decisions a burst of the decoder may give way to, in the order they are tried.
struct OtherReading {
    std::span<const int8_t> levels;
    bool widen = false; // its stretch goes on past the decoder's last level while its pulses do
    uint64_t kept = 0;  // bursts that kept them
};

// The stretch [from, to) of a burst widened to the pulses of the default path that go on past its end, by
// up to 10 ms: where the decoder ends a block a little early (a last stop bit it took for silence), the
// default path's levels take it to its end, but not into the noise of the silence beyond. (-robust's
// levels ring on after a block that a filter bent: they are not widened.)
std::pair<size_t, size_t> widened(std::span<const int8_t> levels, size_t from, size_t to,
                                  uint32_t sampleRate) {
    const size_t reach = sampleRate / 100;
    const size_t gap = WAV_Class::BlockRipper::kMaxDataPulseSamples;
    const auto isLevel = [&](size_t i) { return levels[i] != 0; };
    size_t last = to;
    for (size_t i = to; i < std::min(levels.size(), to + reach); ++i) {
        if (i - last > gap)
            break;
        if (isLevel(i))
            last = i + 1;
    }
    return {from, last};
}

// Where another level decision reads every block whole that the decoder's reads and more, burst by burst,
// the burst keeps the one that reads the most (the first tried on a tie): -robust's threshold keeps the
// edges of a signal whose levels a filter has bent (a strong high-pass), which the decoder's square wave
// does not follow, and the default path's local gain follows what neither models. Only the stretch from
// the first to the last level the decoder found changes hands (widened a little where the other's pulses
// go on), so the noise that the others turn into pulses in the silence around stays out; that mix is what
// is tried.
void keepBetterReadings(const WavHeader& header, std::span<OtherReading> others,
                        DecodingFrontEnd::Result& decoded) {
    for (const auto& [begin, end] : decoded.bursts) {
        const std::span<int8_t> own(decoded.levels.data() + begin, end - begin);
        const auto isLevel = [](int8_t level) { return level != 0; };
        const auto first = std::find_if(own.begin(), own.end(), isLevel);
        if (first == own.end())
            continue;
        const size_t from = static_cast<size_t>(first - own.begin());
        const size_t to =
            own.size() - static_cast<size_t>(std::find_if(own.rbegin(), own.rend(), isLevel) - own.rbegin());
        // The decoder's own blocks are ripped once, and only when a mix reads something.
        std::optional<WholeBlocks> ownWhole;
        std::vector<int8_t> best;
        size_t bestCount = 0;
        OtherReading* bestOther = nullptr;
        for (OtherReading& other : others) {
            const std::span<const int8_t> theirs = other.levels.subspan(begin, end - begin);
            const auto [otherFrom, otherTo] =
                other.widen ? widened(theirs, from, to, header.SamplesxSec) : std::make_pair(from, to);
            std::vector<int8_t> mixed(own.begin(), own.end());
            std::copy(theirs.begin() + static_cast<std::ptrdiff_t>(otherFrom),
                      theirs.begin() + static_cast<std::ptrdiff_t>(otherTo),
                      mixed.begin() + static_cast<std::ptrdiff_t>(otherFrom));
            // A mix that is the decoder's own levels cannot read more.
            if (std::equal(mixed.begin(), mixed.end(), own.begin()))
                continue;
            const WholeBlocks mixedWhole = wholeBlocks(header, mixed);
            if (mixedWhole.size() <= bestCount)
                continue;
            if (!ownWhole)
                ownWhole = wholeBlocks(header, std::vector<int8_t>(own.begin(), own.end()));
            if (readsMore(mixedWhole, *ownWhole)) {
                best = std::move(mixed);
                bestCount = mixedWhole.size();
                bestOther = &other;
            }
        }
        if (bestOther != nullptr) {
            std::copy(best.begin(), best.end(), own.begin());
            ++bestOther->kept;
        }
    }
}

// The level decision of the default path (the conditioning as the switches ask for it, then the
// thresholds of the pulse detection) as LevelDecision bytes, from a copy of the samples as loaded.
std::vector<int8_t> defaultPathLevels(const WAV_Class& wav) {
    WAV_Class copy = WAV_Class::fromOffsetBinary(
        wav.getHeader(), std::vector<uint8_t>(wav.getSamples(), wav.getSamples() + wav.getSampleCount()));
    copy.setChunkPlan(wav.getChunkPlan());
    if (settings.normalize)
        copy.normalizeToSigned();
    else
        copy.toSigned();
    if (settings.envelope)
        copy.envelopeFilter();
    std::vector<int8_t> levels(copy.getSampleCount());
    const auto* conditioned = reinterpret_cast<const int8_t*>(copy.getSamples());
    for (size_t i = 0; i < levels.size(); ++i) {
        const uint8_t level = PulseLevel::of(conditioned[i]);
        levels[i] = level == PulseLevel::high  ? LevelDecision::highByte
                    : level == PulseLevel::low ? LevelDecision::lowByte
                                               : LevelDecision::noneByte;
    }
    return levels;
}

// -decode in place of the conditioning: its centred signal stands for the normalised one and its level
// decision for the envelope-filtered one. A recording at a low rate is decoded, and ripped, at a multiple
// of its rate.
void decideLevelsByDecoding(WAV_Class& wav, const SampleStream& fileSamples) {
    const DecidingRate deciding(wav, fileSamples);
    if (deciding.resampled()) {
        std::cout << "Decoding front end (resampled to " << std::dec << wav.getHeader().SamplesxSec
                  << " Hz)..."
                  << "\n";
    } else {
        std::cout << "Decoding front end..."
                  << "\n";
    }
    const SampleStream& samples = deciding.samples();
    DecodingFrontEnd::Options options;
    options.kcsFraming = settings.kcsFraming();
    options.kcsWithoutPilot = settings.noPilot;
    options.threads = settings.threads;
    options.keepCentred = settings.saveNormalized;
    DecodingFrontEnd::Result decoded = DecodingFrontEnd(options).decode(samples);
    saveIntermediate(settings.saveNormalized, wav, "wav_normalized.wav",
                     WAV_Class::SampleProducer([&decoded](uint64_t first, std::span<uint8_t> out) {
                         for (size_t i = 0; i < out.size(); ++i)
                             out[i] = static_cast<uint8_t>(decoded.centred[first + i] + 128);
                     }));
    decoded.centred = {};
    // The default path's decision is made on a copy of the samples, -robust's in place of them, which
    // nothing needs any more; the decoder's, with the bursts that keep another's, then takes its place.
    const std::vector<int8_t> standard = defaultPathLevels(wav);
    RobustFrontEnd robust(wav.getHeader().SamplesxSec, settings.lowPassHz, ChunkPlan{settings.threads});
    robust.analyse(samples);
    OtherReading others[2];
    wav.rewriteAsLevels([&](std::span<uint8_t> levels) {
        robust.decide(samples, levels);
        others[0].levels =
            std::span<const int8_t>(reinterpret_cast<const int8_t*>(levels.data()), levels.size());
        others[1].levels = standard;
        others[1].widen = true;
        keepBetterReadings(wav.getHeader(), others, decoded);
        std::copy(decoded.levels.begin(), decoded.levels.end(), levels.begin());
    });
    if (others[0].kept != 0)
        std::cout << "Robust front end kept for " << std::dec << others[0].kept << " of "
                  << decoded.bursts.size() << " bursts..."
                  << "\n";
    if (others[1].kept != 0)
        std::cout << "Default path kept for " << std::dec << others[1].kept << " of " << decoded.bursts.size()
                  << " bursts..."
                  << "\n";
    saveIntermediate(settings.saveEnvelope, wav, "wav_envelopped.wav");
}

} // namespace

// Normalisation, the change to signed samples and the envelope filter, with the optional saves of the
// intermediate recordings, or a front end in their place. A direct recording keeps the samples as the
// conditioning leaves them, so -b15 always takes that way.
void conditionRecording(WAV_Class& wav, const SampleStream* fullResolution) {
    if (effectiveFrontEnd() != FrontEnd::Standard) {
        const OffsetBinarySamples own(std::span<const uint8_t>(wav.getSamples(), wav.getSampleCount()),
                                      wav.getHeader().SamplesxSec);
        const SampleStream& samples = fullResolution ? *fullResolution : own;
        if (effectiveFrontEnd() == FrontEnd::Robust)
            decideLevelsRobustly(wav, samples);
        else
            decideLevelsByDecoding(wav, samples);
        return;
    }
    if (settings.normalize) {
        std::cout << "Normalize signal..."
                  << "\n";
        // The change to signed bytes goes with the gain; the save writes offset binary either way.
        wav.normalizeToSigned();
        saveIntermediate(settings.saveNormalized, wav, "wav_normalized.wav");
    } else {
        wav.toSigned();
    }
    if (settings.envelope) {
        std::cout << "Enveloppe filter correction..."
                  << "\n";
        wav.envelopeFilter();
        saveIntermediate(settings.saveEnvelope, wav, "wav_envelopped.wav");
    }
}

FrontEnd effectiveFrontEnd() {
    return settings.onlyDirectRecording ? FrontEnd::Standard : settings.frontEnd;
}

const char* frontEndName(FrontEnd frontEnd) {
    switch (frontEnd) {
    case FrontEnd::Robust:
        return "robust";
    case FrontEnd::Decode:
        return "decode";
    case FrontEnd::Standard:
        break;
    }
    return "standard";
}
