#include "player/TapePlayer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <sstream>

#include "player/BlockBytes.h"
#include "player/CswPulses.h"
#include "player/GeneralizedData.h"
#include "player/PulsePatterns.h"
#include "player/TStateTimeline.h"
#include "tzx/BlockKinds.h"
#include "tzx/RomTiming.h"
#include "tzx/TapeClock.h"

namespace player {

namespace {

namespace BlockId = TZX_Blocks::BlockId;
namespace Field = TZX_Blocks::Field;

// The variable part of a block (its data), `skip` bytes in: as long as the kind's length field says,
// as far as the image holds it.
struct DataBytes {
    const uint8_t* bytes;
    uint64_t length;
    std::string problem;
};

DataBytes dataBytes(const BlockBytes& block, uint8_t id, uint64_t skip = 0) {
    const TZX_Blocks::BlockKind& kind = TZX_Blocks::kindOf(id);
    const uint64_t lengthAt = Field::lengthOf(id);
    uint64_t declared = 0;
    for (uint8_t i = 0; i < kind.lengthWidth; ++i)
        declared |= uint64_t{block.u8(lengthAt + i)} << (8 * i);
    declared *= kind.lengthUnit;
    const uint64_t announced = declared > skip ? declared - skip : 0;
    const uint64_t offset = Field::variablePartOf(id) + skip;
    const uint64_t length = block.available(offset, announced);
    std::string problem;
    if (declared < skip)
        problem = "it is shorter than its parameters";
    else if (length < announced)
        problem = "it holds " + std::to_string(length) + " of the " + std::to_string(announced) +
                  " data bytes it announces";
    return {block.at(offset), length, problem};
}

void playPauseOf(TStateTimeline& line, const BlockBytes& block, uint8_t id) {
    playPause(line, block.u16(TZX_Blocks::kindOf(id).pauseOffset));
}

// The bits used in the last byte of a data block; a value outside 1 to 8 is taken as a whole byte.
uint8_t usedBits(uint8_t stored) {
    return stored >= 1 && stored <= 8 ? stored : 8;
}

// The signal makers, one per kind; each plays the block with its pause and returns what is wrong
// with the block, or an empty string.
using BlockSignal = std::string (*)(TStateTimeline&, const BlockBytes&);

std::string playStandardSpeed(TStateTimeline& line, const BlockBytes& block) {
    const DataBytes data = dataBytes(block, BlockId::StandardSpeed);
    // The flag byte tells a header (below 128) from data; a block without bytes has no header.
    const bool header = data.length > 0 && data.bytes[0] < 0x80;
    playTone(line, RomTiming::pilotTStates,
             header ? RomTiming::headerPilotPulses : RomTiming::dataPilotPulses);
    line.pulse(RomTiming::sync1TStates);
    line.pulse(RomTiming::sync2TStates);
    playDataBits(line, data.bytes, data.length, 8, RomTiming::zeroTStates, RomTiming::oneTStates);
    playPauseOf(line, block, BlockId::StandardSpeed);
    return data.problem;
}

std::string playTurboSpeed(TStateTimeline& line, const BlockBytes& block) {
    const DataBytes data = dataBytes(block, BlockId::TurboSpeed);
    playTone(line, block.u16(Field::TurboSpeed::pilotTStates), block.u16(Field::TurboSpeed::pilotPulses));
    line.pulse(block.u16(Field::TurboSpeed::sync1TStates));
    line.pulse(block.u16(Field::TurboSpeed::sync2TStates));
    playDataBits(line, data.bytes, data.length, usedBits(block.u8(Field::TurboSpeed::usedBits)),
                 block.u16(Field::TurboSpeed::zeroTStates), block.u16(Field::TurboSpeed::oneTStates));
    playPauseOf(line, block, BlockId::TurboSpeed);
    return data.problem;
}

std::string playPureTone(TStateTimeline& line, const BlockBytes& block) {
    playTone(line, block.u16(Field::PureTone::pulseTStates), block.u16(Field::PureTone::pulses));
    return {};
}

std::string playPulseSequence(TStateTimeline& line, const BlockBytes& block) {
    const uint8_t count = block.u8(Field::PulseSequence::pulses);
    const uint64_t first = Field::PulseSequence::pulseTStates;
    for (uint8_t i = 0; i < count; ++i)
        line.pulse(block.u16(first + 2 * uint64_t{i}));
    return block.size() < first + 2 * uint64_t{count} ? "it holds fewer pulses than it announces" : "";
}

std::string playPureData(TStateTimeline& line, const BlockBytes& block) {
    const DataBytes data = dataBytes(block, BlockId::PureData);
    playDataBits(line, data.bytes, data.length, usedBits(block.u8(Field::PureData::usedBits)),
                 block.u16(Field::PureData::zeroTStates), block.u16(Field::PureData::oneTStates));
    playPauseOf(line, block, BlockId::PureData);
    return data.problem;
}

// One level per sample, most significant bit first; a run of equal samples is one stretch.
std::string playDirectRecording(TStateTimeline& line, const BlockBytes& block) {
    const DataBytes data = dataBytes(block, BlockId::DirectRecording);
    const double tStatesPerSample = block.u16(Field::DirectRecording::sampleTStates);
    const uint8_t lastBits = usedBits(block.u8(Field::DirectRecording::usedBits));
    int runLevel = -1;
    uint64_t runLength = 0;
    const auto endRun = [&] {
        if (runLength > 0)
            line.hold(runLevel ? SignalLevel::High : SignalLevel::Low,
                      static_cast<double>(runLength) * tStatesPerSample);
    };
    for (uint64_t y = 0; y < data.length && !line.exhausted(); ++y) {
        const int bits = y + 1 == data.length ? lastBits : 8;
        for (int k = 7; k > 7 - bits; --k) {
            const int level = (data.bytes[y] >> k) & 1;
            if (level != runLevel) {
                endRun();
                runLevel = level;
                runLength = 0;
            }
            ++runLength;
        }
    }
    endRun();
    playPauseOf(line, block, BlockId::DirectRecording);
    return data.problem;
}

std::string cswProblem(CswStatus status) {
    switch (status) {
    case CswStatus::UnknownCompression:
        return "its compression type is neither RLE nor Z-RLE";
    case CswStatus::DamagedCompression:
        return "its compressed data is damaged";
    case CswStatus::CutPulse:
        return "its data ends inside the length of a pulse";
    default:
        return {};
    }
}

// CSW pulses last a number of samples at the block's own rate; each edge is placed at its exact time
// from the start of the block, so the rate's fractions of a T-state never add up.
std::string playCswRecording(TStateTimeline& line, const BlockBytes& block) {
    const DataBytes body = dataBytes(block, BlockId::CswRecording);
    const uint64_t end = Field::variablePartOf(BlockId::CswRecording) + body.length;
    const uint32_t rate = block.u24(Field::CswRecording::sampleRate);
    const uint32_t announcedPulses = block.u32(Field::CswRecording::pulses);
    std::string problem = body.problem;
    if (rate == 0) {
        problem = "its sampling rate is 0";
    } else if (end > Field::CswRecording::data) {
        const double start = line.tStates();
        const double tStatesPerSample = static_cast<double>(TapeClock::tStatesPerSecond) / rate;
        uint64_t samples = 0;
        uint64_t pulses = 0;
        const CswStatus status =
            decodeCswPulses(block.u8(Field::CswRecording::compression), block.at(Field::CswRecording::data),
                            end - Field::CswRecording::data, [&](uint32_t length) {
                                samples += length;
                                ++pulses;
                                line.pulseUntil(start + static_cast<double>(samples) * tStatesPerSample);
                                return !line.exhausted();
                            });
        if (problem.empty())
            problem = cswProblem(status);
        if (problem.empty() && status == CswStatus::Complete && pulses != announcedPulses)
            problem = "it holds " + std::to_string(pulses) + " pulses, not the " +
                      std::to_string(announcedPulses) + " it announces";
    }
    playPauseOf(line, block, BlockId::CswRecording);
    return problem;
}

std::string playGeneralized(TStateTimeline& line, const BlockBytes& block) {
    std::string problem = playGeneralizedData(line, block);
    playPauseOf(line, block, BlockId::GeneralizedData);
    return problem;
}

std::string playKansasCityStandard(TStateTimeline& line, const BlockBytes& block) {
    namespace At = Field::KansasCityStandard;
    const DataBytes data = dataBytes(block, BlockId::KansasCityStandard, At::parameterBytes);
    playTone(line, block.u16(At::pilotTStates), block.u16(At::pilotPulses));
    playKcsBytes(line, KcsFraming::fromConfig(block.u8(At::bitConfig), block.u8(At::byteConfig)), data.bytes,
                 data.length, block.u16(At::zeroTStates), block.u16(At::oneTStates));
    playPauseOf(line, block, BlockId::KansasCityStandard);
    return data.problem;
}

std::string playSetSignalLevel(TStateTimeline& line, const BlockBytes& block) {
    line.setLevel(block.u8(Field::SetSignalLevel::level) ? SignalLevel::High : SignalLevel::Low);
    return {};
}

// clang-format off
constexpr std::pair<uint8_t, BlockSignal> kBlockSignals[] = {
    {BlockId::StandardSpeed,      playStandardSpeed},
    {BlockId::TurboSpeed,         playTurboSpeed},
    {BlockId::PureTone,           playPureTone},
    {BlockId::PulseSequence,      playPulseSequence},
    {BlockId::PureData,           playPureData},
    {BlockId::DirectRecording,    playDirectRecording},
    {BlockId::CswRecording,       playCswRecording},
    {BlockId::GeneralizedData,    playGeneralized},
    {BlockId::KansasCityStandard, playKansasCityStandard},
    {BlockId::SetSignalLevel,     playSetSignalLevel},
};
// clang-format on

BlockSignal blockSignalOf(uint8_t id) {
    for (const auto& [makerId, maker] : kBlockSignals)
        if (makerId == id)
            return maker;
    return nullptr;
}

// One run through a tape: the position, the loop and the call in progress, and every state the run
// was in when it jumped, so that a jump back into one of them (which would repeat for ever) is found.
class TapeRun {
public:
    TapeRun(const TZX_Class& tape, const PlayOptions& options, SignalSink& sink)
        : tape(tape), options(options), timeline(options.sampleRate, sink) {
        timeline.setLimits(options.maxSamples, options.maxPulses);
    }

