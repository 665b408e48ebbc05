// wav_variant: writes a mono 16-bit PCM WAV file (msxgen -bits 16) again in another layout, for the
// cases of -ch: more channels, wider or float samples, the extensible fmt chunk, extra chunks,
// streaming sizes, and layouts the reader refuses.
//
// Usage: wav_variant KIND IN.wav OUT.wav

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/WavLayouts.h"

namespace {

using test_support::WavLayout;

struct Variant {
    const char* name;
    WavLayout layout;
    int signalChannel; // the only channel that carries the signal; -1: all of them
};

std::vector<Variant> variants() {
    using Coding = WavLayout::Coding;
    return {
        {"stereo16", {.channels = 2}, -1},
        {"right16", {.channels = 2}, 1},
        {"float32_right", {.coding = Coding::Float, .bits = 32, .channels = 2}, 1},
        {"quad8_third", {.bits = 8, .channels = 4}, 2},
        {"ext24_stereo_list", {.bits = 24, .channels = 2, .extensible = true, .listBeforeFmt = true}, -1},
        {"streaming16", {.streamingSizes = true}, -1},
        {"adpcm", {.formatTag = 2}, -1},
        {"data_before_fmt", {.channels = 2, .dataBeforeFmt = true}, -1},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cout << "usage: wav_variant KIND IN.wav OUT.wav\n";
        return 1;
    }
    const std::string kind = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 44 || std::memcmp(file.data() + 36, "data", 4) != 0 || file[34] != 16 ||
        file[22] != 1) {
        std::cout << "wav_variant: " << argv[2] << " is no canonical 16-bit mono WAV file\n";
        return 1;
    }
    for (Variant& v : variants()) {
        if (kind != v.name)
            continue;
        v.layout.sampleRate =
            static_cast<uint32_t>(file[24] | file[25] << 8 | file[26] << 16 | file[27] << 24);
        std::vector<std::vector<double>> frames;
        for (size_t at = 44; at + 1 < file.size(); at += 2) {
            const auto sample = static_cast<int16_t>(file[at] | file[at + 1] << 8);
            std::vector<double> frame(v.layout.channels, 0.0);
            for (int c = 0; c < v.layout.channels; ++c)
                if (v.signalChannel < 0 || v.signalChannel == c)
                    frame[c] = sample / 32768.0;
            frames.push_back(frame);
        }
        const std::vector<uint8_t> bytes = test_support::wavFileBytes(v.layout, frames);
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return out ? 0 : 1;
    }
    std::cout << "wav_variant: unknown kind " << kind << "\n";
    return 1;
}
