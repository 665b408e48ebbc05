/*
 * Turns a tape layout into a run of pulses and silences. The signal is built front to back: the
 * lead-in, then for each block its pilot, its byte frames and its gap. The framing hands over the
 * bits of a byte one by one, and their pulses get the length of a ONE, or twice that for a ZERO,
 * stretched where a damage entry names the bit. The Encoder refers to the caller's layout, which
 * must outlive it.
 */
#include "tools/msxgen/KcsEncoder.h"

namespace msxgen {

namespace {

class Encoder {
public:
    explicit Encoder(const TapeLayout& layout)
        : layout(layout), one(onePulseSamples(layout.sampleRate, layout.baud)) {}

    // Hands the signal over by move, so one Encoder serves one run.
    TapeSignal run() {
        if (layout.leadInMs > 0)
            signal.silence(milliseconds(layout.leadInMs));
        for (size_t b = 0; b < layout.blocks.size(); ++b)
            block(b);
        // The final edge: a half cycle whose end the detector drops, but whose start ends the silence.
        if (!layout.blocks.empty() && layout.blocks.back().gapMs > 0)
            signal.pulse(one);
        return std::move(signal);
    }

private:
    double milliseconds(double ms) const { return ms * layout.sampleRate / 1000.0; }

    void block(size_t b) {
        const TapeBlock& tapeBlock = layout.blocks[b];
        for (uint32_t i = 0; i < tapeBlock.pilotPulses; ++i)
            signal.pulse(one);
        for (size_t y = 0; y < tapeBlock.bytes.size(); ++y)
            frame(b, y, tapeBlock.bytes[y]);
        if (tapeBlock.gapMs > 0) {
            if (layout.closingEdges)
                signal.pulse(one);
            signal.silence(milliseconds(tapeBlock.gapMs));
        }
    }

    void frame(size_t b, size_t y, uint8_t byte) {
        layout.framing.forEachBit(byte, [&](uint8_t value, int dataBit) {
            // A negative dataBit marks a framing bit outside the byte, which no damage entry
            // reaches.
            const double factor = dataBit < 0 ? 1.0 : damageOf(b, y, static_cast<uint32_t>(dataBit));
            const double length = (value ? one : 2.0 * one) * factor;
            for (uint8_t i = 0; i < layout.framing.pulsesOf(value); ++i)
                signal.pulse(length);
        });
    }

    double damageOf(size_t b, size_t y, uint32_t t) const {
        for (const BitDamage& damage : layout.damages) {
            if (damage.block == b && damage.byte == y && damage.bit == t)
                return damage.factor;
        }
        return 1.0;
    }

    const TapeLayout& layout;
    const double one;
    TapeSignal signal;
};

} // namespace

TapeSignal encodeTape(const TapeLayout& layout) {
    return Encoder(layout).run();
}

} // namespace msxgen
