// The ripping mode: loads and conditions the recording, walks its pulse list offering every position
// to the rippers in a fixed order, and writes what they recognise as a TSX file.
#include "app/RipDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "app/Console.h"
#include "app/Modes.h"
#include "app/RipTapeFile.h"
#include "app/Settings.h"
#include "app/TapeExports.h"
#include "app/WideRecording.h"
#include "rippers/B10_Standard_Ripper.h"
#include "rippers/B12_PureTone_Ripper.h"
#include "rippers/B13_PulseSequence_Ripper.h"
#include "rippers/B15_DirectRecording_Ripper.h"
#include "rippers/B20_Silence_Ripper.h"
#include "rippers/MSX4B_Ripper.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"
#include "wav/DecodingFrontEnd.h"
#include "wav/RobustFrontEnd.h"
#include "wav/WAV_Class.h"

namespace {

constexpr const char* kTapeDescription = "Tape ripped by CASRIP v0.8.3b @brolek51";
constexpr const char* kLoaderId = "MSXLOAD";

constexpr const char* kBlockPrefix = "<<-------------------- ";
constexpr const char* kDetectPrefix = ">>#################### ";
constexpr const char* kStartPrefix = ">>================ ";
constexpr const char* kEndPrefix = "<<================ ";

void printReportLine(const char* prefix, std::string_view text) {
    std::cout << "\x1b[0;32m" << prefix << text << "\x1b[0m"
              << "\n";
}

void printRippedBlock(const TZX_Blocks::Block& block, const char* phrase) {
    std::cout << "\x1b[0;32m" << kBlockPrefix << "BLOCK #" << std::hex << static_cast<unsigned>(block.getId())
              << std::dec << phrase << "\x1b[0m"
              << "\n";
}

TZX_Blocks::BlockWithPause* asBlockWithPause(TZX_Blocks::Block* block) {
    return dynamic_cast<TZX_Blocks::BlockWithPause*>(block);
}

// The rippers of one run and the walk over the pulse list. The recording outlives the rippers, which
// keep references into it.
class RipSession {
public:
    RipSession(WAV_Class& wav, TZX_Class& tape)
        : tape(tape), standard(wav), pureTone(wav), pulseSequence(wav), directRecording(wav), silence(wav),
          msx(wav, settings.kcsZeroPulses, settings.kcsOnePulses, settings.kcsLeadingValue,
              settings.kcsTrailingValue, settings.kcsLeadingBits, settings.kcsTrailingBits,
              settings.kcsMsbFirst, settings.noPilot) {}

    void ripAll();
    void dropTrailingSilence();

private:
    // Tries the rippers in order at the current position; false when none recognises a block.
    bool ripOneBlock();
    void handleSilence(std::unique_ptr<TZX_Blocks::Block> silenceBlock);
    void handleMsxBlock(std::unique_ptr<TZX_Blocks::Block> msxBlock);
    void appendRipped(WAV_Class::BlockRipper& ripper, const char* phrase);
    void dropUnmatchedPulse();

