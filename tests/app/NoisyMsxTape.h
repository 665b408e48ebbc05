#pragma once

// MSX tapes made by msxgen with seeded noise, ripped as a default run rips them (the driver's
// conditioning and walk): how many of their blocks come through with exactly their bytes. Used by
// the noise floors of the app tests and by the noise table of the survey.

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/FrontEnds.h"
#include "app/RipSession.h"
#include "tests/support/CoutCapture.h"
#include "tools/msxgen/KcsEncoder.h"
#include "tools/msxgen/MsxFiles.h"
#include "tools/msxgen/SignalRenderer.h"
#include "tzx/Blocks.h"
#include "tzx/TZX_Class.h"

namespace noisy_msx {

struct Recording {
    const char* name;
    uint32_t sampleRate;
    double baud;
    uint16_t bits;
};

inline const Recording kRecordings[] = {
    {"1200 baud 44100 Hz 8 bit", 44100, 1200, 8},
    {"2400 baud 44100 Hz 16 bit", 44100, 2400, 16},
    {"1200 baud 22050 Hz 8 bit", 22050, 1200, 8},
    {"2400 baud 48000 Hz 8 bit", 48000, 2400, 8},
};
inline const uint32_t kSeeds[] = {1, 2, 3};

// How the noise comes: as a standard deviation in percent of full scale at a peak level of 80
// percent, at these levels; in the silences too or only with the pulses; on edges this many ONE
// pulses wide, with this drift of level and gain.
struct Noise {
    const char* name;
    std::vector<double> levels;
    bool inSilence;
    double rounding;
    double drift;
};

// Tape hiss everywhere: in the gaps it turns into short pulses once the normalisation lifts it above
// its 5-step floor, and the silences are no longer seen. Slow edges and a wandering level make the
// pulse lengths depend on the noise much more.
inline const Noise kNoises[] = {
    {"noise everywhere", {0, 1, 2, 3, 4, 5, 6, 8}, true, 0.0, 0.0},
    {"noise on the signal only, square edges", {0, 10, 20, 30, 40, 50}, false, 0.0, 0.0},
    {"noise on the signal only, rounded edges (60% of a ONE pulse), 20% drift",
     {0, 10, 20, 30, 40, 50},
     false,
     0.6,
     0.2},
};

// A BASIC file and a binary file: four blocks, with pilots and gaps kept short.
inline msxgen::TapeLayout basicAndBinary(const Recording& recording) {
    msxgen::TapeLayout layout;
    layout.sampleRate = recording.sampleRate;
    layout.baud = recording.baud;
    const uint32_t scale = recording.baud >= 2400 ? 2 : 1;
    for (auto kind : {msxgen::MsxFileKind::Basic, msxgen::MsxFileKind::Binary}) {
        msxgen::MsxFile file;
        file.kind = kind;
        file.name = kind == msxgen::MsxFileKind::Basic ? "HELLO" : "ROUTIN";
        file.content = kind == msxgen::MsxFileKind::Basic ? msxgen::builtInBasicProgram()
                                                          : msxgen::builtInBinaryRoutine();
        for (const msxgen::TapeBlock& block : msxgen::msxFileBlocks(file, 2500 * scale, 2500 * scale, 300))
            layout.blocks.push_back(block);
    }
    return layout;
}

inline msxgen::RenderOptions renderOptions(const Recording& recording, const Noise& noise, double level,
                                           uint32_t seed) {
    msxgen::RenderOptions render;
    render.sampleRate = recording.sampleRate;
    render.bitsPerSample = recording.bits;
    render.noise = level / 100.0;
    render.seed = seed;
    render.noiseInSilence = noise.inSilence;
    render.edgeSamples = noise.rounding * recording.sampleRate / (4.0 * recording.baud);
    render.drift = noise.drift;
    return render;
}

// The number of blocks of the layout that a default rip, without questions, gives back with exactly
// their bytes, in order; -1 when the recording does not load.
inline int exactBlocks(const msxgen::TapeLayout& layout, const msxgen::RenderOptions& render) {
    const std::vector<uint8_t> bytes = msxgen::renderWav(msxgen::encodeTape(layout), render);
    std::istringstream file(std::string(bytes.begin(), bytes.end()));
    WAV_Class wav;
    if (!wav.load(file))
        return -1;
    TZX_Class tape;
    const bool interactive = WAV_Class::BlockRipper::isInteractive();
    WAV_Class::BlockRipper::setInteractive(false);
    {
        test_support::CoutCapture quiet;
        conditionRecording(wav);
        RipSession session(wav, tape);
        session.ripAll();
    }
    WAV_Class::BlockRipper::setInteractive(interactive);
    size_t next = 0;
    int exact = 0;
    for (uint64_t b = 0; b < tape.getNumBlocks(); ++b) {
        const auto* block = dynamic_cast<const TZX_Blocks::Block4B*>(tape.getBlock(b));
        if (block == nullptr || next >= layout.blocks.size())
            continue;
        const std::span<const uint8_t> data = block->getDataBytes();
        if (std::vector<uint8_t>(data.begin(), data.end()) == layout.blocks[next].bytes) {
            ++exact;
            ++next;
        }
    }
    return exact;
}

} // namespace noisy_msx
