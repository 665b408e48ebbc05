#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// How a Kansas City Standard tape frames its bytes (block #4B): the pulses of a ZERO and of a ONE
// bit, the leading and trailing bits around the eight data bits, and their order. The defaults are
// MSX: a ZERO is 2 long pulses, a ONE 4 short ones, one start bit 0, two stop bits 1, least
// significant bit first.
struct KcsFraming {
    uint8_t zeroPulses = 2;
    uint8_t onePulses = 4;
    uint8_t leadingValue = 0;
    uint8_t trailingValue = 1;
    uint8_t leadingBits = 1;
    uint8_t trailingBits = 2;
    uint8_t msbFirst = 0;

    static constexpr KcsFraming msx() { return {}; }

    // The framings of other machines' KCS tapes, by the names the generators and the examples use:
    // msx, svi, dragon, atom, sord.
    static std::optional<KcsFraming> named(std::string_view name);

    // From the two configuration bytes of a #4B block (a pulse count of 0 there stands for 16).
    static constexpr KcsFraming fromConfig(uint8_t bitConfig, uint8_t byteConfig) {
        const auto count = [](unsigned nibble) { return static_cast<uint8_t>(nibble == 0 ? 16 : nibble); };
        return {count(bitConfig >> 4),
                count(bitConfig & 0x0F),
                static_cast<uint8_t>(byteConfig >> 5 & 1),
                static_cast<uint8_t>(byteConfig >> 2 & 1),
                static_cast<uint8_t>(byteConfig >> 6),
                static_cast<uint8_t>(byteConfig >> 3 & 3),
                static_cast<uint8_t>(byteConfig & 1)};
    }
    // The two configuration bytes of a #4B block; pulse counts are stored modulo 16 in their nibble.
    constexpr uint8_t bitConfig() const {
        return static_cast<uint8_t>((zeroPulses & 0x0F) << 4 | (onePulses & 0x0F));
    }
    constexpr uint8_t byteConfig() const {
        return static_cast<uint8_t>((leadingBits & 0x03) << 6 | (leadingValue & 0x01) << 5 |
                                    (trailingBits & 0x03) << 3 | (trailingValue & 0x01) << 2 |
                                    (msbFirst & 0x01));
    }

    constexpr uint8_t pulsesOf(uint8_t bit) const { return bit ? onePulses : zeroPulses; }
    constexpr bool operator==(const KcsFraming&) const = default;

    // Calls `bit(value, dataBit)` for every bit of the frame of `byte`, in tape order; `dataBit` is
    // the position of a data bit in tape order (0 to 7), -1 for a leading or trailing bit.
    template <class BitFunction> void forEachBit(uint8_t byte, BitFunction&& bit) const {
        for (uint8_t i = 0; i < leadingBits; ++i)
            bit(leadingValue, -1);
        for (int t = 0; t < 8; ++t)
            bit(static_cast<uint8_t>(msbFirst ? (byte >> (7 - t)) & 1 : (byte >> t) & 1), t);
        for (uint8_t i = 0; i < trailingBits; ++i)
            bit(trailingValue, -1);
    }
};

// The baud rates of the MSX BIOS; a ONE pulse lasts a quarter of a bit's period at the baud rate, a ZERO
// pulse half of it.
inline constexpr std::array<uint32_t, 2> kMsxBaudRates = {1200, 2400};
inline constexpr double kOnePulsesPerBaudPeriod = 4.0;

// The length of a ONE pulse in samples at a baud rate.
constexpr double onePulseSamples(double sampleRate, double baud) {
    return sampleRate / (kOnePulsesPerBaudPeriod * baud);
}