    PlayReport run() {
        while (index < tape.getNumBlocks() && withinBounds()) {
            ++report.blocksPlayed;
            if (!playBlock(*tape.getBlock(index)))
                break;
        }
        if (timeline.stretchCount() > 0)
            endRecording();
        report.pulses = timeline.stretchCount();
        report.samples = timeline.samplePosition();
        return std::move(report);
    }

private:
    struct Loop {
        uint64_t start;
        uint32_t remaining;
    };
    struct Call {
        uint64_t block;
        uint16_t next;
        uint16_t count;
    };

    // A tape that ends without a pause stops there, as at a stop-the-tape block: its last pulse gets
    // the closing edge and the gap (1 ms at least). The recording then ends with one more edge and
    // 1 ms after it, so that its last silence is a whole pulse to a pulse detector too, as on a real
    // recording.
    void endRecording() {
        if (!timeline.isAtRest())
            playPause(timeline, std::max<uint32_t>(options.stopGapMs, 1));
        timeline.hold(opposite(timeline.lastSignalLevel()), TapeClock::tStatesPerMs);
    }

    bool withinBounds() {
        blockStartSeconds = timeline.seconds();
        if (timeline.samplePosition() >= options.maxSamples)
            return stop("the tape plays longer than the " + std::to_string(options.maxSamples) +
                        " samples the recording can hold; it ends here");
        if (timeline.stretchCount() >= options.maxPulses)
            return stop("the tape has more than " + std::to_string(options.maxPulses) +
                        " pulses; it ends here");
        if (report.blocksPlayed >= options.maxBlocksPlayed)
            return stop("more than " + std::to_string(options.maxBlocksPlayed) +
                        " blocks played; the tape ends here");
        return true;
    }

