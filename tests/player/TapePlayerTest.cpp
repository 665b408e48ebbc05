// The player on small tapes: the timing of each block kind in T-states (rendered at one sample per
// T-state), edges at their rounded samples at real rates, pauses and gaps, loops, jumps and calls, and
// damaged tapes.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/SampleRenderer.h"
#include "tests/player/PlayerTestSupport.h"

namespace player_test {
namespace {

// Pulses alternate from high, as they do from the start of a tape.
std::vector<Stretch> alternating(const std::vector<double>& lengths, player::SignalLevel first = H) {
    std::vector<Stretch> out;
    player::SignalLevel level = first;
    for (double length : lengths) {
        out.push_back({level, length});
        // Flipping after each pulse keeps neighbours at different levels, so the expected list
        // needs no merging of its own.
        level = player::opposite(level);
    }
    return out;
}

// The pulses, then the stretches that close the recording.
std::vector<Stretch> endingWith(std::vector<Stretch> pulses, const std::vector<Stretch>& end) {
    pulses.insert(pulses.end(), end.begin(), end.end());
    return pulses;
}

std::vector<double> repeated(double length, size_t count) {
    return std::vector<double>(count, length);
}

// The ROM's pulses of one byte, most significant bit first.
std::vector<double> romByte(uint8_t byte) {
    // Each bit gives two equal pulses, so a byte is always 16 pulses and leaves the level where it
    // found it. 0xA5 (1010 0101) starts 1710, 1710, 855, 855.
    std::vector<double> pulses;
    for (int k = 7; k >= 0; --k) {
        const double length = (byte >> k) & 1 ? 1710 : 855;
        pulses.insert(pulses.end(), {length, length});
    }
    return pulses;
}

Bytes tone(unsigned tStates, unsigned count) {
    return bytes({0x12}) + u16(tStates) + u16(count);
}

// A length of 0 is the "stop the tape" form, for which the tests expect the gap passed to the
// player instead of a pause.
Bytes pause(unsigned ms) {
    return bytes({0x20}) + u16(ms);
}

// T-states in a millisecond at 3500000 per second. With one sample per T-state it is also the
// number of samples, so the expected lengths can be written in either unit.
constexpr double kMs = 3500;

// Plays the blocks at one sample per T-state and returns the merged signal: two neighbouring
// stretches of one level count as one, which is why some expected lists below hold sums. The
// report is handed out only when the caller asks for it.
std::vector<Stretch> joinedSignal(const Bytes& blocks, uint32_t gapMs = 0,
                                  player::PlayReport* report = nullptr) {
    TZX_Class tape;
    loadTape(tape, blocks);
    Recorder recorder;
    const player::PlayReport result = play(tape, recorder, kTStateRate, gapMs);
    if (report)
        *report = result;
    return recorder.joined;
}

TEST(TapePlayerTest, EdgesFallOnTheirRoundedSamplesWithoutDrift) {
    for (uint32_t rate : {22050u, 44100u, 48000u, 11025u}) {
        SCOPED_TRACE(rate);
        TZX_Class tape;
        loadTape(tape, tone(2168, 20000));
        Recorder recorder;
        play(tape, recorder, rate);
        uint64_t position = 0;
        for (uint64_t k = 1; k <= 20000; ++k) {
            // The unmerged stretches are summed, so the check is on where each edge lies, not on
            // how long a pulse is. At 44100 Hz a pulse lasts 27.3168 samples: edge 1 falls on 27
            // and edge 2 (54.63) on 55, so the second pulse has 28 samples. Rounding each pulse to
            // 27 by itself would leave the last edge some 6336 samples early.
            position += static_cast<uint64_t>(recorder.received[k - 1].length);
            // Round half up of the exact time: k * 2168 T-states at `rate` samples per 3500000.
            ASSERT_EQ(position, (k * 2168 * rate + 1750000) / 3500000) << "edge " << k;
        }
    }
}

TEST(TapePlayerTest, StandardSpeedBlockHasTheRomTimings) {
    // A flag below 128 announces a header and the long pilot.
    for (auto [flag, pilot] : {std::pair{0x00, 8063}, std::pair{0xFF, 3223}}) {
        SCOPED_TRACE(flag);
        const Bytes data = bytes({flag, 0xA5});
        // Both pilots are odd, and the two syncs and 32 data pulses add an even number: 8097 or
        // 3257 pulses in all. This is what makes the last pulse high for both flags.
        std::vector<double> pulses = repeated(2168, pilot);
        pulses.insert(pulses.end(), {667, 735});
        for (uint8_t byte : data) {
            const std::vector<double> bits = romByte(byte);
            pulses.insert(pulses.end(), bits.begin(), bits.end());
        }
        // The last pulse is high (an odd count): 1 ms low closes it, then the pause is silent and the
        // recording ends with an edge.
        const std::vector<Stretch> expected =
            endingWith(alternating(pulses), {{L, kMs}, {Z, 999 * kMs}, {H, kMs}});
        // The 1000 ms pause contains the closing millisecond, so 1 + 999 ms are expected and not 1
        // + 1000.
        EXPECT_EQ(joinedSignal(bytes({0x10}) + u16(1000) + u16(2) + data), expected);
    }
}

TEST(TapePlayerTest, PausesCloseTheLastPulseThenFallSilent) {
    struct Case {
        const char* name;
        Bytes blocks;
        // Takes effect where the tape stops: at a pause of 0, at a #2A, and at the end of a tape
        // that has no closing pause.
        uint32_t gapMs;
        std::vector<Stretch> expected;
    };
    // After a pulse, the first millisecond of a pause is spent at the opposite level so that the
    // pulse gets its final edge; the rest is silent. So 10 ms become 1 + 9, and a following 5 ms
    // adds to the silence, 9 + 5 = 14. With a gap of 0 nothing comes between the tones, and the
    // second one carries on alternating. A tape that starts with silence has no pulse to close and
    // keeps its full 3 ms. The last millisecond in each list is the final edge of the recording.
    const std::vector<Case> cases = {
        {"after a high pulse", tone(1000, 1) + pause(10), 0, {{H, 1000}, {L, kMs}, {Z, 9 * kMs}, {H, kMs}}},
        {"after a low pulse",
         tone(1000, 2) + pause(10),
         0,
         {{H, 1000}, {L, 1000}, {H, kMs}, {Z, 9 * kMs}, {L, kMs}}},
        {"a pause after a pause is silent",
         tone(1000, 1) + pause(10) + pause(5),
         0,
         {{H, 1000}, {L, kMs}, {Z, 14 * kMs}, {H, kMs}}},
        {"the next pulse starts with an edge",
         tone(1000, 1) + pause(2) + tone(500, 1),
         0,
         {{H, 1000}, {L, kMs}, {Z, kMs}, {H, 500}, {L, kMs}, {H, kMs}}},
        {"stop the tape: a gap", tone(1000, 1) + pause(0), 7, {{H, 1000}, {L, kMs}, {Z, 6 * kMs}, {H, kMs}}},
        {"stop the tape in 48K mode: a gap",
         tone(1000, 1) + bytes({0x2A}) + u32(0),
         7,
         {{H, 1000}, {L, kMs}, {Z, 6 * kMs}, {H, kMs}}},
        {"a gap of 0 ms",
         tone(1000, 1) + pause(0) + tone(500, 1),
         0,
         {{H, 1000}, {L, 500}, {H, kMs}, {L, kMs}}},
        {"a tape that ends without a pause stops with the gap",
         tone(1000, 1),
         4,
         {{H, 1000}, {L, kMs}, {Z, 3 * kMs}, {H, kMs}}},
        {"a tape of silence", pause(3), 0, {{Z, 3 * kMs}, {H, kMs}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joinedSignal(c.blocks, c.gapMs), c.expected);
    }
}

TEST(TapePlayerTest, SignalLevelBlockSetsTheLevelTheNextPulseLeaves) {
    const Bytes high = bytes({0x2B}) + u32(1) + bytes({1});
    const Bytes low = bytes({0x2B}) + u32(1) + bytes({0});
    // A pulse begins with an edge away from the level that was set, so after "high" the first
    // pulse is low.
    EXPECT_EQ(joinedSignal(high + tone(1000, 2)),
              (std::vector<Stretch>{{L, 1000}, {H, 1000}, {L, kMs}, {H, kMs}}));
    // The first tone leaves the level high; setting it low makes the next pulse go high again, and
    // the two pulses of 1000 merge into one of 2000.
    EXPECT_EQ(joinedSignal(tone(1000, 1) + low + tone(1000, 1)),
              (std::vector<Stretch>{{H, 2000}, {L, kMs}, {H, kMs}}));
}

TEST(TapePlayerTest, DataBlocksPlayTheUsedBitsOfTheirLastByte) {
    // #11: pilot 2 x 500, syncs 300 and 400, ZERO 100, ONE 200; 0xFF and the top two bits of 0x80.
    const Bytes turbo = bytes({0x11}) + u16(500) + u16(300) + u16(400) + u16(100) + u16(200) + u16(2) +
                        bytes({2}) + u16(0) + u24(2) + bytes({0xFF, 0x80});
    std::vector<double> pulses = {500, 500, 300, 400};
    // The eight ones of 0xFF, two pulses each. The second byte adds a one and a zero, which brings
    // the total to 24 pulses; an even count ends low, so the closing millisecond is high.
    pulses.insert(pulses.end(), 16, 200);
    pulses.insert(pulses.end(), {200, 200, 100, 100});
    EXPECT_EQ(joinedSignal(turbo), endingWith(alternating(pulses), {{H, kMs}, {L, kMs}}));

    // #14: no pilot; three bits of 0xA0.
    const Bytes pureData = bytes({0x14}) + u16(100) + u16(200) + bytes({3}) + u16(0) + u24(1) + bytes({0xA0});
    // The three used bits are 1, 0, 1, and the other five bits of the byte must make no pulse. Six
    // pulses end low, as above.
    EXPECT_EQ(joinedSignal(pureData),
              endingWith(alternating({200, 200, 100, 100, 200, 200}), {{H, kMs}, {L, kMs}}));
}

TEST(TapePlayerTest, DirectRecordingPlaysOneLevelPerSample) {
    // 100 T-states per sample: 1110 0000, then the top three bits of 101.
    const Bytes direct = bytes({0x15}) + u16(100) + u16(0) + bytes({3}) + u24(2) + bytes({0xE0, 0xA0});
    EXPECT_EQ(joinedSignal(direct),
              (std::vector<Stretch>{{H, 300}, {L, 500}, {H, 100}, {L, 100}, {H, 100}, {L, kMs}, {H, kMs}}));
}

TEST(TapePlayerTest, KansasCityStandardBlockFramesEveryByte) {
    // MSX framing (0x24 0x54): start bit 0, data bits least significant first, two stop bits 1.
    const auto kcs = [](uint8_t bitConfig, uint8_t byteConfig, const Bytes& data) {
        // The 12 counts the fixed fields after the length itself: five 16-bit values and the two
        // configuration bytes.
        return bytes({0x4B}) + u32(12 + static_cast<unsigned>(data.size())) + u16(0) + u16(700) + u16(3) +
               u16(1400) + u16(700) + bytes({bitConfig, byteConfig}) + data;
    };
    // Three pilot pulses, the start bit as two of 1400, then data bit 0, a one, as four of 700.
    // The seven zeros and the two stop bits follow, which makes 31 pulses, so the last is high.
    std::vector<double> pulses = {700, 700, 700, 1400, 1400, 700, 700, 700, 700};
    for (int zero = 0; zero < 7; ++zero)
        pulses.insert(pulses.end(), {1400, 1400});
    pulses.insert(pulses.end(), 8, 700);
    EXPECT_EQ(joinedSignal(kcs(0x24, 0x54, bytes({0x01}))),
              endingWith(alternating(pulses), {{L, kMs}, {H, kMs}}));

    // No framing bits, most significant bit first, and a pulse count of 0 stands for 16 pulses.
    std::vector<double> wide = {700, 700, 700};
    // 0x7F sent from its top bit is one zero and seven ones. The zero takes 16 pulses from its
    // count of 0 and each one takes a single pulse: 3 + 16 + 7 = 26, an even count that ends low.
    wide.insert(wide.end(), 16, 1400);
    wide.insert(wide.end(), 7, 700);
    EXPECT_EQ(joinedSignal(kcs(0x01, 0x01, bytes({0x7F}))),
              endingWith(alternating(wide), {{H, kMs}, {L, kMs}}));
}

Bytes cswBlock(uint32_t rate, uint8_t compression, uint32_t pulses, const Bytes& data) {
    // The 10 covers the fixed fields after the length: pause (2), rate (3), compression (1) and
    // pulse count (4).
    return bytes({0x18}) + u32(10 + static_cast<unsigned>(data.size())) + u16(0) + u24(rate) +
           bytes({compression}) + u32(pulses) + data;
}

Bytes compressed(const Bytes& data) {
    // The size goes in as the room available and comes back as the bytes written. The bound is
    // enough for the worst case, and the buffer must then be cut to the real size or stray zeros
    // would follow the stream.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

TEST(TapePlayerTest, CswRecordingDecodesRleAndZRle) {
    // At 3500000 Hz a CSW sample is a T-state; 0 and a 32-bit number give a long pulse.
    const Bytes rle = bytes({100, 200, 0}) + u32(70000) + bytes({50});
    const std::vector<Stretch> expected =
        endingWith(alternating({100, 200, 70000, 50}), {{H, kMs}, {L, kMs}});
    player::PlayReport report;
    EXPECT_EQ(joinedSignal(cswBlock(3500000, 1, 4, rle), 0, &report), expected);
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(joinedSignal(cswBlock(3500000, 2, 4, compressed(rle)), 0, &report), expected);
    EXPECT_TRUE(report.warnings.empty());
}

// A sample at 44100 Hz is 79.365 T-states, not a whole number. The 2000 pulses add up to 18000
// samples, so a player that rounded the sample to 79 T-states would be some 83 samples off at the
// end.
TEST(TapePlayerTest, CswPulsesKeepTheirExactTimeAtTheirOwnRate) {
    // 44100 Hz CSW samples played at 44100 Hz come out as whole samples, however many there are.
    Bytes rle;
    std::vector<double> lengths;
    for (int i = 0; i < 2000; ++i) {
        rle.push_back(static_cast<uint8_t>(7 + i % 5));
        lengths.push_back(7 + i % 5);
    }
    TZX_Class tape;
    loadTape(tape, cswBlock(44100, 1, 2000, rle));
    Recorder recorder;
    play(tape, recorder, 44100);
    // Neighbouring pulses differ in level, so merging leaves one entry for each of the 2000; the
    // closing stretches after them are left out.
    EXPECT_EQ(std::vector<Stretch>(recorder.joined.begin(), recorder.joined.begin() + 2000),
              alternating(lengths));
}

TEST(TapePlayerTest, DamagedCswDataIsReported) {
    struct Case {
        const char* name;
        Bytes block;
        std::string warning;
    };
    Bytes damaged = compressed(bytes({100, 200, 100, 200, 100, 200}));
    damaged[damaged.size() / 2] ^= 0x5A;
    Bytes cut = compressed(bytes({100, 200, 100, 200}));
    // A zlib stream ends with a four-byte checksum, so this cut takes away part of the checksum
    // and none of the data. It still has to be reported.
    cut.resize(cut.size() - 3);
    // The long pulse case has the 0 marker but only two of the four length bytes. The last case
    // decodes well and is reported only because its header announces another number of pulses.
    const std::vector<Case> cases = {
        {"bad compressed data", cswBlock(44100, 2, 6, damaged), "its compressed data is damaged"},
        {"compressed data cut short", cswBlock(44100, 2, 4, cut), "its compressed data is damaged"},
        {"cut inside a long pulse", cswBlock(44100, 1, 2, bytes({100, 0, 1, 2})),
         "inside the length of a pulse"},
        {"another compression", cswBlock(44100, 3, 1, bytes({100})), "neither RLE nor Z-RLE"},
        {"a rate of 0", cswBlock(0, 1, 1, bytes({100})), "sampling rate is 0"},
        {"a wrong pulse count", cswBlock(44100, 1, 3, bytes({100, 200})), "holds 2 pulses, not the 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::PlayReport report;
        // The damaged block stands between two good tones: the warning must name block 1, and the
        // player must go on to the end instead of giving up on the tape.
        joinedSignal(tone(1000, 1) + c.block + tone(1000, 1), 0, &report);
        ASSERT_EQ(report.warnings.size(), 1u);
        EXPECT_EQ(report.warnings[0].block, 1u);
        EXPECT_NE(report.warnings[0].text.find(c.warning), std::string::npos) << report.warnings[0].text;
        EXPECT_NE(report.warnings[0].text.find("#18"), std::string::npos);
        EXPECT_TRUE(report.reachedEnd);
    }
}

// A standard speed block written as a generalized data block: pilot and sync symbols with repeats,
// data symbols of two pulses each.
Bytes generalizedStandardBlock(const Bytes& data, unsigned pauseMs) {
    const Bytes pilotSymbols = bytes({0}) + u16(2168) + u16(0) + // the pilot pulse
                               bytes({0}) + u16(667) + u16(735); // both syncs
    // Pairs of symbol and repeat count: the pilot pulse 3223 times, then the sync symbol once. The
    // pilot symbol's second length of 0 is an unused place in the table and makes no pulse.
    const Bytes pilotStream = bytes({0}) + u16(3223) + bytes({1}) + u16(1);
    const Bytes dataSymbols = bytes({0}) + u16(855) + u16(855) + bytes({0}) + u16(1710) + u16(1710);
    // The first 2 is the number of pairs in the pilot stream; each later pair of 2s gives the
    // longest symbol in pulses and the number of symbols. Two data symbols need one bit each, so
    // the symbol count is 8 for each byte.
    const Bytes body = u16(pauseMs) + u32(2) + bytes({2, 2}) + u32(8 * static_cast<unsigned>(data.size())) +
                       bytes({2, 2}) + pilotSymbols + pilotStream + dataSymbols + data;
    return bytes({0x19}) + u32(static_cast<unsigned>(body.size())) + body;
}

TEST(TapePlayerTest, GeneralizedDataBlockPlaysAsTheBlockItDescribes) {
    // The first byte must be 128 or more: the generalized block has the short pilot of 3223 pulses
    // written into it, and the standard block would choose 8063 for a lower flag.
    const Bytes data = bytes({0xFF, 0x12, 0x34, 0xED});
    const Bytes standard = bytes({0x10}) + u16(1000) + u16(4) + data;
    EXPECT_EQ(joinedSignal(generalizedStandardBlock(data, 1000)), joinedSignal(standard));
}

TEST(TapePlayerTest, GeneralizedDataSymbolsStartAtTheLevelTheirFlagsSay) {
    // Data symbols of one pulse: 0 makes an edge, 1 keeps the level, 2 forces low, 3 forces high; four
    // symbols of two bits, 00 01 10 11, then 11 again.
    const Bytes symbols =
        bytes({0}) + u16(100) + bytes({1}) + u16(200) + bytes({2}) + u16(300) + bytes({3}) + u16(400);
    // No pilot, then five symbols of two bits, which is 10 bits and so two bytes; the low six bits
    // of 0xC0 are not used.
    const Bytes body =
        u16(0) + u32(0) + bytes({0, 0}) + u32(5) + bytes({1, 4}) + symbols + bytes({0x1B, 0xC0});
    const Bytes block = bytes({0x19}) + u32(static_cast<unsigned>(body.size())) + body;
    // Edge to high for 100 and kept for 200 give 300 high; forced low gives 300; forced high twice
    // gives 400 + 400 with no edge between.
    EXPECT_EQ(joinedSignal(block), (std::vector<Stretch>{{H, 300}, {L, 300}, {H, 800}, {L, kMs}, {H, kMs}}));
}

TEST(TapePlayerTest, DamagedGeneralizedDataIsReported) {
    struct Case {
        const char* name;
        Bytes body;
        std::string warning;
    };
    const Bytes oneSymbol = bytes({0}) + u16(100);
    // Each body breaks one rule. Two symbols are announced and one is there; nine one-bit symbols
    // need two bytes and one is there; the pilot stream names symbol 5 of a table of one; three
    // data symbols need two bits each, and 0xF0 holds the value 3 where only 0 to 2 are defined.
    const std::vector<Case> cases = {
        {"tables past the end", u16(0) + u32(0) + bytes({0, 0}) + u32(1) + bytes({1, 2}) + oneSymbol,
         "symbol tables run past"},
        {"data stream past the end",
         u16(0) + u32(0) + bytes({0, 0}) + u32(9) + bytes({1, 2}) + oneSymbol + oneSymbol + bytes({0xFF}),
         "data stream runs past"},
        {"undefined pilot symbol",
         u16(0) + u32(1) + bytes({1, 1}) + u32(0) + bytes({0, 0}) + oneSymbol + bytes({5}) + u16(1),
         "symbol that is not defined"},
        {"undefined data symbol",
         u16(0) + u32(0) + bytes({0, 0}) + u32(2) + bytes({1, 3}) + oneSymbol + oneSymbol + oneSymbol +
             bytes({0xF0}),
         "symbol that is not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::PlayReport report;
        joinedSignal(bytes({0x19}) + u32(static_cast<unsigned>(c.body.size())) + c.body, 0, &report);
        // The last case names an undefined symbol twice, yet a block may give only one warning.
        ASSERT_EQ(report.warnings.size(), 1u);
        EXPECT_NE(report.warnings[0].text.find(c.warning), std::string::npos) << report.warnings[0].text;
    }
}

Bytes jump(int offset) {
    // The offset counts from the jump block itself, and a negative one is stored in two's
    // complement: -3 becomes 0xFFFD.
    return bytes({0x23}) + u16(static_cast<unsigned>(offset) & 0xFFFF);
}

TEST(TapePlayerTest, LoopsJumpsAndCallsAreFollowed) {
    struct Case {
        const char* name;
        Bytes blocks;
        std::vector<double> pulses;
    };
    // Played in the order 0, 2, 3, 4, 5, then 1: each return leads to the next call, and after the
    // last one the tape goes on behind the call block. There the jump of 5 skips the called blocks
    // and lands on block 6.
    const Bytes call = bytes({0x26}) + u16(2) + u16(2) + u16(4); // calls the blocks 2 and 4 ahead
    // In the jump back case the order is 0, 3, 4, 1, 2. The last jump goes from block 2 to 5, just
    // behind the final block 4, and that counts as a normal end.
    const std::vector<Case> cases = {
        {"a loop",
         bytes({0x24}) + u16(3) + tone(1000, 1) + bytes({0x25}) + tone(2000, 1),
         {1000, 1000, 1000, 2000}},
        {"a loop of 0 plays once", bytes({0x24}) + u16(0) + tone(1000, 1) + bytes({0x25}), {1000}},
        {"a jump forward", jump(2) + tone(1000, 1) + tone(2000, 1), {2000}},
        {"a jump back, and one to the end",
         jump(3) + tone(2000, 1) + jump(3) + tone(1000, 1) + jump(-3),
         {1000, 2000}},
        {"two calls",
         call + jump(5) + tone(1000, 1) + bytes({0x27}) + tone(2000, 1) + bytes({0x27}) + tone(3000, 1),
         {1000, 2000, 3000}},
        {"a return without a call goes on", tone(1000, 1) + bytes({0x27}) + tone(2000, 1), {1000, 2000}},
        {"information and groups make nothing",
         bytes({0x21, 1, 'A'}) + bytes({0x30, 1, 'x'}) + tone(1000, 1) + bytes({0x22}) + bytes({0x28}) +
             u16(1) + bytes({0}) + tone(2000, 1),
         {1000, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::PlayReport report;
        std::vector<Stretch> signal = joinedSignal(c.blocks, 0, &report);
        ASSERT_GE(signal.size(), 2u);
        signal.resize(signal.size() - 2); // the closing edge and the last one
        // Levels must alternate across loops, jumps and calls as if the pulses stood in one tone.
        EXPECT_EQ(signal, alternating(c.pulses));
        EXPECT_TRUE(report.warnings.empty());
        EXPECT_TRUE(report.reachedEnd);
    }
}

TEST(TapePlayerTest, ControlFlowThatCannotEndStopsTheTape) {
    struct Case {
        const char* name;
        Bytes blocks;
        std::string warning;
        size_t pulses;
    };
    // A jump is followed once and stops the tape when it comes round again, so the tone before
    // jump(-1) sounds twice and the inner loop of 2 gives 4 pulses. In the jump past the end,
    // block 1 leads to 3 on a tape of two blocks, one further than the place just behind the last
    // block. A call met while another is being served stops the tape, whether it is a second block
    // or the same one.
    const std::vector<Case> cases = {
        {"a jump back for ever", tone(1000, 1) + jump(-1), "without end", 2},
        {"a jump to itself", tone(1000, 1) + jump(0), "without end", 1},
        {"a loop inside a jump loop", bytes({0x24}) + u16(2) + tone(1000, 1) + bytes({0x25}) + jump(-3),
         "without end", 4},
        {"a jump past the end", tone(1000, 1) + jump(2), "outside the tape", 1},
        {"a jump before the start", jump(-1), "outside the tape", 0},
        {"a call within a call", bytes({0x26}) + u16(1) + u16(1) + bytes({0x26}) + u16(1) + u16(1),
         "inside a called sequence", 0},
        {"a call that comes back to itself", bytes({0x26}) + u16(1) + u16(1) + tone(1000, 1) + jump(-2),
         "inside a called sequence", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZX_Class tape;
        loadTape(tape, c.blocks);
        Recorder recorder;
        const player::PlayReport report = play(tape, recorder);
        ASSERT_EQ(report.warnings.size(), 1u);
        EXPECT_NE(report.warnings[0].text.find(c.warning), std::string::npos) << report.warnings[0].text;
        // A stopped tape still gets its two closing stretches, but one that stopped before any
        // pulse leaves the recording empty.
        EXPECT_FALSE(report.reachedEnd);
        // The pulses played before the stop, then the end of the recording.
        EXPECT_EQ(recorder.joined.size(), c.pulses + (c.pulses > 0 ? 2 : 0));
    }
}

TEST(TapePlayerTest, BoundsStopATapeThatPlaysTooLong) {
    // 65535 times a tone of 65535 pulses of 65535 T-states: some 27 hours.
    const Bytes tape = bytes({0x24}) + u16(65535) + tone(65535, 65535) + bytes({0x25});
    // Each run loads the tape afresh and starts from default options, so the bound set by the
    // caller is the only one changed.
    const auto playWith = [&](auto setBound) {
        TZX_Class loaded;
        loadTape(loaded, tape);
        player::PlayOptions options;
        setBound(options);
        player::SampleCounter counter;
        // The braces matter: they evaluate from left to right, so the tape is played before the
        // counter is read. Parentheses would leave that order open.
        return std::pair{player::playTape(loaded, options, counter), counter.sampleCount()};
    };
    const auto [bySamples, samples] = playWith([](player::PlayOptions& o) { o.maxSamples = 1000000; });
    EXPECT_EQ(samples, 1000000u);
    ASSERT_EQ(bySamples.warnings.size(), 1u);
    EXPECT_NE(bySamples.warnings[0].text.find("longer than the 1000000 samples"), std::string::npos);
    EXPECT_FALSE(bySamples.reachedEnd);

    const auto [byPulses, unused] = playWith([](player::PlayOptions& o) { o.maxPulses = 100000; });
    EXPECT_EQ(byPulses.pulses, 100000u);
    ASSERT_EQ(byPulses.warnings.size(), 1u);
    EXPECT_NE(byPulses.warnings[0].text.find("more than 100000 pulses"), std::string::npos);

    TZX_Class silent;
    // The looped block is only a text, which makes neither pulses nor samples. The other two
    // bounds could not stop such a tape, so the number of blocks has a bound of its own.
    loadTape(silent, bytes({0x24}) + u16(65535) + bytes({0x30, 1, 'x'}) + bytes({0x25}));
    player::PlayOptions options;
    options.maxBlocksPlayed = 1000;
    player::SampleCounter counter;
    const player::PlayReport byBlocks = player::playTape(silent, options, counter);
    EXPECT_EQ(byBlocks.blocksPlayed, 1000u);
    ASSERT_EQ(byBlocks.warnings.size(), 1u);
    EXPECT_NE(byBlocks.warnings[0].text.find("more than 1000 blocks"), std::string::npos);
}

TEST(TapePlayerTest, ShortBlocksPlayWhatTheyHold) {
    // A #11 that announces 100 data bytes and holds 2 (a damaged length field read past the end).
    TZX_Class tape;
    loadTape(tape, bytes({0x11}) + u16(500) + u16(300) + u16(400) + u16(100) + u16(200) + u16(0) +
                       bytes({8}) + u16(0) + u24(0x10000 * 2 + 100));
    Recorder recorder;
    const player::PlayReport report = play(tape, recorder);
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_NE(report.warnings[0].text.find("data bytes it announces"), std::string::npos);
}

Bytes everyKindTape() {
    // A file that cannot be opened gives an empty result and no error here.
    std::ifstream in(std::string(CASRIP_E2E_CASES) + "/tzx_every_kind_info/in/every_kind.tsx",
                     std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TapePlayerTest, TapeOfEveryKindStopsAtItsEndlessJump) {
    const Bytes file = everyKindTape();
    // Has to come before the header is skipped, as an iterator 10 bytes into a shorter file would
    // be invalid.
    ASSERT_GT(file.size(), 10u);
    TZX_Class tape;
    // The first 10 bytes are the TZX file header; loadTape gets the blocks alone.
    loadTape(tape, Bytes(file.begin() + 10, file.end()));
    Recorder recorder;
    const player::PlayReport report = play(tape, recorder, 44100);
    // Block 15 jumps back to the group before it, which leads to it again.
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(report.warnings[0].block, 15u);
    EXPECT_NE(report.warnings[0].text.find("the jump to block 13 repeats"), std::string::npos);
    EXPECT_FALSE(report.reachedEnd);
}

TEST(TapePlayerTest, EveryCutOfATapeOfEveryKindPlaysOrWarns) {
    const Bytes file = everyKindTape();
    // Starts with the header alone, a tape of no blocks, and cuts after every further byte, so
    // each field of each kind is broken off at each of its bytes.
    for (size_t length = 10; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        TZX_Class tape;
        loadTape(tape, Bytes(file.begin() + 10, file.begin() + static_cast<std::ptrdiff_t>(length)));
        player::PlayOptions options;
        options.sampleRate = 22050;
        player::SampleCounter counter;
        const player::PlayReport report = player::playTape(tape, options, counter);
        EXPECT_EQ(report.samples, counter.sampleCount());
        // A cut tape may do both, reach its end and warn; what it may not do is stop early without
        // saying why.
        EXPECT_TRUE(report.reachedEnd || !report.warnings.empty());
        for (const player::PlayWarning& warning : report.warnings)
            EXPECT_LT(warning.block, tape.getNumBlocks());
    }
}

TEST(SampleRendererTest, SamplesTakeTheStretchThatHoldsTheirInstant) {
    std::vector<double> samples;
    // The renderer hands over runs of equal samples as a value and a count; they are spread out
    // here so that the result can be compared sample by sample.
    player::SampleRenderer renderer(44100, player::WaveShape{0.5}, [&](double value, uint64_t count) {
        samples.insert(samples.end(), count, value);
    });
    player::SampleCounter counter;
    // The stretches end at 2.5, 5, 5.25 and 5.75. Instant 5 is exactly on a border and belongs to
    // the stretch that begins there, the silence.
    for (auto [level, length] : {std::pair{H, 2.5}, {L, 2.5}, {Z, 0.25}, {H, 0.5}}) {
        renderer.stretch(level, length);
        counter.stretch(level, length);
    }
    renderer.finish();
    // Instants 0-2 lie in the first stretch, 3-4 in the second, 5 in the silence; the last stretch (5.25
    // to 5.75) holds no instant, yet the recording runs to its end.
    EXPECT_EQ(samples, (std::vector<double>{0.5, 0.5, 0.5, -0.5, -0.5, 0.0}));
    // The counter must reach the same six samples from the lengths alone, as the bounds tests rely
    // on it in place of a real rendering.
    EXPECT_EQ(counter.sampleCount(), samples.size());
}

} // namespace
} // namespace player_test
