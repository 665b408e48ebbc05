#pragma once

// Helpers of the standard speed ripper tests: pulse lists of ROM-saved blocks, the console captured as
// text and standard input fed from a string.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rippers/B10_Standard_Ripper.h"
#include "tests/support/SignalBuilder.h"
#include "tzx/Blocks.h"

namespace b10_test {

// Pulse lengths in samples of one recording of the ROM scheme; the defaults are the standard timings
// at 44100 Hz rounded to whole samples.
struct Timing {
    uint32_t pilot = 27;
    uint32_t sync1 = 8;
    uint32_t sync2 = 9;
    uint32_t zero = 11;
    uint32_t one = 22;
};

inline void addByte(test_support::SignalBuilder& signal, uint8_t byte, const Timing& timing = {}) {
    for (int bit = 7; bit >= 0; --bit) {
        const uint32_t length = (byte >> bit) & 1 ? timing.one : timing.zero;
        signal.pulses({length, length});
    }
}

inline void addBytes(test_support::SignalBuilder& signal, const std::vector<uint8_t>& bytes,
                     const Timing& timing = {}) {
    for (uint8_t byte : bytes)
        addByte(signal, byte, timing);
}

// Pilot, syncs and bytes, without the silence after them.
inline void addBlock(test_support::SignalBuilder& signal, const std::vector<uint8_t>& bytes,
                     uint32_t pilotPulses = 200, const Timing& timing = {}) {
    signal.repeat(timing.pilot, pilotPulses).pulses({timing.sync1, timing.sync2});
    addBytes(signal, bytes, timing);
}

// The bytes followed by their XOR, as the ROM saves a block.
inline std::vector<uint8_t> withChecksum(std::vector<uint8_t> bytes) {
    uint8_t checksum = 0;
    for (uint8_t byte : bytes)
        checksum ^= byte;
    bytes.push_back(checksum);
    return bytes;
}

// The image a #10 block of these bytes and pause has.
inline std::vector<uint8_t> block10Image(uint16_t pauseMs, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> image(5 + bytes.size());
    image[0] = 0x10;
    image[1] = static_cast<uint8_t>(pauseMs);
    image[2] = static_cast<uint8_t>(pauseMs >> 8);
    image[3] = static_cast<uint8_t>(bytes.size());
    image[4] = static_cast<uint8_t>(bytes.size() >> 8);
    std::copy(bytes.begin(), bytes.end(), image.begin() + 5);
    return image;
}

inline std::vector<uint8_t> imageOf(const TZX_Blocks::Block& block) {
    return std::vector<uint8_t>(block.getData(), block.getData() + block.getSize());
}

// "[<seconds>s] " in bold blue, as every ripper message starts.
inline std::string at(double seconds) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(4) << "\x1b[34;1m[" << seconds << "s] \x1b[0m";
    return text.str();
}

// Captures standard output, feeds standard input and restores the class-wide switches of the rippers
// around every test.
class RipperTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::cout << std::fixed << std::setprecision(4) << std::uppercase << std::dec;
        savedOut = std::cout.rdbuf(captured.rdbuf());
        savedIn = std::cin.rdbuf(input.rdbuf());
        WAV_Class::BlockRipper::setVerbose(false);
        WAV_Class::BlockRipper::setInteractive(false);
        WAV_Class::BlockRipper::setPredictive(true);
    }
    void TearDown() override {
        std::cout.rdbuf(savedOut);
        std::cin.rdbuf(savedIn);
        std::cin.clear();
        WAV_Class::BlockRipper::setVerbose(false);
        WAV_Class::BlockRipper::setInteractive(true);
        WAV_Class::BlockRipper::setPredictive(true);
    }

    void answer(const std::string& text) {
        input.str(text);
        input.clear();
        std::cin.clear();
    }
    std::string output() const { return captured.str(); }
    void clearOutput() { captured.str(""); }

    // The recording exactly as built (no gain or filter), and a ripper on it at pulse 0.
    Rippers::B10_Standard_Ripper& ripperFor(const test_support::SignalBuilder& signal,
                                            Rippers::StandardTolerance tolerance = {}) {
        wav = std::make_unique<WAV_Class>(signal.toWavClass(test_support::Conditioning::Signed));
        ripper = std::make_unique<Rippers::B10_Standard_Ripper>(*wav, tolerance);
        return *ripper;
    }

    // Rips one block; the test owns what comes out.
    std::unique_ptr<TZX_Blocks::Block> rip(bool& ripped) {
        ripped = ripper->ripBlock();
        return std::unique_ptr<TZX_Blocks::Block>(ripped ? ripper->getBlock() : nullptr);
    }

    static uint64_t position() { return WAV_Class::BlockRipper::getPulseIndex(); }

    std::unique_ptr<WAV_Class> wav;
    std::unique_ptr<Rippers::B10_Standard_Ripper> ripper;

private:
    std::ostringstream captured;
    std::istringstream input;
    std::streambuf* savedOut = nullptr;
    std::streambuf* savedIn = nullptr;
};

} // namespace b10_test
