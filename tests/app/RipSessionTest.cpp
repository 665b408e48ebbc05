// The records the driver keeps of a walk over the pulse list: every block in tape order with what was
// done with it, and the declined attempts that noted something.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/RipSession.h"
#include "tests/rippers/KcsTrack.h"
#include "tests/support/CoutCapture.h"
#include "tests/support/SignalBuilder.h"
#include "tzx/Blocks.h"

namespace {

using test_support::SignalBuilder;

// One record as a line: kind, placement, tape index, pulses, and the kinds of its events.
std::string describe(const BlockRecord& r) {
    std::ostringstream text;
    text << std::hex << "#" << static_cast<unsigned>(r.id) << std::dec << " placement "
         << static_cast<int>(r.placement) << " tape " << (r.tapeIndex ? std::to_string(*r.tapeIndex) : "-")
         << " pulses " << r.firstPulse << "-" << r.endPulse << " events";
    for (const RipEvent& e : r.events)
        text << " " << static_cast<int>(e.kind);
    return text.str();
}

struct Expected {
    uint8_t id;
    Placement placement;
    std::optional<uint64_t> tapeIndex;
    uint64_t firstPulse;
    uint64_t endPulse;
    std::vector<RipEventKind> events;
};

std::vector<std::string> describe(const std::vector<Expected>& expected) {
    std::vector<std::string> lines;
    for (const Expected& e : expected) {
        BlockRecord r;
        r.id = e.id;
        r.placement = e.placement;
        r.tapeIndex = e.tapeIndex;
        r.firstPulse = e.firstPulse;
        r.endPulse = e.endPulse;
        for (RipEventKind kind : e.events)
            r.events.push_back(RipEvent{kind});
        lines.push_back(describe(r));
    }
    return lines;
}

size_t linesWith(const std::string& text, const std::string& word) {
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(word) != std::string::npos ? 1 : 0;
    return count;
}

class RipSessionTest : public testing::Test {
protected:
    void SetUp() override {
        WAV_Class::BlockRipper::setVerbose(false);
        WAV_Class::BlockRipper::setInteractive(false);
        WAV_Class::BlockRipper::setPredictive(true);
    }
    void TearDown() override { WAV_Class::BlockRipper::setInteractive(true); }

    // Rips the recording as the ripping mode does, after its two information blocks.
    std::vector<BlockRecord> ripAll(const SignalBuilder& signal) {
        wav = signal.toWavClass(test_support::Conditioning::Signed);
        tape = std::make_unique<TZX_Class>();
        tape->addBlock(std::make_unique<TZX_Blocks::Block30>("text"));
        tape->addBlock(std::make_unique<TZX_Blocks::Block30>("archive"));
        test_support::CoutCapture out;
        RipSession session(wav, *tape);
        session.ripAll();
        session.dropTrailingSilence();
        console = out.text();
        return session.getRecords();
    }