    TZX_Class& tape;
    // Constructed in this order; each construction resets the shared position to the first pulse.
    Rippers::B10_Standard_Ripper standard;
    Rippers::B12_PureTone_Ripper pureTone;
    Rippers::B13_PulseSequence_Ripper pulseSequence;
    Rippers::B15_DirectRecording_Ripper directRecording;
    Rippers::B20_Silence_Ripper silence;
    Rippers::MSX4B_Ripper msx;
    // Blocks on the tape when the walk starts: while the tape holds no more, nothing has been ripped.
    uint64_t blocksBeforeRipping = 0;
    bool loaderHandled = false;
};

void RipSession::ripAll() {
    blocksBeforeRipping = tape.getNumBlocks();
    while (!silence.atEnd()) {
        if (!ripOneBlock()) {
            if (msx.atEnd())
                break;
            dropUnmatchedPulse();
            continue;
        }
        if (silence.atEnd())
            break;
        printReportLine(kDetectPrefix, "START DETECTING BLOCK");
    }
}

bool RipSession::ripOneBlock() {
    if (silence.ripBlock()) {
        handleSilence(std::unique_ptr<TZX_Blocks::Block>(silence.getBlock()));
        return true;
    }
    if (settings.onlyDirectRecording && directRecording.ripBlock()) {
        appendRipped(directRecording, " DIRECT RECORDING BLOCK RIPPED");
        return true;
    }
    if (pureTone.ripBlock()) {
        appendRipped(pureTone, " PURE TONE BLOCK RIPPED");
        return true;
    }
    if (standard.ripBlock()) {
        appendRipped(standard, " STANDARD SPEED BLOCK RIPPED");
        return true;
    }
    if (msx.ripBlock()) {
        std::unique_ptr<TZX_Blocks::Block> msxBlock(msx.getBlock());
        // Without a pilot tone, the pulses ahead of the frames may come as a pulse sequence.
        const bool kcs = msxBlock->getId() == TZX_Blocks::Block4B::Id;
        printRippedBlock(*msxBlock, kcs ? " MSX KCS RIPPED" : " PULSE SEQUENCE RIPPED");
        handleMsxBlock(std::move(msxBlock));
        return true;
    }
    if (pulseSequence.ripBlock()) {
        appendRipped(pulseSequence, " PULSE SEQUENCE RIPPED");
        return true;
    }
    return false;
}

void RipSession::appendRipped(WAV_Class::BlockRipper& ripper, const char* phrase) {
    std::unique_ptr<TZX_Blocks::Block> ripped(ripper.getBlock());
    printRippedBlock(*ripped, phrase);
    tape.addBlock(std::move(ripped));
}

void RipSession::handleSilence(std::unique_ptr<TZX_Blocks::Block> silenceBlock) {
    if (tape.getNumBlocks() == blocksBeforeRipping) {
        // Nothing ripped yet: a tape never starts with a silence.
        if (!msx.atEnd())
            printReportLine(kBlockPrefix, "SKIP SILENCE: IS FIRST BLOCK");
        return;
    }
    if (TZX_Blocks::BlockWithPause* last = asBlockWithPause(tape.getLastBlock())) {
        last->addPause(static_cast<TZX_Blocks::BlockWithPause&>(*silenceBlock).getPause());
        printReportLine(kBlockPrefix, "SILENCE ADDED TO LAST BLOCK");
        return;
    }
    printRippedBlock(*silenceBlock, " SILENCE RIPPED");
    tape.addBlock(std::move(silenceBlock));
}

void RipSession::handleMsxBlock(std::unique_ptr<TZX_Blocks::Block> msxBlock) {
    // Only the first #4B block of the run is examined: when it is an MSX file header, the command that
    // loads the file goes right before it.
    if (msxBlock->getId() == TZX_Blocks::Block4B::Id && !loaderHandled) {
        const auto& kcs = static_cast<const TZX_Blocks::Block4B&>(*msxBlock);
        if (kcs.getMsxHeaderType() != TZX_Blocks::MsxHeader::None)
            tape.addBlock(std::make_unique<TZX_Blocks::Block35>(kLoaderId, kcs.getMsxLoadCommand()));
        loaderHandled = true;
    }
    tape.addBlock(std::move(msxBlock));
}

void RipSession::dropUnmatchedPulse() {
    const float seconds = msx.pulseTime(static_cast<uint32_t>(WAV_Class::BlockRipper::getPulseIndex()));
    msx.nextPulse();
    // A progress mark only at whole seconds, so a long stretch of noise gives a line per second at most.
    if (seconds == std::floor(seconds))
        std::cout << "[" << seconds << "s] none found"
                  << "\n";
}

void RipSession::dropTrailingSilence() {
    while (tape.getLastBlock() && tape.getLastBlock()->getId() == TZX_Blocks::Block20::Id)
        tape.removeLastBlock();
    if (TZX_Blocks::BlockWithPause* last = asBlockWithPause(tape.getLastBlock())) {
        last->setPause(0);
        printReportLine(kBlockPrefix, "SILENCE REMOVED FROM LAST BLOCK");
    }
}

// Whether the recording loaded and can be ripped; prints the header, or the error line.
bool checkRecording(const WAV_Class& wav) {
    if (wav.getSampleCount() == 0) {
        printErrorLine(" Error loading WAV file...");
        return false;
    }
    std::cout << "\n";
    wav.printHeader();
    if (!wav.isSupportedFormat()) {
        std::cout << "\n";
        printErrorLine(" WAV file must be in PCM/Mono and 8/16bits mode...");
        return false;
    }
    std::cout << "\n";
    return true;
}

// The recording through the canonical reader, or through the wide one when -ch chose a signal.
std::optional<WAV_Class> loadRecording() {
    if (settings.channel != ChannelChoice::None)
        return loadWideRecording(settings.wavFileName, settings.channel);
    // Several threads read the file, as many as the conditioning uses.
    std::optional<WAV_Class> wav(std::in_place);
    wav->setChunkPlan(ChunkPlan{settings.threads, 0});
    wav->load(settings.wavFileName);
    if (!checkRecording(*wav))
        return std::nullopt;
    return wav;
}

// Saves one of the intermediate recordings when asked to; a save that fails is skipped silently.
template <typename... Signal>
void saveIntermediate(bool asked, const WAV_Class& wav, const char* fileName, const Signal&... signal) {
    if (!asked)
        return;
    std::cout << "Saving WAV file '" << fileName << "'..."
              << "\n";
    wav.save(fileName, signal...);
}

// -robust in place of the conditioning: its filtered signal stands for the normalised one and its
// level decision for the envelope-filtered one.
void decideLevelsRobustly(WAV_Class& wav) {
    RobustFrontEnd robust(wav.getHeader().SamplesxSec, settings.lowPassHz, ChunkPlan{settings.threads});
    std::cout << "Robust front end (";
    if (robust.lowPassOn())
        std::cout << "low-pass " << std::dec << settings.lowPassHz << " Hz";
    else
        std::cout << "no low-pass";
    std::cout << ")..."
              << "\n";
    const std::span<const uint8_t> samples(wav.getSamples(), static_cast<size_t>(wav.getSampleCount()));
    robust.analyse(samples);
    saveIntermediate(settings.saveNormalized, wav, "wav_normalized.wav", robust.filteredSignal(samples));
    wav.rewriteAsLevels([&robust](std::span<uint8_t> levels) { robust.decide(levels); });
    saveIntermediate(settings.saveEnvelope, wav, "wav_envelopped.wav");
}

// The data of the blocks that a level decision gives whole over one stretch: standard speed blocks whose
// bytes XOR to zero, and KCS blocks ripped without a warning. Blocks of fewer than 3 bytes do not count:
// two equal bytes XOR to zero, which noise in a pilot tone gives easily.
using WholeBlocks = std::vector<std::vector<uint8_t>>;
constexpr size_t kShortestWholeBlock = 3;

// Rips a stretch of level decision on the side, with the console silenced and no questions. It runs
// before the real rip, whose rippers start from the first pulse again; the switches of the ripper base
// are left as they were.
WholeBlocks wholeBlocks(const WavHeader& header, std::span<const int8_t> levels) {
    WAV_Class stretch = WAV_Class::fromSigned(header, std::vector<int8_t>(levels.begin(), levels.end()));
    TZX_Class tape;
    std::ostringstream said;
    std::streambuf* console = std::cout.rdbuf(said.rdbuf());
    const bool interactive = WAV_Class::BlockRipper::isInteractive();
    const bool predictive = WAV_Class::BlockRipper::isPredictive();
    WAV_Class::BlockRipper::setInteractive(false);
    {
        RipSession session(stretch, tape);
        session.ripAll();
    }
    WAV_Class::BlockRipper::setInteractive(interactive);
    WAV_Class::BlockRipper::setPredictive(predictive);
    std::cout.rdbuf(console);

    // Each KCS block's report ends with its "MSX KCS RIPPED" line, in the order of the blocks.
    std::vector<bool> kcsWarned;
    std::istringstream lines(said.str());
    bool warned = false;
    for (std::string line; std::getline(lines, line);) {
        warned = warned || line.find("WARNING") != std::string::npos;
        if (line.find("RIPPED") == std::string::npos)
            continue;
        if (line.find("MSX KCS RIPPED") != std::string::npos)
            kcsWarned.push_back(warned);
        warned = false;
    }
    WholeBlocks whole;
    size_t kcs = 0;
    for (uint64_t b = 0; b < tape.getNumBlocks(); ++b) {
        std::span<const uint8_t> data;
        if (const auto* block = dynamic_cast<const TZX_Blocks::Block10*>(tape.getBlock(b))) {
            uint8_t sum = 0;
            for (uint8_t byte : block->getDataBytes())
                sum ^= byte;
            if (sum == 0)
                data = block->getDataBytes();
        } else if (const auto* block = dynamic_cast<const TZX_Blocks::Block4B*>(tape.getBlock(b))) {
            if (kcs < kcsWarned.size() && !kcsWarned[kcs])
                data = block->getDataBytes();
            ++kcs;
        }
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

// Where the level decision of -robust reads every block whole that the decoder's reads and more, burst
// by burst, the burst keeps it: a threshold keeps the edges of a signal whose levels a filter has bent (a
// strong high-pass), which the decoder's square wave does not follow. Only the stretch from the first to the
// last level the decoder found changes hands, so the noise that -robust turns into pulses in the silence
// around stays out; that mix is what is tried. Returns the bursts so kept.
uint64_t keepRobustReadings(const WavHeader& header, std::span<const int8_t> robustLevels,
                            DecodingFrontEnd::Result& decoded) {
    uint64_t kept = 0;
    for (const auto& [begin, end] : decoded.bursts) {
        const std::span<int8_t> own(decoded.levels.data() + begin, end - begin);
        const auto isLevel = [](int8_t level) { return level != 0; };
        const auto first = std::find_if(own.begin(), own.end(), isLevel);
        if (first == own.end())
            continue;
        const size_t from = static_cast<size_t>(first - own.begin());
        const size_t to =
            own.size() - static_cast<size_t>(std::find_if(own.rbegin(), own.rend(), isLevel) - own.rbegin());
        std::vector<int8_t> mixed(own.begin(), own.end());
        std::copy(robustLevels.begin() + static_cast<std::ptrdiff_t>(begin + from),
                  robustLevels.begin() + static_cast<std::ptrdiff_t>(begin + to),
                  mixed.begin() + static_cast<std::ptrdiff_t>(from));
        if (readsMore(wholeBlocks(header, mixed), wholeBlocks(header, own))) {
            std::copy(mixed.begin(), mixed.end(), own.begin());
            ++kept;
        }
    }
    return kept;
}

// -decode in place of the conditioning: its centred signal stands for the normalised one and its level
// decision for the envelope-filtered one.
void decideLevelsByDecoding(WAV_Class& wav) {
    std::cout << "Decoding front end..."
              << "\n";
    DecodingFrontEnd::Options options;
    options.kcsZeroPulses = settings.kcsZeroPulses;
    options.kcsOnePulses = settings.kcsOnePulses;
    options.kcsWithoutPilot = settings.noPilot;
    options.threads = settings.threads;
    options.keepCentred = settings.saveNormalized;
    DecodingFrontEnd::Result decoded =
        DecodingFrontEnd(options).decode(wav.getSamples(), wav.getSampleCount(), wav.getHeader().SamplesxSec);
    saveIntermediate(settings.saveNormalized, wav, "wav_normalized.wav",
                     WAV_Class::SampleProducer([&decoded](uint64_t first, std::span<uint8_t> out) {
                         for (size_t i = 0; i < out.size(); ++i)
                             out[i] = static_cast<uint8_t>(decoded.centred[first + i] + 128);
                     }));
    decoded.centred = {};
    // The decision of -robust is made in place of the samples, which nothing needs any more; the
    // decoder's, with the bursts that keep -robust's, then takes its place.
    RobustFrontEnd robust(wav.getHeader().SamplesxSec, settings.lowPassHz, ChunkPlan{settings.threads});
    robust.analyse(std::span<const uint8_t>(wav.getSamples(), static_cast<size_t>(wav.getSampleCount())));
    uint64_t kept = 0;
    wav.rewriteAsLevels([&](std::span<uint8_t> levels) {
        robust.decide(levels);
        kept = keepRobustReadings(
            wav.getHeader(),
            std::span<const int8_t>(reinterpret_cast<const int8_t*>(levels.data()), levels.size()), decoded);
        std::copy(decoded.levels.begin(), decoded.levels.end(), levels.begin());
    });
    if (kept != 0)
        std::cout << "Robust front end kept for " << std::dec << kept << " of " << decoded.bursts.size()
                  << " bursts..."
                  << "\n";
    saveIntermediate(settings.saveEnvelope, wav, "wav_envelopped.wav");
}

// Normalisation, the change to signed samples and the envelope filter, with the optional saves of the
// intermediate recordings, or a front end in their place. A direct recording keeps the samples as the
// conditioning leaves them, so -b15 always takes that way.
void conditionRecording(WAV_Class& wav) {
    if (settings.frontEnd == FrontEnd::Robust && !settings.onlyDirectRecording) {
        decideLevelsRobustly(wav);
        return;
    }
    if (settings.frontEnd == FrontEnd::Decode && !settings.onlyDirectRecording) {
        decideLevelsByDecoding(wav);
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

} // namespace

std::unique_ptr<TZX_Blocks::Block32> makeArchiveInfo() {
    return std::make_unique<TZX_Blocks::Block32>(std::vector<std::pair<uint8_t, std::string>>{
        {0x00, "[Full title]"},
        {0x01, "[Software house/publisher]"},
        {0x02, "[Autor(s)]"},
        {0x03, "[Year of publication]"},
        {0x04, "[Language]"},
        {0x05, "[Game/utility type]"},
        {0x06, "[Price]"},
        {0x07, "[Protection scheme/loader]"},
        {0x08, "[Origin]"},
    });
}

int ripRecording() {
    TZX_Class tape;
    std::optional<WAV_Class> recording = loadRecording();
    if (!recording)
        return 1;
    WAV_Class& wav = *recording;
    wav.setChunkPlan(ChunkPlan{settings.threads, 0});
    tape.addBlock(std::make_unique<TZX_Blocks::Block30>(kTapeDescription));
    tape.addBlock(makeArchiveInfo());
    conditionRecording(wav);

    // The rippers keep references into the recording, which outlives them.
    RipSession session(wav, tape);
    std::cout << "Detecting pulse lengths..."
              << "\n\n";
    printReportLine(kStartPrefix, "START RIPPING =========================");
    printReportLine(kDetectPrefix, "START DETECTING BLOCK");
    session.ripAll();
    session.dropTrailingSilence();

    if (!saveTapeReplacing(tape, settings.tsxFileName)) {
        printErrorLine(" Error writing TSX file...");
        return 1;
    }
    printReportLine(kEndPrefix, "END RIPPING ==========================");
    return writeTapeExports(tape);
}

void ripWav() {
    const int exitCode = ripRecording();
    std::cout.flush();
    std::exit(exitCode);
}
