// The pause of a data block: the silence after it, consumed, in whole milliseconds, with its
// "Skip silence" line at the first silence pulse. The standard speed ripper reports the whole silence
// and keeps in the block what its 16-bit pause holds; the KCS ripper keeps and reports that much.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rippers/B10_Standard_Ripper.h"
#include "rippers/MSX4B_Ripper.h"
#include "tests/rippers/KcsTrack.h"
#include "tests/rippers/RipperFixture.h"
#include "tests/rippers/StandardTape.h"
#include "tests/support/CoutCapture.h"
#include "tzx/Blocks.h"

namespace {

enum class Kind { Standard, Kcs };

struct PauseCase {
    Kind kind;
    std::vector<uint32_t> silence; // the pulses after the block
    uint16_t pauseMs;
    std::string line;  // after the time prefix of the first silence pulse; empty for none
    uint64_t consumed; // silence pulses consumed
};

// The recording of a block of `kind` followed by `silence`, and the first pulse of the silence.
struct BlockThenSilence {
    WAV_Class wav;
    uint64_t silenceFrom;
    std::vector<uint8_t> bytes;
};

BlockThenSilence standardBlock(const std::vector<uint32_t>& silence) {
    // 44100 Hz: pilot, syncs and two bytes.
    const std::vector<uint8_t> bytes = b10_test::withChecksum({0xC3});
    test_support::SignalBuilder signal(44100);
    b10_test::addBlock(signal, bytes);
    // 200 pilot pulses, two syncs, 16 pulses a byte.
    const uint64_t from = 200 + 2 + 16 * bytes.size();
    signal.pulses(silence);
    return {signal.toWavClass(test_support::Conditioning::Signed), from, bytes};
}

BlockThenSilence kcsBlock(const std::vector<uint32_t>& silence) {
    // 48000 Hz at 1200 baud: ONE pulses of 10 samples.
    const std::vector<uint8_t> bytes = {0x55, 0xAA};
    msx_test::KcsTrack track(10);
    track.pilot(600).frames(bytes);
    const uint64_t from = track.size();
    track.pulses(silence);
    return {track.toWav(48000), from, bytes};
}

TEST(Pause, IsTheSilenceAfterTheBlock) {
    const PauseCase cases[] = {
        {Kind::Standard, {11025, 11025}, 500, "Skip silence (0.5000sec)\n", 2},
        // 44 samples are a millisecond pulse to the standard speed ripper, 0.998 ms long.
        {Kind::Standard, {44, 30}, 0, "", 1},
        {Kind::Standard, {60, 50, 45, 20}, 3, "Skip silence (0.0030sec)\n", 3},
        {Kind::Standard, {44100 * 70}, 65535, "Skip silence (70.0000sec)\n", 1},
        // The KCS ripper's silence ends where no pulse of the next six is longer than 49 samples.
        {Kind::Kcs, {72000, 10, 10}, 1500, "Skip silence (1.5000sec)\n", 1},
        // The list ends right after the last stop bit: no pause, the byte is kept.
        {Kind::Kcs, {}, 0, "", 0},
        {Kind::Kcs, {48000 * 70}, 65535, "Skip silence (65.5350sec)\n", 1},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.line.empty() ? std::to_string(c.pauseMs) : c.line);
        BlockThenSilence recording =
            c.kind == Kind::Standard ? standardBlock(c.silence) : kcsBlock(c.silence);
        std::unique_ptr<WAV_Class::BlockRipper> ripper;
        if (c.kind == Kind::Standard)
            ripper = std::make_unique<Rippers::B10_Standard_Ripper>(recording.wav);
        else
            ripper = std::make_unique<Rippers::MSX4B_Ripper>(recording.wav, 2, 4, 0, 1, 1, 2, 0);
        test_support::CoutCapture out;
        ASSERT_TRUE(ripper->ripBlock());
        const std::unique_ptr<TZX_Blocks::Block> block(ripper->getBlock());
        EXPECT_EQ(static_cast<TZX_Blocks::BlockWithPause&>(*block).getPause(), c.pauseMs);
        const std::span<const uint8_t> data = c.kind == Kind::Standard
                                                  ? static_cast<TZX_Blocks::Block10&>(*block).getDataBytes()
                                                  : static_cast<TZX_Blocks::Block4B&>(*block).getDataBytes();
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), recording.bytes);
        if (c.line.empty()) {
            EXPECT_EQ(out.text().find("Skip silence"), std::string::npos) << out.text();
        } else {
            const std::string prefix =
                b10_test::at(ripper->pulseTime(static_cast<uint32_t>(recording.silenceFrom)));
            EXPECT_NE(out.text().find(prefix + c.line), std::string::npos) << out.text();
        }
        EXPECT_EQ(WAV_Class::BlockRipper::getPulseIndex(), recording.silenceFrom + c.consumed);
    }
}

} // namespace
