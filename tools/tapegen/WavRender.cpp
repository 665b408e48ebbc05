#include "tools/tapegen/WavRender.h"

#include <fstream>

#include "player/PulsePatterns.h"
#include "player/TStateTimeline.h"
#include "player/WavRendering.h"
#include "tzx/RomTiming.h"
#include "tzx/TapeClock.h"

namespace tapegen {

namespace {

// The levels 0xE0 and 0x20 around the zero line 0x80 of an 8-bit recording.
constexpr double kAmplitude = 96.0 / 127.0;

// The ROM's blocks on the player's timeline: pilot, syncs and data bits as a #11 block plays them,
// with every pulse stretched by the speed factor, then the closing edge and a pause that lies at the
// zero line and keeps its length whatever the speed.
void play(const std::vector<Bytes>& blocks, const RenderOptions& options, player::SignalSink& sink) {
    player::TStateTimeline line(options.sampleRate, sink);
    const double scale = options.speed;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Bytes& block = blocks[b];
        uint32_t pilot = options.pilotPulses;
        if (pilot == 0)
            pilot =
                !block.empty() && block[0] < 0x80 ? RomTiming::headerPilotPulses : RomTiming::dataPilotPulses;
        player::playTone(line, options.pilotTStates * scale, pilot);
        line.pulse(options.sync1TStates * scale);
        line.pulse(options.sync2TStates * scale);
        player::playDataBits(line, block.data(), block.size(), 8, [&](uint64_t bit, uint8_t value) {
            uint32_t length = value ? options.oneTStates : options.zeroTStates;
            if (options.oddBlock == static_cast<int>(b) && options.oddBit == bit)
                length = options.oddTStates;
            return length * scale;
        });
        // The closing edge: 1 ms at the other level, then silence.
        line.pulse(TapeClock::tStatesPerMs * scale);
        line.hold(player::SignalLevel::ZeroLine,
                  options.pauseMs * static_cast<double>(TapeClock::tStatesPerSecond) / 1000.0);
    }
}

} // namespace

std::vector<uint8_t> renderWav(const std::vector<Bytes>& blocks, const RenderOptions& options) {
    return player::renderWav({options.sampleRate, 8}, player::WaveShape{kAmplitude},
                             [&](player::SignalSink& sink) { play(blocks, options, sink); });
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace tapegen
