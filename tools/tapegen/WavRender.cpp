#include "tools/tapegen/WavRender.h"

#include <cmath>
#include <fstream>

namespace tapegen {

namespace {

constexpr double CLOCK_HZ = 3500000.0;
constexpr uint8_t HIGH = 0xE0;
constexpr uint8_t LOW = 0x20;
constexpr uint8_t ZERO_LINE = 0x80;

// Square wave on a T-state clock; each edge falls on the sample nearest to its time.
class SquareWave {
public:
    SquareWave(uint32_t sampleRate, double speed) : rate(sampleRate), scale(speed) {}

    void pulse(uint32_t tStates) {
        clock += tStates * scale;
        fillTo(clock, high ? HIGH : LOW);
        high = !high;
    }
    void pause(uint32_t ms) {
        clock += ms * CLOCK_HZ / 1000.0;
        // The level after the pause is the other one than before it, so the first pulse after it
        // starts with an edge.
        fillTo(clock, ZERO_LINE);
    }
    std::vector<uint8_t>& samples() { return out; }

private:
    void fillTo(double tStates, uint8_t level) {
        const auto end = static_cast<size_t>(std::llround(tStates * rate / CLOCK_HZ));
        if (end > out.size())
            out.resize(end, level);
    }

    uint32_t rate;
    double scale;
    double clock = 0;
    bool high = true;
    std::vector<uint8_t> out;
};

void putLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

std::vector<uint8_t> renderWav(const std::vector<Bytes>& blocks, const RenderOptions& options) {
    SquareWave wave(options.sampleRate, options.speed);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Bytes& block = blocks[b];
        uint32_t pilot = options.pilotPulses;
        if (pilot == 0)
            pilot = !block.empty() && block[0] < 0x80 ? 8063 : 3223;
        for (uint32_t i = 0; i < pilot; ++i)
            wave.pulse(options.pilotTStates);
        wave.pulse(options.sync1TStates);
        wave.pulse(options.sync2TStates);
        uint32_t bit = 0;
        for (uint8_t byte : block) {
            for (int k = 7; k >= 0; --k, ++bit) {
                uint32_t length = (byte >> k) & 1 ? options.oneTStates : options.zeroTStates;
                if (options.oddBlock == static_cast<int>(b) && options.oddBit == bit)
                    length = options.oddTStates;
                wave.pulse(length);
                wave.pulse(length);
            }
        }
        // The closing edge: 1 ms at the other level, then silence.
        wave.pulse(3500);
        wave.pause(options.pauseMs);
    }
    const std::vector<uint8_t>& samples = wave.samples();
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    putLittleEndian(file, static_cast<uint32_t>(36 + samples.size()), 4);
    for (char c : std::string("WAVEfmt "))
        file.push_back(static_cast<uint8_t>(c));
    putLittleEndian(file, 16, 4);
    putLittleEndian(file, 1, 2);
    putLittleEndian(file, 1, 2);
    putLittleEndian(file, options.sampleRate, 4);
    putLittleEndian(file, options.sampleRate, 4);
    putLittleEndian(file, 1, 2);
    putLittleEndian(file, 8, 2);
    for (char c : std::string("data"))
        file.push_back(static_cast<uint8_t>(c));
    putLittleEndian(file, static_cast<uint32_t>(samples.size()), 4);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace tapegen