    WAV_Class wav;
    std::unique_ptr<TZX_Class> tape;
    std::string console;
};

using K = RipEventKind;

// At 48000 Hz: standard speed pilot pulses of 30 samples, syncs of 9 and 10, bits of 12 and 23; MSX
// ONE pulses of 10 samples (1200 baud). Pulses of 48 samples or more are silence, and so is a pulse of
// 5 samples before one of 100.
TEST_F(RipSessionTest, RecordsEveryBlockAndEveryAttemptThatNotedEventsInTapeOrder) {
    SignalBuilder signal(48000);
    signal.pulse(4800);                             // 0: silence before anything was ripped
    signal.repeat(30, 200).pulses({9, 10, 19, 19}); // 1-200 pilot, 201-202 syncs, 203-204 a bad bit
    signal.repeat(12, 14).pulses({23, 23}).repeat(12, 14).pulse(4800); // 0x80 0x80, 235: pause
    signal.pulses({5, 100});                                           // 236-237: a silence after it
    signal.repeat(30, 200).pulses({6, 8}).repeat(12, 64);              // 238-503: syncs refused
    signal.pulse(4800);                                                // 504: a silence block
    msx_test::KcsTrack header(10);
    header.pilot(2500).frames(
        {0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 'H', 'E', 'L', 'L', 'O', ' '});
    signal.pulses(header.pulses()).pulse(10).silence(4800); // from 505: the MSX header and its pause
    const uint64_t kcsEnd = 505 + header.size() + 1;

    const std::vector<BlockRecord> records = ripAll(signal);

    const std::vector<Expected> expected = {
        {0x20, Placement::Skipped, std::nullopt, 0, 1, {}},
        {0x10, Placement::Block, 2, 1, 236, {K::BadBit, K::PredictedBit}},
        {0x20, Placement::Pause, 2, 236, 238, {}},
        {0x00, Placement::Declined, std::nullopt, 238, 238, {K::SyncRefused}},
        {0x13, Placement::Block, 3, 238, 493, {}},
        {0x13, Placement::Block, 4, 493, 504, {}},
        {0x20, Placement::Block, 5, 504, 505, {}},
        // The loader command goes before the first MSX header, at 6.
        {0x4B, Placement::Block, 7, 505, kcsEnd, {}},
    };
    std::vector<std::string> found;
    for (const BlockRecord& r : records)
        found.push_back(describe(r));
    EXPECT_EQ(found, describe(expected)) << console;
    ASSERT_EQ(tape->getNumBlocks(), 8u);
    EXPECT_EQ(tape->getBlock(6)->getId(), TZX_Blocks::Block35::Id);
    for (const BlockRecord& r : records) {
        if (r.placement == Placement::Block && r.tapeIndex) {
            EXPECT_EQ(tape->getBlock(*r.tapeIndex)->getId(), r.id) << describe(r);
        }
    }
    // One record placed as a block for every block the console reports as ripped.
    EXPECT_EQ(linesWith(console, "RIPPED"), 5u);

    const BlockRecord& standard = records[1];
    EXPECT_EQ(standard.firstSample, 4800u);
    EXPECT_EQ(standard.lastSample, 4800u + 6000 + 19 + 206 + 214 + 4800 - 1);
    EXPECT_EQ(standard.byteCount, 2u);
    EXPECT_EQ(standard.checksum, 0x80);
    EXPECT_EQ(standard.checksumOk, true);
    EXPECT_EQ(standard.events[0].sample, 10819u);
    EXPECT_EQ(records[7].byteCount, 16u);
    // The attempt that took no pulse spans the first sample of the pulse it started at.
    EXPECT_EQ(records[3].firstSample, records[3].lastSample);
    EXPECT_EQ(records[3].firstSample, 16039u + 105);
}

// The silences at the end of the tape are removed: a block of its own (after a pure tone), and one
// added to the pause of the last block, which is cleared.
TEST_F(RipSessionTest, SilencesRemovedAtTheEndLoseTheirTapeIndex) {
    struct Case {
        const char* name;
        std::vector<uint32_t> pulses;
        std::vector<Expected> expected;
    };
    std::vector<uint32_t> standard(200, 30);
    standard.insert(standard.end(), {9, 10});
    standard.insert(standard.end(), 16, 12); // 0x00
    standard.insert(standard.end(), {4800, 5, 100});
    std::vector<uint32_t> tone(100, 30);
    tone.push_back(4800);
    const std::vector<Case> cases = {
        {"pure tone",
         tone,
         {{0x12, Placement::Block, 2, 0, 100, {}}, {0x20, Placement::Block, std::nullopt, 100, 101, {}}}},
        {"standard speed",
         standard,
         {{0x10, Placement::Block, 2, 0, 219, {}}, {0x20, Placement::Pause, std::nullopt, 219, 221, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalBuilder signal(48000);
        signal.pulses(c.pulses);

        const std::vector<BlockRecord> records = ripAll(signal);

        std::vector<std::string> found;
        for (const BlockRecord& r : records)
            found.push_back(describe(r));
        EXPECT_EQ(found, describe(c.expected)) << console;
        EXPECT_EQ(tape->getNumBlocks(), 3u);
    }
}

} // namespace
