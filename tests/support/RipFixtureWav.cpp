// Writes the named test recordings of the ripping cases as WAV files:
//
//     rip_fixture_wav NAME FILE
//
// Each recording is described by what is on its tape (pulses, silences), so a case says exactly what
// the rippers see. A few names write damaged or unsupported headers instead.
//
//     rip_fixture_wav patch FILE OFFSET WIDTH VALUE
//
// overwrites a little-endian field of WIDTH bytes (1 to 4) at OFFSET of an existing file, so a case can
// make any recording's header lie; `rip_fixture_wav list` prints the names.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/SignalBuilder.h"

using test_support::SignalBuilder;

namespace {

using Bytes = std::vector<uint8_t>;

// Pulse lengths spread over [low, high] in an order without runs of equal pulses, so that no tone or
// data ripper finds anything in them.
std::vector<uint32_t> irregularPulses(uint32_t count, uint32_t low, uint32_t high) {
    std::vector<uint32_t> lengths;
    uint32_t state = 12345;
    for (uint32_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        lengths.push_back(low + (state >> 16) % (high - low + 1));
    }
    return lengths;
}

void putU16(Bytes& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void putU32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A short tone recording with its header changed by `patch`.
Bytes patchedHeader(const std::function<void(Bytes&)>& patch) {
    Bytes bytes = SignalBuilder(44100).repeat(27, 60).silence(4410).wavFileBytes();
    patch(bytes);
    return bytes;
}

// A standard speed data block at 22050 Hz: pilot, two sync pulses, then each bit as two pulses (short
// for 0, long for 1), most significant bit first, and the XOR of the bytes as the last byte.
SignalBuilder& standardBlock(SignalBuilder& signal, std::vector<uint8_t> bytes) {
    uint8_t checksum = 0;
    for (uint8_t b : bytes)
        checksum ^= b;
    bytes.push_back(checksum);
    signal.repeat(14, 200).pulses({4, 5});
    for (uint8_t b : bytes) {
        for (int bit = 7; bit >= 0; --bit)
            signal.repeat((b >> bit & 1) ? 11 : 5, 2);
    }
    return signal;
}

// An MSX block at 44100 Hz and 1200 baud, as the rippers see it without conditioning: a pilot of
// ONE pulses averaging 9.2 samples (1198 baud), then each byte framed by a start bit of value 0 and two
// stop bits of value 1, least significant bit first; a ZERO bit is two pulses of 18 samples, a ONE bit
// four of 9. A last pulse closes the data (the silence that follows lengthens it).
SignalBuilder& msxBlock(SignalBuilder& signal, const std::vector<uint8_t>& bytes) {
    for (int i = 0; i < 500; ++i)
        signal.pulses({9, 9, 9, 9, 10});
    const auto bit = [&signal](bool one) { one ? signal.repeat(9, 4) : signal.repeat(18, 2); };
    for (uint8_t b : bytes) {
        bit(false);
        for (int n = 0; n < 8; ++n)
            bit((b >> n & 1) != 0);
        bit(true);
        bit(true);
    }
    return signal.pulse(9);
}

// Bytes in the Dragon/CoCo framing at 44100 Hz, as the rippers see them without conditioning: no
// framing bits, least significant bit first, a ONE bit two pulses of 9 samples, a ZERO bit two of 18.
SignalBuilder& dragonBits(SignalBuilder& signal, const std::vector<uint8_t>& bytes, int firstBit = 0) {
    for (uint8_t b : bytes) {
        for (int n = firstBit; n < 8; ++n)
            signal.repeat((b >> n & 1) ? 9 : 18, 2);
        firstBit = 0;
    }
    return signal;
}

// A PCM mono 8-bit file at 44100 Hz holding exactly these sample bytes.
Bytes headerAndSamples(const Bytes& samples) {
    Bytes bytes(WavHeader::kSize);
    WavHeader::pcmMono(44100, 8, static_cast<uint32_t>(samples.size())).toBytes(bytes.data());
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return bytes;
}

struct Fixture {
    const char* name;
    std::function<Bytes()> make;
};

const Fixture kFixtures[] = {
    // A silence before the first block, a pure tone, and the silence after it.
    {"lead_silence_tone",
     [] { return SignalBuilder(44100).silence(4410).repeat(27, 120).silence(22050).wavFileBytes(); }},
    // Only silence: a single long pulse.
    {"silence_only", [] { return SignalBuilder(44100).pulse(200).silence(44100).wavFileBytes(); }},
    // No level change at all: no pulse.
    {"flat", [] { return SignalBuilder(44100).silence(8820).closingEdge(false).wavFileBytes(); }},
    // Tones of 49 and 50 pulses, each ended by a silence (the silence lengthens the last pulse given).
    {"tones_49_50",
     [] {
         return SignalBuilder(44100).repeat(27, 50).silence(8820).repeat(27, 51).silence(8820).wavFileBytes();
     }},
    // A tone, a silence, a run of short pulses, a silence, another tone and a last silence.
    {"tone_silence_pulses_silence",
     [] {
         return SignalBuilder(44100)
             .repeat(27, 100)
             .silence(22050)
             .pulses(irregularPulses(20, 25, 43))
             .silence(11025)
             .repeat(20, 80)
             .silence(4410)
             .wavFileBytes();
     }},
    // 200 equal pulses that run straight into two short pulses and data-like pulses, then a silence.
    {"tone_into_sync",
     [] {
         return SignalBuilder(44100)
             .repeat(15, 200)
             .pulses({5, 6})
             .pulses(irregularPulses(40, 25, 43))
             .silence(8820)
             .wavFileBytes();
     }},
    // 601 short pulses and a silence: 600 short pulses and a long one.
    {"pulses_600",
     [] { return SignalBuilder(44100).pulses(irregularPulses(601, 25, 43)).silence(8820).wavFileBytes(); }},
    // Pulses of 44 samples are still short for a pulse sequence; 45 samples end it.
    {"pulses_44_45",
     [] {
         return SignalBuilder(44100).pulses({30, 44, 26, 40, 45, 30, 44, 28}).silence(4410).wavFileBytes();
     }},
    // Noise inside a silence: a 5-sample pulse followed by a 100-sample pulse stays in the silence; a
    // 30-sample pulse ends it.
    {"silence_noise",
     [] {
         return SignalBuilder(44100)
             .repeat(27, 100)
             .silence(8820)
             .pulses({5, 100})
             .silence(8820)
             .repeat(27, 100)
             .silence(8820)
             .pulses({30, 35, 28})
             .silence(8820)
             .wavFileBytes();
     }},
    // Pulses of 3, 5 and 4 samples starting high, nothing else.
    {"direct_3_5_4",
     [] {
         return SignalBuilder(44100).pulses({3, 5, 4}).wavFileBytes();
     }},
    // Direct recording material at three sample rates: 8 samples in all, so the last byte is full.
    {"direct_22050",
     [] {
         return SignalBuilder(22050).pulses({2, 3, 3}).wavFileBytes();
     }},
    {"direct_48000",
     [] {
         return SignalBuilder(48000).pulses({4, 2, 2}).wavFileBytes();
     }},
    // A tone and short pulses, each followed by a silence; with direct recording on, each becomes a #15
    // block and the silences become their pauses.
    {"tone_pulses_silences",
     [] {
         return SignalBuilder(44100)
             .repeat(27, 100)
             .silence(22050)
             .pulses(irregularPulses(30, 25, 43))
             .silence(4410)
             .wavFileBytes();
     }},
    // Silences too long for a 16-bit pause: 70 s after a tone.
    {"long_silence",
     [] {
         return SignalBuilder(22050)
             .repeat(13, 100)
             .silence(22050 * 70)
             .repeat(13, 100)
             .silence(2205)
             .wavFileBytes();
     }},
    // A standard speed block followed by 40 s of silence, a noise pulse and 40 s more: both silences end
    // up in the block's pause, which holds at most 65535 ms. A tone and a short silence follow.
    {"standard_block_long_silences",
     [] {
         SignalBuilder signal(22050);
         standardBlock(signal, {0xFF, 0x12, 0x34});
         return signal.pulse(100)
             .silence(22050 * 40)
             .pulses({5, 100})
             .silence(22050 * 40)
             .repeat(14, 100)
             .silence(2205)
             .wavFileBytes();
     }},
    // An MSX block, 0.5 s of silence, seven pulses of 45 samples and 0.5 s more, then a tone and a short
    // silence. The MSX ripper takes the first silence as the block's pause and stops at the 45-sample
    // pulses (none of them is longer than 49 samples); the silence ripper takes them with the second
    // silence, which then lengthens the block's pause.
    {"msx_block_split_gap",
     [] {
         SignalBuilder signal(44100);
         msxBlock(signal, {0x3C, 0xA5});
         return signal.silence(22050)
             .repeat(45, 7)
             .silence(22050)
             .repeat(27, 100)
             .silence(4410)
             .wavFileBytes();
     }},
    // A Dragon/CoCo block whose recording starts inside a leader byte (its last three bits), then
    // sixteen whole 0x55 leader bytes, the sync byte 0x3C, a short block and the trailer byte.
    {"dragon_leader_cut",
     [] {
         SignalBuilder signal(44100);
         signal.silence(4410);
         dragonBits(signal, {0x55}, 5);
         dragonBits(signal, std::vector<uint8_t>(16, 0x55));
         dragonBits(signal, {0x3C, 0x01, 0x03, 0x41, 0x42, 0x43, 0xCA, 0x55});
         return signal.pulse(9).silence(4410).wavFileBytes();
     }},
    // A pure tone recorded with 16-bit samples.
    {"tone_16bit", [] { return SignalBuilder(44100, 16).repeat(27, 80).silence(4410).wavFileBytes(); }},
    // A small recording for the saves of the conditioned samples.
    {"small_tone", [] { return SignalBuilder(44100).repeat(27, 60).silence(441).wavFileBytes(); }},
    // Damaged or unsupported headers.
    {"bad_riff_id", [] { return patchedHeader([](Bytes& b) { std::memcpy(&b[0], "RIFX", 4); }); }},
    {"bad_wave_id", [] { return patchedHeader([](Bytes& b) { std::memcpy(&b[8], "WAVF", 4); }); }},
    {"bad_fmt_id", [] { return patchedHeader([](Bytes& b) { std::memcpy(&b[12], "FMT ", 4); }); }},
    {"bits_24", [] { return patchedHeader([](Bytes& b) { putU16(b, 34, 24); }); }},
    {"stereo_16",
     [] {
         return patchedHeader([](Bytes& b) {
             putU16(b, 22, 2);
             putU16(b, 34, 16);
             putU16(b, 32, 4);
             putU32(b, 28, 44100 * 4);
         });
     }},
    {"fmt_18", [] { return patchedHeader([](Bytes& b) { putU32(b, 16, 18); }); }},
    {"data_size_0", [] { return patchedHeader([](Bytes& b) { putU32(b, 40, 0); }); }},
    // The shortest recordings: no sample, one sample, and two samples on either side of the zero line.
    {"samples_0", [] { return headerAndSamples({}); }},
    {"samples_1", [] { return headerAndSamples({200}); }},
    {"samples_2",
     [] {
         return headerAndSamples({50, 200});
     }},
};

// Overwrites a little-endian field of an existing file in place.
int patchFile(const std::string& path, const std::string& offset, const std::string& width,
              const std::string& value) {
    const unsigned long at = std::stoul(offset);
    const unsigned long bytes = std::stoul(width);
    const unsigned long long number = std::stoull(value);
    if (bytes < 1 || bytes > 4)
        return 2;
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(at));
    for (unsigned long i = 0; i < bytes; ++i)
        file.put(static_cast<char>(number >> (8 * i)));
    return file ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "patch")
        return patchFile(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 2 && std::string(argv[1]) == "list") {
        for (const Fixture& fixture : kFixtures)
            std::cout << fixture.name << "\n";
        return 0;
    }
    if (argc != 3) {
        std::cout << "usage: rip_fixture_wav NAME FILE | patch FILE OFFSET WIDTH VALUE | list\n";
        return 2;
    }
    for (const Fixture& fixture : kFixtures) {
        if (fixture.name != std::string(argv[1]))
            continue;
        const Bytes bytes = fixture.make();
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return out ? 0 : 1;
    }
    std::cout << "unknown fixture: " << argv[1] << "\n";
    return 2;
}
