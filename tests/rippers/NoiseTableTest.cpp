// Recordings made by msxgen with seeded noise, ripped the way a default run rips them (full
// conditioning; the rippers in the driver's order, unmatched pulses dropped): how many blocks come
// through with exactly their bytes.
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rippers/B10_Standard_Ripper.h"
#include "rippers/B12_PureTone_Ripper.h"
#include "rippers/B13_PulseSequence_Ripper.h"
#include "rippers/B20_Silence_Ripper.h"
#include "rippers/MSX4B_Ripper.h"
#include "tests/support/CoutCapture.h"
#include "tools/msxgen/KcsEncoder.h"
#include "tools/msxgen/MsxFiles.h"
#include "tools/msxgen/SignalRenderer.h"
#include "tzx/Blocks.h"

namespace msx_test {
namespace {

struct Recording {
    const char* name;
    uint32_t sampleRate;
    double baud;
    uint16_t bits;
};

// A BASIC file and a binary file: four blocks, with pilots and gaps kept short.
msxgen::TapeLayout basicAndBinary(const Recording& r) {
    msxgen::TapeLayout layout;
    layout.sampleRate = r.sampleRate;
    layout.baud = r.baud;
    const uint32_t scale = r.baud >= 2400 ? 2 : 1;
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

// The number of blocks of the layout that the rip gives back with exactly their bytes, in order.
int exactBlocks(const msxgen::TapeLayout& layout, const msxgen::RenderOptions& render) {
    const std::vector<uint8_t> bytes = msxgen::renderWav(msxgen::encodeTape(layout), render);
    std::istringstream file(std::string(bytes.begin(), bytes.end()));
    WAV_Class wav;
    if (!wav.load(file))
        return -1;
    wav.normalize();
    wav.toSigned();
    wav.envelopeFilter();
    Rippers::B10_Standard_Ripper standard(wav);
    Rippers::B12_PureTone_Ripper tone(wav);
    Rippers::B13_PulseSequence_Ripper sequence(wav);
    Rippers::B20_Silence_Ripper silence(wav);
    Rippers::MSX4B_Ripper msx(wav, 2, 4, 0, 1, 1, 2, 0);
    WAV_Class::BlockRipper::setInteractive(false);
    test_support::CoutCapture quiet;
    size_t next = 0;
    int exact = 0;
    const auto other = [](WAV_Class::BlockRipper& ripper) {
        if (!ripper.ripBlock())
            return false;
        delete ripper.getBlock();
        return true;
    };
    while (!msx.atEnd()) {
        if (other(silence) || other(tone) || other(standard)) {
            continue;
        } else if (msx.ripBlock()) {
            std::unique_ptr<TZX_Blocks::Block> block(msx.getBlock());
            const std::vector<uint8_t> data(block->getData() + 17, block->getData() + block->getSize());
            if (next < layout.blocks.size() && data == layout.blocks[next].bytes) {
                ++exact;
                ++next;
            }
        } else if (!other(sequence)) {
            msx.nextPulse();
        }
    }
    WAV_Class::BlockRipper::setInteractive(true);
    return exact;
}

const Recording kRecordings[] = {
    {"1200 baud 44100 Hz 8 bit", 44100, 1200, 8},
    {"2400 baud 44100 Hz 16 bit", 44100, 2400, 16},
    {"1200 baud 22050 Hz 8 bit", 22050, 1200, 8},
    {"2400 baud 48000 Hz 8 bit", 48000, 2400, 8},
};
const uint32_t kSeeds[] = {1, 2, 3};

struct Table {
    const char* title;
    // Noise as a standard deviation in percent of full scale, at a peak level of 80 percent.
    std::vector<double> levels;
    bool noiseInSilence;
    // Edge width in ONE pulses, and drift of level and gain.
    double rounding;
    double drift;
    // Up to this level every block of every seed must come through, per recording.
    double cleanUpTo[std::size(kRecordings)];
};

void printAndCheck(const Table& t) {
    std::ostringstream table;
    table << t.title << ": exact blocks of " << 4 * std::size(kSeeds) << " (three seeds)\nnoise %   ";
    for (double level : t.levels)
        table << std::setw(4) << level;
    table << "\n";
    for (size_t r = 0; r < std::size(kRecordings); ++r) {
        const Recording& recording = kRecordings[r];
        const msxgen::TapeLayout layout = basicAndBinary(recording);
        table << "          ";
        for (double level : t.levels) {
            int total = 0;
            for (uint32_t seed : kSeeds) {
                msxgen::RenderOptions render;
                render.sampleRate = recording.sampleRate;
                render.bitsPerSample = recording.bits;
                render.noise = level / 100.0;
                render.seed = seed;
                render.noiseInSilence = t.noiseInSilence;
                render.edgeSamples = t.rounding * recording.sampleRate / (4.0 * recording.baud);
                render.drift = t.drift;
                const int exact = exactBlocks(layout, render);
                total += exact;
                if (level <= t.cleanUpTo[r]) {
                    EXPECT_EQ(exact, 4)
                        << t.title << ", " << recording.name << ", noise " << level << "%, seed " << seed;
                }
            }
            table << std::setw(4) << total;
        }
        table << "  " << recording.name << "\n";
    }
    std::cout << table.str();
}

// Tape hiss everywhere: in the gaps it turns into short pulses once the normalisation lifts it
// above its 5-step floor, and the silences are no longer seen.
TEST(NoiseTable, NoiseEverywhere) {
    printAndCheck({"Noise everywhere", {0, 1, 2, 3, 4, 5, 6, 8}, true, 0.0, 0.0, {3, 4, 3, 4}});
}

TEST(NoiseTable, NoiseOnTheSignalOnly) {
    printAndCheck({"Noise on the signal only, square edges",
                   {0, 10, 20, 30, 40, 50},
                   false,
                   0.0,
                   0.0,
                   {20, 30, 20, 30}});
}

// Slow edges and a wandering level make the pulse lengths depend on the noise much more.
TEST(NoiseTable, NoiseOnRoundedDriftingSignal) {
    printAndCheck({"Noise on the signal only, rounded edges (60% of a ONE pulse), 20% drift",
                   {0, 10, 20, 30, 40, 50},
                   false,
                   0.6,
                   0.2,
                   {10, 20, 10, 20}});
}

} // namespace
} // namespace msx_test
