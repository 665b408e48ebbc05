#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

// How a WAV file of the tests lays out its samples and chunks: the layouts that recorders and sox
// write besides the canonical 44-byte mono file, and a few damaged ones.
struct WavLayout {
    enum class Coding : uint8_t { Pcm, Float };
    Coding coding = Coding::Pcm;
    uint16_t bits = 16;
    uint16_t channels = 1;
    uint32_t sampleRate = 44100;
    // A 40-byte fmt chunk with the tag 0xFFFE and the coding as its subformat.
    bool extensible = false;
    // Written in place of the tag that the coding gives (a format the readers refuse).
    uint16_t formatTag = 0;
    // Zero bytes at the end of the fmt chunk, which makes it longer than its format needs.
    uint16_t extraFmtBytes = 0;
    // A LIST chunk of odd length (so with a pad byte) before the fmt chunk.
    bool listBeforeFmt = false;
    // RIFF and data sizes of 0xFFFFFFFF, as a recorder writes them when it cannot seek back.
    bool streamingSizes = false;
    // The data chunk before the fmt chunk.
    bool dataBeforeFmt = false;
};

// The bytes of a WAV file of `frames`, each one value per channel in full-scale units (-1.0 to just
// below 1.0). PCM stores value * 2^(bits - 1), truncated and clipped (offset binary for 8 bits), so a
// 16-bit sample s given as s / 32768.0 is stored exactly at every width; float stores the value. Float
// and extensible files get a fact chunk before the data, as sox writes them.
std::vector<uint8_t> wavFileBytes(const WavLayout& layout, const std::vector<std::vector<double>>& frames);

} // namespace test_support