    // Plays the block at `index` and moves on; false when playing must stop.
    bool playBlock(const TZX_Blocks::Block& image) {
        const BlockBytes block(image);
        const uint8_t id = image.getId();
        // A block the file ends inside plays with 0xFF for its missing bytes; one warning says what is
        // wrong with it, the signal's own when there is one.
        const char* cutShort = "the file ends inside the block; its missing bytes are taken as 0xFF";
        if (BlockSignal maker = blockSignalOf(id)) {
            std::string problem = maker(timeline, block);
            if (problem.empty() && image.isCutShort())
                problem = cutShort;
            if (!problem.empty())
                warn("#" + hex(id) + ": " + problem);
            ++index;
            return true;
        }
        if (image.isCutShort())
            warn("#" + hex(id) + ": " + cutShort);
        switch (id) {
        case BlockId::Pause: {
            const uint16_t pauseMs = block.u16(TZX_Blocks::kindOf(id).pauseOffset);
            playPause(timeline, pauseMs == 0 ? options.stopGapMs : pauseMs);
            break;
        }
        case BlockId::StopTape48K:
            playPause(timeline, options.stopGapMs);
            break;
        case BlockId::JumpToBlock:
            return jumpTo(static_cast<int64_t>(index) + block.s16(Field::JumpToBlock::relativeJump), "jump");
        case BlockId::LoopStart:
            loop = Loop{index + 1, std::max<uint32_t>(block.u16(Field::LoopStart::repetitions), 1)};
            break;
        case BlockId::LoopEnd:
            if (loop && --loop->remaining > 0) {
                index = loop->start;
                return true;
            }
            loop.reset();
            break;
        case BlockId::CallSequence:
            return startCall(block);
        case BlockId::ReturnFromSequence:
            if (call)
                return returnFromCall();
            break;
        default:
            // Information, groups, selections, glue and the C64 kinds make no signal.
            break;
        }
        ++index;
        return true;
    }

    bool startCall(const BlockBytes& block) {
        const uint16_t count = block.u16(Field::CallSequence::calls);
        if (count == 0) {
            ++index;
            return true;
        }
        if (call)
            return stop("a call sequence inside a called sequence; the tape ends here");
        call = Call{index, 0, count};
        return jumpTo(static_cast<int64_t>(index) + callOffset(0), "call");
    }

    bool returnFromCall() {
        if (++call->next < call->count)
            return jumpTo(static_cast<int64_t>(call->block) + callOffset(call->next), "call");
        index = call->block + 1;
        call.reset();
        return true;
    }

    int16_t callOffset(uint16_t n) const {
        return BlockBytes(*tape.getBlock(call->block)).s16(Field::CallSequence::offsets + 2 * uint64_t{n});
    }

    bool jumpTo(int64_t target, const std::string& what) {
        // A jump just past the last block ends the tape.
        if (target < 0 || static_cast<uint64_t>(target) > tape.getNumBlocks())
            return stop("the " + what + " goes to block " + std::to_string(target) +
                        ", outside the tape; the tape ends here");
        if (++jumps > options.maxJumps)
            return stop("more than " + std::to_string(options.maxJumps) + " jumps; the tape ends here");
        const std::array<uint64_t, 6> state = {static_cast<uint64_t>(target), loop ? loop->start : UINT64_MAX,
                                               loop ? loop->remaining : 0,    call ? call->block : UINT64_MAX,
                                               call ? call->next : 0u,        call ? call->count : 0u};
        if (!seen.insert(state).second)
            return stop("the " + what + " to block " + std::to_string(target) +
                        " repeats what was played before, without end; the tape ends here");
        index = static_cast<uint64_t>(target);
        return true;
    }

    bool stop(const std::string& text) {
        warn(text);
        report.reachedEnd = false;
        return false;
    }

    void warn(const std::string& text) {
        if (report.warnings.size() >= PlayReport::kMaxWarnings) {
            ++report.warningsNotKept;
            return;
        }
        report.warnings.push_back({index, blockStartSeconds, text});
    }

    static std::string hex(uint8_t id) {
        std::ostringstream out;
        out << std::uppercase << std::hex << (id >> 4) << (id & 0x0F);
        return out.str();
    }

    const TZX_Class& tape;
    const PlayOptions& options;
    TStateTimeline timeline;
    PlayReport report;
    uint64_t index = 0;
    std::optional<Loop> loop;
    std::optional<Call> call;
    uint64_t jumps = 0;
    // Where the block being played began, for its warnings.
    double blockStartSeconds = 0.0;
    std::set<std::array<uint64_t, 6>> seen;
};

} // namespace

PlayReport playTape(const TZX_Class& tape, const PlayOptions& options, SignalSink& sink) {
    return TapeRun(tape, options, sink).run();
}

} // namespace player
