// The standard speed ripper on recordings built pulse by pulse.

#include <string>
#include <vector>

#include "tests/rippers/StandardTape.h"

namespace b10_test {
namespace {

using test_support::SignalBuilder;

// The tags carry their colour codes because the tests compare the printed text byte for byte.
const std::string WARNING = "\x1b[31;1mWARNING\x1b[0m";
const std::string ERROR_TAG = "\x1b[31;1mERROR\x1b[0m";
const std::string SUCCESS = "\x1b[33;1mSUCCESS\x1b[0m";

// Counts matches that do not overlap, since each search resumes behind the last match. The part
// must not be empty: the search would then stay at the same place and the loop would not end.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

using StandardRipperTest = RipperTest;

// Pilot of 200 pulses (5400 samples), syncs at 5400 and 5408, three bytes from 5417 to 6297, then two
// long pulses of 11025 samples: pulses 250 (at 6297) and 251 (at 17322).
TEST_F(StandardRipperTest, WholeOutputOfOneBlockWithItsSilence) {
    SignalBuilder signal;
    // The last byte is the checksum: 0xFF XOR 0x12 is 0xED. With 22 samples for a ONE pulse and 11
    // for a ZERO pulse the bytes take 352, 220 and 308 samples, which is how the data gets from
    // 5417 to 6297.
    addBlock(signal, {0xFF, 0x12, 0xED});
    signal.pulses({11025, 11025});
    ripperFor(signal);

    bool ripped = false;
    const auto block = rip(ripped);

    ASSERT_TRUE(ripped);
    // Both long pulses belong to the pause: 22050 samples at 44100 Hz are 500 ms. The position
    // ends at 200 + 2 + 48 + 2 = 252, behind the second of them, while the last message is stamped
    // with the start of that pulse, 17322 / 44100 = 0.3928.
    EXPECT_EQ(imageOf(*block), block10Image(500, {0xFF, 0x12, 0xED}));
    EXPECT_EQ(position(), 252u);
    EXPECT_EQ(output(), at(0.0) +
                            "\x1b[32;1mDetected #10 Standard Speed Pilot tone (200 pulses|speed:x0.9884) [27 "
                            "27 27 27]\x1b[0m\n" +
                            at(0.1428) + "Silence detected. Ending block read...\n" + at(0.1428) +
                            "Extracted data: 3 bytes\n" + at(0.1428) + SUCCESS + ": CHECKSUM OK [0xED]\n" +
                            at(0.1428) + "Skip silence (0.5000sec)\n" + at(0.3928) +
                            "\x1b[32;1mAdding #10 Standard Speed Data Block\x1b[0m\n");
}

// Pilot of 100 pulses (2700 samples), syncs at 2700 and 2708, the byte 0x80 twice (from 2717 and 2915;
// a ONE bit is 44 samples, a ZERO bit 22), then long pulses at 3113 and 14138. The second 0x80 equals
// the XOR before it, so the ripper probes for a pilot there; none follows and the block goes on.
TEST_F(StandardRipperTest, VerboseTraceShowsSyncsBitsAndBytes) {
    WAV_Class::BlockRipper::setVerbose(true);
    SignalBuilder signal;
    addBlock(signal, {0x80, 0x80}, 100);
    signal.pulses({11025, 11025});
    ripperFor(signal);

    bool ripped = false;
    const auto block = rip(ripped);

    ASSERT_TRUE(ripped);
    EXPECT_EQ(imageOf(*block), block10Image(500, {0x80, 0x80}));
    // Builds the expected trace of one byte 0x80 that starts at the given sample: a separator and
    // bit 8, both stamped with the start of the byte, then the seven ZERO bits.
    const auto byteTrace = [](uint32_t startSample) {
        std::string trace = at(startSample / 44100.0) + "-------------------------------\n" +
                            at(startSample / 44100.0) + "  BIT #8: 1 [22 22]\n";
        for (uint32_t bit = 7; bit >= 1; --bit) {
            // Bit 8 is a ONE and takes 44 samples, so bit 7 starts 44 samples into the byte and
            // every later bit 22 samples after the one before. Bit 1 of the first byte starts at
            // 2717 + 44 + 6 * 22 = 2893.
            const uint32_t bitStart = startSample + 44 + (7 - bit) * 22;
            trace += at(bitStart / 44100.0) + "  BIT #" + std::to_string(bit) + ": 0 [11 11]\n";
        }
        return trace;
    };
    // The line that names a byte carries the time at which the byte ends: the first one is stamped
    // 2915 / 44100 = 0.0661, which is also where the trace of the second byte begins. The probe
    // for a pilot after the second byte leaves no line of its own in the trace.
    EXPECT_EQ(output(), at(0.0) +
                            "\x1b[32;1mDetected #10 Standard Speed Pilot tone (100 pulses|speed:x0.9884) [27 "
                            "27 27 27]\x1b[0m\n" +
                            at(0.0612) + "  SYNC#1 PULSE OK [8]\n" + at(0.0614) + "  SYNC#2 PULSE OK [9]\n" +
                            byteTrace(2717) + at(0.0661) +
                            "\x1b[37;1mPos:[0x1] Detected BYTE #80 (128)\x1b[0m\n" + byteTrace(2915) +
                            at(0.0706) + "\x1b[37;1mPos:[0x2] Detected BYTE #80 (128)\x1b[0m\n" + at(0.0706) +
                            "-------------------------------\n" + at(0.0706) +
                            "Silence detected. Ending block read...\n" + at(0.0706) +
                            "Extracted data: 2 bytes\n" + at(0.0706) + SUCCESS + ": CHECKSUM OK [0x80]\n" +
                            at(0.0706) + "Skip silence (0.5000sec)\n" + at(0.3206) +
                            "\x1b[32;1mAdding #10 Standard Speed Data Block\x1b[0m\n");
}

// A tone below the minimum is reported as length 0, not as its real length, so callers can take
// any other result as a usable pilot. The 99 pulses are otherwise a perfect pilot with syncs and
// data behind them; the count alone makes the rip fail.
TEST_F(StandardRipperTest, PilotNeedsAHundredPulses) {
    for (uint32_t pulses : {99u, 100u}) {
        SCOPED_TRACE(pulses);
        SignalBuilder signal;
        addBlock(signal, withChecksum({0x01, 0x02}), pulses);
        auto& ripper = ripperFor(signal);

        EXPECT_EQ(ripper.detectPilot(0), pulses == 100 ? 100u : 0u);
        bool ripped = false;
        rip(ripped);
        EXPECT_EQ(ripped, pulses == 100);
    }
}

// The first three pulses are taken as they come; a pulse of at most 0.55 of the pilot length (15.02
// samples) ends the tone from the fourth on, and three pulses drifting from the mean by more than half
// a pulse end it from the sixth on.
TEST_F(StandardRipperTest, PilotScanStopsAtASyncOrADrift) {
    struct Case {
        const char* name;
        std::vector<uint32_t> lead;
        std::vector<uint32_t> tail;
        uint32_t pulses;
    };
    // The expected counts include the lead: 3 + 150 = 153 when a short third pulse is let through.
    // When the scan stops inside the lead, fewer than a hundred pulses have been seen and the
    // result is 0, although 150 good pulses follow. The drift limit for a mean of 27 is 13.5
    // samples, so 40 (13 over) stays in the tone and 41 (14 over) ends it. A 16-sample pulse is
    // above the sync limit and is counted as one more pilot pulse.
    const std::vector<Case> cases = {
        {"short third pulse", {27, 27, 10}, {}, 153},
        {"short fourth pulse", {27, 27, 27, 10}, {}, 0},
        {"long fifth pulse", {27, 27, 27, 27, 41}, {}, 155},
        {"long sixth pulse", {27, 27, 27, 27, 27, 41}, {}, 0},
        {"15 samples after the tone", {}, {15}, 150},
        {"16 samples after the tone", {}, {16}, 151},
        {"40 samples inside the tone", {}, {40, 27, 27, 27}, 154},
        {"41 samples after the tone", {}, {41, 27, 27, 27}, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalBuilder signal;
        signal.pulses(c.lead).repeat(27, 150).pulses(c.tail).pulses({8, 9});
        addBytes(signal, {0x00, 0x00});
        auto& ripper = ripperFor(signal);
        EXPECT_EQ(ripper.detectPilot(0), c.pulses);
    }
}

// The speed comes from the mean at the start of the round in which the scan stopped: with a sync it
// holds every pilot pulse, at the end of the list it leaves out the last one. A tone that runs to the
// end of the list has no sync after it and is no block.
TEST_F(StandardRipperTest, PilotMeanIsThatOfTheLastRound) {
    // The standard pilot pulse is 2168 T-states at 3500000 Hz, which makes 27.32 samples at 44100
    // Hz. Speed is the measured mean divided by this length, so a value above 1 means longer
    // pulses.
    const float standardPilot = 2168.0f * 44100.0f / 3500000.0f;
    struct Case {
        const char* name;
        std::vector<uint32_t> tail;
        float mean;
    };
    // The odd pulse of 40 samples makes the two means differ: 4090 / 151 = 27.09 when it is
    // included, 27 when it is left out. The speeds are then 0.9916 and 0.9884, far enough apart
    // for the tolerance of 1e-6. Both lists still count 151 pilot pulses.
    for (const Case& c : {Case{"sync follows", {40, 8, 9}, (150.0f * 27.0f + 40.0f) / 151.0f},
                          Case{"list ends", {40}, 27.0f}}) {
        SCOPED_TRACE(c.name);
        clearOutput();
        SignalBuilder signal;
        signal.repeat(27, 150).pulses(c.tail);
        auto& ripper = ripperFor(signal);

        EXPECT_EQ(ripper.detectPilot(0), 151u);
        EXPECT_NEAR(ripper.getSpeed(), c.mean / standardPilot, 1e-6f);
        // Only the list that ends with the tone has a single tail pulse. The flag starts as true
        // so that the false seen afterwards must come from the rip.
        if (c.tail.size() == 1) {
            bool ripped = true;
            rip(ripped);
            EXPECT_FALSE(ripped);
            EXPECT_EQ(position(), 0u);
            EXPECT_EQ(output(), "");
        }
    }
}

// A short pulse right before the silence: the byte is not begun, and the silence stays where it is.
TEST_F(StandardRipperTest, ShortPulseBeforeASilenceEndsTheBlock) {
    SignalBuilder signal;
    addBlock(signal, {0x42, 0x42});
    signal.pulses({11, 5000, 27});
    ripperFor(signal);

    bool ripped = false;
    const auto block = rip(ripped);

    ASSERT_TRUE(ripped);
    EXPECT_EQ(imageOf(*block), block10Image(0, {0x42, 0x42}));
    // The 32 data pulses start at 202, so 234 is the index of the 11-sample pulse. The block ends
    // in front of it, the 5000-sample pulse at 235 is not consumed, and the pause in the block is
    // therefore 0. The message has the start time of the short pulse, after two bytes of 220
    // samples each.
    EXPECT_EQ(position(), 234u);
    EXPECT_NE(output().find(at((5417 + 2 * 220) / 44100.0) + "Silence detected. Ending block read...\n"),
              std::string::npos)
        << output();
}

TEST_F(StandardRipperTest, NothingButBitsIsNoBlock) {
    SignalBuilder signal;
    // 40 zero bytes give an even tone of 640 pulses, far more than the hundred a pilot needs. What
    // rules it out is the pulse length, 11 samples against the 27.32 of the standard pilot.
    addBytes(signal, std::vector<uint8_t>(40, 0x00));
    ripperFor(signal);

    bool ripped = true;
    rip(ripped);

    EXPECT_FALSE(ripped);
    EXPECT_EQ(position(), 0u);
    EXPECT_EQ(output(), "");
}

// Pilot pulses of 30, 30, 30, 29 average 29.75 samples, 9% over the standard 27.32; 30, 30, 31 average
// 30.33, 11% over. At the measured speed the bit pulses of 13 and 25 samples are a clean ZERO and ONE;
// at the standard speed both would be out of tolerance.
TEST_F(StandardRipperTest, PilotUpToTenPercentSlowScalesEveryPulse) {
    // The pilot length is 0 here because the pilot pulses are laid down by hand from the pattern
    // below; only the syncs and bits are taken from this timing.
    const Timing slow{0, 9, 10, 13, 25};
    const std::vector<uint8_t> bytes = withChecksum({0xFF, 0xA5, 0x00, 0x3C});
    // With prediction on, a bit out of tolerance could still be settled from its cycle sum.
    // Switching it off makes the test depend on the scaled lengths: at speed 1.0891 a ZERO pulse
    // should have 11.7 samples and a ONE pulse 23.5, so 13 and 25 are within 15%. Unscaled, they
    // would be 21% and 16% too long.
    WAV_Class::BlockRipper::setPredictive(false);

    struct Case {
        std::vector<uint32_t> pattern;
        bool accepted;
        float speed;
    };
    for (const Case& c : {Case{{30, 30, 30, 29}, true, 1.0891f}, Case{{30, 30, 31}, false, 1.0f}}) {
        SCOPED_TRACE(c.accepted ? "9% slow" : "11% slow");
        clearOutput();
        SignalBuilder signal;
        for (int i = 0; i < 100; ++i)
            signal.pulses(c.pattern);
        signal.pulses({slow.sync1, slow.sync2});
        addBytes(signal, bytes, slow);
        signal.pulse(5000);
        ripperFor(signal);

        bool ripped = false;
        const auto block = rip(ripped);

        EXPECT_EQ(ripped, c.accepted);
        // A pilot outside the window must leave the speed at 1, not at the 1.11 its pulses would
        // give.
        EXPECT_NEAR(ripper->getSpeed(), c.speed, 0.0001f);
        if (c.accepted) {
            EXPECT_EQ(imageOf(*block), block10Image(113, bytes));
            EXPECT_NE(output().find("(400 pulses|speed:x1.0891)"), std::string::npos) << output();
            EXPECT_EQ(output().find("WARNING"), std::string::npos) << output();
        } else {
            EXPECT_EQ(output(), "");
            EXPECT_EQ(position(), 0u);
        }
    }
}

TEST_F(StandardRipperTest, SyncPulses) {
    struct Case {
        const char* name;
        uint32_t pilotPulses;
        uint32_t sync1;
        uint32_t sync2;
        bool accepted;
        std::string message;
    };
    // The syncs should be 8.4 and 9.3 samples, slightly less at the speed of a 27-sample pilot,
    // with a sum of about 17.5. A bad first sync is forgiven when the sum is close: 6 + 9 = 15
    // passes and 6 + 8 = 14 does not. A sum of 22 passes only with a pilot of exactly 8063 or 3223
    // pulses, and one pulse less is refused. The message for a bad second sync shows that sync and
    // the pulse after it, here the first ONE pulse of the byte 0xFF.
    const std::vector<Case> cases = {
        {"first sync 30% long, sum right", 200, 11, 7, true,
         WARNING + ": Corrected SYNC PULSES (sum are OK) [11 7]\n"},
        {"both syncs right", 200, 7, 10, true, ""},
        {"second sync 20% long", 200, 8, 11, true,
         WARNING + ": Bad SYNC#2 Pulse: Assuming is OK and continue [11 22]\n"},
        {"header pilot, sum 25% off", 8063, 12, 10, true,
         WARNING + ": Corrected SYNC PULSES (sum are OK) [12 10]\n"},
        {"data pilot, sum 25% off", 3223, 12, 10, true,
         WARNING + ": Corrected SYNC PULSES (sum are OK) [12 10]\n"},
        {"other pilot, sum 25% off", 8062, 12, 10, false, ERROR_TAG + ": Bad SYNC#1 Pulse! [12 10]\n"},
        {"other pilot, sum 14% short", 200, 6, 9, true,
         WARNING + ": Corrected SYNC PULSES (sum are OK) [6 9]\n"},
        {"other pilot, sum 20% short", 200, 6, 8, false, ERROR_TAG + ": Bad SYNC#1 Pulse! [6 8]\n"},
    };
    // All cases carry the same bytes, so only the pilot count and the syncs can change the
    // outcome.
    const std::vector<uint8_t> bytes = withChecksum({0xFF, 0x10, 0x20});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearOutput();
        SignalBuilder signal;
        addBlock(signal, bytes, c.pilotPulses, Timing{27, c.sync1, c.sync2});
        ripperFor(signal);

        bool ripped = false;
        const auto block = rip(ripped);

        EXPECT_EQ(ripped, c.accepted);
        EXPECT_NE(output().find(c.message), std::string::npos) << output();
        // An empty message is found in any output, so for the case without a message this count is
        // the real check: no line about the syncs at all. For the others it makes sure that a
        // finding is reported once and not followed by a second verdict.
        EXPECT_EQ(occurrences(output(), "SYNC"), c.message.empty() ? 0u : 1u) << output();
        if (c.accepted) {
            EXPECT_EQ(imageOf(*block), block10Image(0, bytes));
        } else {
            // A refusal gives back everything read so far: the position is again at the first
            // pilot pulse, and no data was extracted.
            EXPECT_EQ(position(), 0u);
            EXPECT_EQ(output().find("Extracted"), std::string::npos);
        }
    }
}

TEST_F(StandardRipperTest, BadSyncsAreAskedAbout) {
    WAV_Class::BlockRipper::setInteractive(true);
    // The drawing shows the two measured pulses, 12 and 10. Their sum of 22 is too far off for a
    // pilot of 200 pulses, so without questions this block would be refused.
    const std::string drawing = "\n\x1b[0;32m   Sync#1  Sync#2  \n"
                                "          _________\n"
                                "         |         \n"
                                "  ''''''''         \x1b[0m\n"
                                "     12       10";
    const std::string prompt = "\n\n\x1b[37;1mSync pulse lengths are out of tolerance limits (values must be "
                               "Sync#1=8 & Sync#2=9 samples)\n"
                               "\x1b[33;1mSelect action (Sync bits are [O]K/[A]bort)? \x1b[0m";
    struct Case {
        std::string answers;
        bool accepted;
        size_t prompts;
    };
    const std::vector<uint8_t> bytes = withChecksum({0x00, 0x7E});
    // Blanks and line ends are skipped, and upper and lower case count the same. Any other wrong
    // key brings the prompt again: "x\no\n" needs two prompts, and "zz" three, because the input
    // ends at the third. The end of the input counts as an abort, so a run without a user cannot
    // hang in the question.
    for (const Case& c : {Case{"x\no\n", true, 2}, Case{" O", true, 1}, Case{"?a", false, 2},
                          Case{"A", false, 1}, Case{"", false, 1}, Case{"zz", false, 3}}) {
        SCOPED_TRACE("answers '" + c.answers + "'");
        clearOutput();
        answer(c.answers);
        SignalBuilder signal;
        addBlock(signal, bytes, 200, Timing{27, 12, 10});
        ripperFor(signal);

        bool ripped = false;
        const auto block = rip(ripped);

        EXPECT_EQ(ripped, c.accepted);
        const std::string badSync = at(5400 / 44100.0) + WARNING + ": Bad SYNC#1 Pulse  [12 10]\n";
        EXPECT_NE(output().find(badSync + drawing + prompt), std::string::npos) << output();
        EXPECT_EQ(occurrences(output(), prompt), c.prompts);
        const std::string verdict = c.accepted ? WARNING + ": Corrected SYNC PULSES (sum are OK) [12 10]\n"
                                               : ERROR_TAG + ": Bad SYNC#1 Pulse! [12 10]\n";
        // The verdict has to follow directly after the last prompt, with the time of the first
        // sync, 5400 / 44100. Accepting prints the same warning as an automatic correction, and
        // aborting the same error as a refusal without questions.
        EXPECT_NE(output().find(prompt + at(5400 / 44100.0) + verdict), std::string::npos) << output();
        if (c.accepted)
            EXPECT_EQ(imageOf(*block), block10Image(0, bytes));
        else
            EXPECT_EQ(position(), 0u);
    }
}

// The second 0x12 equals the XOR of the bytes before it: it is the checksum only when the pilot of
// the next block comes right after it.
TEST_F(StandardRipperTest, ByteEqualToTheChecksumEndsTheBlockOnlyBeforeAPilot) {
    {
        SCOPED_TRACE("data follows");
        SignalBuilder signal;
        // After the early match at the second byte the XOR goes on: 0x12 XOR 0x12 XOR 0x40 is
        // 0x40, so the fourth byte is the true checksum. The pause is 2000 samples, 45.35 ms, cut
        // to 45.
        addBlock(signal, {0x12, 0x12, 0x40, 0x40});
        signal.pulse(2000);
        ripperFor(signal);
        bool ripped = false;
        const auto block = rip(ripped);
        ASSERT_TRUE(ripped);
        EXPECT_EQ(imageOf(*block), block10Image(45, {0x12, 0x12, 0x40, 0x40}));
        EXPECT_NE(output().find("CHECKSUM OK [0x40]"), std::string::npos);
    }
    {
        SCOPED_TRACE("pilot follows");
        clearOutput();
        SignalBuilder signal;
        addBlock(signal, {0x12, 0x12});
        addBlock(signal, {0xFF, 0x01, 0xFE});
        ripperFor(signal);
        bool ripped = false;
        const auto first = rip(ripped);
        ASSERT_TRUE(ripped);
        EXPECT_EQ(imageOf(*first), block10Image(0, {0x12, 0x12}));
        // The position is left on the first pulse of the next pilot, so the second rip with the
        // same ripper can start there. There is no silence between the blocks, hence a pause of 0
        // and no line about skipping one.
        EXPECT_EQ(position(), 200u + 2 + 32);
        EXPECT_NE(output().find(SUCCESS + ": CHECKSUM OK [0x12]\n"), std::string::npos) << output();
        EXPECT_EQ(output().find("Skip silence"), std::string::npos);
        const auto second = rip(ripped);
        ASSERT_TRUE(ripped);
        EXPECT_EQ(imageOf(*second), block10Image(0, {0xFF, 0x01, 0xFE}));
        EXPECT_NE(output().find("(200 pulses|speed:x0.9884)"), std::string::npos);
    }
}

TEST_F(StandardRipperTest, ChecksumReport) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string report;
    };
    // The check compares the XOR of all bytes but the last with the last byte. For 0x01, 0x02,
    // 0x04 that is 0x3 against 0x4, and the number printed as expected is the byte from the tape.
    // With a single byte there is nothing to combine, the XOR is 0, and only the byte 0x00 passes.
    for (const Case& c : {Case{{0x00, 0xAB, 0xAB}, SUCCESS + ": CHECKSUM OK [0xAB]\n"},
                          Case{{0x01, 0x02, 0x04}, ERROR_TAG + ": CHECKSUM ERR [0x3 but expected 0x4]\n"},
                          Case{{0x00}, SUCCESS + ": CHECKSUM OK [0x0]\n"},
                          Case{{0x5A}, ERROR_TAG + ": CHECKSUM ERR [0x0 but expected 0x5A]\n"}}) {
        SCOPED_TRACE(c.report);
        clearOutput();
        // The pulses end right after the last byte.
        SignalBuilder signal;
        addBlock(signal, c.bytes);
        ripperFor(signal);
        bool ripped = false;
        const auto block = rip(ripped);
        ASSERT_TRUE(ripped);
        EXPECT_EQ(imageOf(*block), block10Image(0, c.bytes));
        EXPECT_TRUE(ripper->atEnd());
        const std::string extracted = "Extracted data: " + std::to_string(c.bytes.size()) + " bytes\n";
        // The data runs to the very end, so no pulse is left to give the report its time. The
        // expected prefix comes from the ripper itself, asked for an index far behind the list.
        EXPECT_NE(output().find(extracted + at(ripper->pulseTime(~0u)) + c.report), std::string::npos)
            << output();
    }
}

TEST_F(StandardRipperTest, PilotAndSyncsWithoutDataAreConsumedWithoutABlock) {
    SignalBuilder signal;
    signal.repeat(27, 300).pulses({8, 9, 4410}).repeat(11, 10);
    ripperFor(signal);

    bool ripped = true;
    rip(ripped);

    EXPECT_FALSE(ripped);
    // A failed rip does not always restore the position. Here pilot, syncs and the silence were
    // recognised and are consumed, 300 + 2 + 1 pulses, and only the ten short pulses remain. The
    // 4410 samples are the 0.1 s in the message.
    EXPECT_EQ(position(), 303u);
    EXPECT_NE(output().find("Extracted data: 0 bytes\n"), std::string::npos);
    EXPECT_NE(output().find("Skip silence (0.1000sec)\n"), std::string::npos);
    EXPECT_EQ(output().find("Adding"), std::string::npos);
}

TEST_F(StandardRipperTest, RecordingEndingInsideAByteKeepsTheBitsRead) {
    SignalBuilder signal;
    addBlock(signal, {0xFF});
    // Six long pulses are three ONE bits. They fill the byte from the top and the five missing
    // bits stay 0, which gives 0xE0. This last byte is then taken as the checksum and compared
    // with 0xFF.
    signal.pulses({22, 22, 22, 22, 22, 22});
    ripperFor(signal);

    bool ripped = false;
    const auto block = rip(ripped);

    ASSERT_TRUE(ripped);
    EXPECT_EQ(imageOf(*block), block10Image(0, {0xFF, 0xE0}));
    EXPECT_TRUE(ripper->atEnd());
    EXPECT_NE(output().find("CHECKSUM ERR [0xFF but expected 0xE0]"), std::string::npos) << output();
}

// The third byte carries a bit of two 16-sample pulses, out of tolerance for both values.
TEST_F(StandardRipperTest, AmbiguousBitWithoutPredictionOrQuestionsEndsTheBlockAtThatByte) {
    WAV_Class::BlockRipper::setPredictive(false);
    SignalBuilder signal;
    addBlock(signal, {0xAA, 0x55});
    signal.pulses({11, 11, 22, 22, 22, 22, 16, 16, 11, 11, 11, 11, 11, 11, 11, 11}).pulse(3000);
    ripperFor(signal);

    bool ripped = false;
    const auto block = rip(ripped);

    ASSERT_TRUE(ripped);
    EXPECT_EQ(imageOf(*block), block10Image(0, {0xAA, 0x55}));
    // The position goes back to the first pulse of the third byte, 234, although the bad bit
    // starts at pulse 240. The three bits already read are dropped with their byte, and the
    // 3000-sample pulse is not reached, so the pause is 0.
    EXPECT_EQ(position(), 200u + 2 + 32);
    // Each full byte takes 264 samples, four ONE bits of 44 and four ZERO bits of 22. Bits 8, 7
    // and 6 of the third byte add 22, 44 and 44.
    const double bitStart = (5417 + 2 * 264 + 22 + 44 + 44) / 44100.0;
    EXPECT_NE(output().find(at(bitStart) + WARNING + ": Bad/Ambiguous pulse length in BIT #5 [16 16]\n" +
                            at(bitStart) + "Ending block read...\n"),
              std::string::npos)
        << output();
    EXPECT_NE(output().find("CHECKSUM ERR [0xAA but expected 0x55]"), std::string::npos);
}

TEST_F(StandardRipperTest, AmbiguousBitIsPredictedFromTheCycleSum) {
    struct Case {
        uint32_t first;
        uint32_t second;
        uint8_t byte;
        std::string verdict;
    };
    // A ZERO cycle is about 21 samples and a ONE cycle about 43, so the border is near 32. Sums of
    // 28 and 25 become a 0; 36, 33 and 40 become a 1. The single pulses do not matter: 8 + 17 is
    // as good as 14 + 14.
    for (const Case& c :
         {Case{14, 14, 0x00, " like a 0"}, Case{18, 18, 0x80, " like a 1"}, Case{16, 17, 0x80, " like a 1"},
          Case{8, 17, 0x00, " like a 0"}, Case{14, 26, 0x80, " like a 1"}}) {
        SCOPED_TRACE(c.verdict + " from " + std::to_string(c.first) + "+" + std::to_string(c.second));
        clearOutput();
        SignalBuilder signal;
        signal.repeat(27, 200).pulses({8, 9, c.first, c.second}).repeat(11, 14);
        // Seven ZERO bits complete the first byte, and the same byte again is its checksum. A
        // wrong prediction would therefore show both in the image and in a mismatch of the two
        // bytes.
        addByte(signal, c.byte);
        ripperFor(signal);
        bool ripped = false;
        const auto block = rip(ripped);
        ASSERT_TRUE(ripped);
        EXPECT_EQ(imageOf(*block), block10Image(0, {c.byte, c.byte}));
        const std::string warning = WARNING + ": Bad/Ambiguous pulse length in BIT #8 [" +
                                    std::to_string(c.first) + " " + std::to_string(c.second) + "]\n";
        EXPECT_NE(output().find(warning + at(5417 / 44100.0) + SUCCESS + ": cycle sum closest to BIT #8" +
                                c.verdict + "\n"),
                  std::string::npos)
            << output();
    }
}

// At 3500000 Hz a sample is a T-state, so the expected lengths are whole: a bit of 855 + 1710 samples
// is as far from a ZERO cycle as from a ONE cycle. The tie is settled as a 0 only when a silence
// follows; otherwise, without questions, the byte is dropped.
TEST_F(StandardRipperTest, AmbiguousBitHalfwayBetweenCyclesIsAZeroOnlyBeforeASilence) {
    struct Case {
        const char* name;
        std::vector<uint32_t> after;
        std::string verdict;
        std::vector<uint8_t> bytes;
        uint16_t pauseMs;
    };
    // The ambiguous bit is the last of the third byte: pilot, syncs, two bytes of 20520 samples
    // and the seven bits before it, four ONE cycles of 3420 and three ZERO cycles of 1710, come
    // first.
    const double bitStart = (200 * 2168 + 667 + 735 + 2 * 20520 + 18810) / 3500000.0;
    const std::vector<Case> cases = {
        {"silence follows",
         {5000, 5000},
         at(bitStart) + SUCCESS + ": last bit in this block and seems a 0 [855 1710 5000 5000]\n",
         {0x5A, 0xF0, 0xAA},
         2},
        {"data follows", {855, 855}, at(bitStart) + "Ending block read...\n", {0x5A, 0xF0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearOutput();
        const Timing tStates{2168, 667, 735, 855, 1710};
        SignalBuilder signal(3500000);
        addBlock(signal, {0x5A, 0xF0}, 200, tStates);
        // 0xAA, its last bit of one short and one long pulse.
        signal.pulses({1710, 1710, 855, 855, 1710, 1710, 855, 855, 1710, 1710, 855, 855, 1710, 1710});
        // The sum 2565 lies 855 above a ZERO cycle and 855 below a ONE cycle. Each pulse fits a
        // bit value exactly, but they fit different ones, so the pair is still ambiguous. The two
        // pulses of 5000 samples are silence, 10000 / 3500 = 2.86 ms, stored as 2. As a 0 the bit
        // makes the byte 0xAA, which is also the checksum of 0x5A and 0xF0.
        signal.pulses({855, 1710}).pulses(c.after);
        auto& ripper = ripperFor(signal);
        // The tie exists only if the expected length is exactly 855; the slightest rounding would
        // push the sum towards one side and the test would no longer reach this case.
        ASSERT_EQ(ripper.expectedLength(Rippers::B10_Standard_Ripper::kZeroTStates), 855.0f);

        bool ripped = false;
        const auto block = rip(ripped);

        ASSERT_TRUE(ripped);
        EXPECT_EQ(imageOf(*block), block10Image(c.pauseMs, c.bytes));
        EXPECT_NE(output().find(at(bitStart) + WARNING +
                                ": Bad/Ambiguous pulse length in BIT #1 [855 1710]\n" + c.verdict),
                  std::string::npos)
            << output();
    }
}

// At pulse 202: 16 16 22 22 and twelve 11s, the byte 0xC0 with its first bit out of tolerance.
TEST_F(StandardRipperTest, AmbiguousBitIsAskedAbout) {
    WAV_Class::BlockRipper::setInteractive(true);
    WAV_Class::BlockRipper::setPredictive(false);
    // The question lists the 14 pulses after the doubtful bit, the rest of the byte, so that the
    // user can judge it by its neighbours.
    const std::string following = " 22  22  11  11  11  11  11  11  11  11  11  11  11  11 ";
    const std::string question = "\n\x1b[0;32mBit 0  ___\n"
                                 "      |   \n"
                                 "  '''''          Next pulse lengths (samples/pulse):\x1b[0m\n"
                                 "   16  16        " +
                                 following +
                                 "\n\n\x1b[0;32mBit 1    ______\n"
                                 "        |      \n"
                                 "  '''''''        Next pulse lengths (samples/pulse):\x1b[0m\n"
                                 "    16     16    " +
                                 following;
    // The lengths in the prompt are cut to whole samples: at this speed they are 10.65 and 21.3,
    // shown as 10 and 21.
    const std::string prompt = "\n\n\x1b[37;1mSome Pulse lengths are out of tolerance limits (0 pulses: 10 "
                               "samples, 1 pulses: 21 samples).\n"
                               "\x1b[33;1mSelect correct bit value from above ([0]/[1]/[A]bort)? \x1b[0m";
    struct Case {
        std::string answers;
        int bit; // -1: the block ends before the byte
        size_t prompts;
    };
    for (const Case& c :
         {Case{"1", 1, 1}, Case{"x 0", 0, 2}, Case{"a", -1, 1}, Case{"", -1, 1}, Case{"2\nA", -1, 2}}) {
        SCOPED_TRACE("answers '" + c.answers + "'");
        clearOutput();
        answer(c.answers);
        SignalBuilder signal;
        signal.repeat(27, 200).pulses({8, 9, 16, 16, 22, 22}).repeat(11, 12);
        // The second byte is a clean 0xC0. It is the right checksum when the answer is 1; the
        // answer 0 turns the first byte into 0x40, and the block is made all the same.
        signal.pulses({22, 22, 22, 22}).repeat(11, 12).pulse(1000);
        ripperFor(signal);
        bool ripped = false;
        const auto block = rip(ripped);

        const std::string warning =
            at(5417 / 44100.0) + WARNING + ": Bad/Ambiguous pulse length in BIT #8 [16 16]\n";
        EXPECT_NE(output().find(warning + question + prompt), std::string::npos) << output();
        EXPECT_EQ(occurrences(output(), prompt), c.prompts);
        if (c.bit < 0) {
            EXPECT_FALSE(ripped);
            EXPECT_NE(output().find(prompt + at(5417 / 44100.0) + "Ending block read...\n"),
                      std::string::npos);
            // Aborting in the first byte leaves no data and so no block. The position stays behind
            // the pilot and syncs, at the start of the byte, and does not return to 0.
            EXPECT_EQ(position(), 202u);
        } else {
            ASSERT_TRUE(ripped);
            const uint8_t first = c.bit ? 0xC0 : 0x40;
            EXPECT_EQ(imageOf(*block), block10Image(22, {first, 0xC0}));
        }
    }
}

// The first byte is read; in the second a bit has a pulse of 16 samples (neither value) next to a long
// one, or a long pulse first: that long pulse is the silence after the block.
TEST_F(StandardRipperTest, SilenceInsideAByteEndsTheBlockAtTheLongPulse) {
    struct Case {
        uint32_t first;
        uint32_t second;
        uint64_t position;
        uint32_t shown;
    };
    // The expected position is the index of the long pulse, and the check below adds 1 because
    // that pulse is consumed as the pause: 882 samples are 20 ms. In the first case it is the
    // second pulse of the bit, in the second case the first. The warning shows the first pulse of
    // the bit in both cases, even if the other one is the silence.
    for (const Case& c : {Case{16, 882, 200 + 2 + 16 + 4 + 1, 16}, Case{882, 30, 200 + 2 + 16 + 4, 882}}) {
        SCOPED_TRACE(c.first);
        clearOutput();
        SignalBuilder signal;
        addBlock(signal, {0x3C});
        signal.pulses({22, 22, 11, 11, c.first, c.second, 30, 30});
        ripperFor(signal);
        bool ripped = false;
        const auto block = rip(ripped);
        ASSERT_TRUE(ripped);
        EXPECT_EQ(imageOf(*block), block10Image(20, {0x3C}));
        EXPECT_EQ(position(), c.position + 1);
        const double bitStart = (5417 + 264 + 44 + 22) / 44100.0;
        EXPECT_NE(output().find(at(bitStart) + WARNING + ": Silence detected. Ending block read... [" +
                                std::to_string(c.shown) + "]\n"),
                  std::string::npos)
            << output();
        // The silence has to be recognised before the bit is judged by its length. Otherwise the
        // 16-sample pulse would be reported as ambiguous, or the user asked about a bit that is
        // not there.
        EXPECT_EQ(output().find("Ambiguous"), std::string::npos);
    }
}

TEST_F(StandardRipperTest, LongPulsesAreSilenceAndBitsMatchWithinFifteenPercent) {
    SignalBuilder signal;
    // The pairs sit on both sides of each limit: 9.16 to 12.39 samples for a ZERO pulse and 18.31
    // to 24.78 for a ONE pulse. The list has 19 pulses, so index 19 is already past its end.
    signal.pulses({43, 44, 9, 9, 10, 10, 12, 12, 13, 13, 18, 18, 19, 19, 24, 24, 25, 25, 11});
    auto& ripper = ripperFor(signal);

    EXPECT_FALSE(ripper.checkPulse(0));
    EXPECT_TRUE(ripper.checkPulse(1));
    EXPECT_FALSE(ripper.checkPulse(19));
    // At the standard speed a ZERO pulse is 10.77 samples, a ONE pulse 21.55: pulse k or k+1 must lie
    // within 15% of it.
    struct Case {
        uint32_t k;
        bool zero;
        bool one;
    };
    // One matching pulse of the two is enough: at index 3 the pair is 9 and 10, and the 10 makes
    // it a ZERO. Index 17 pairs 25 with 11 and is a ZERO for the same reason. Index 18 is the last
    // pulse, which is judged alone, and index 19 matches nothing.
    for (const Case& c :
         {Case{2, false, false}, Case{3, true, false}, Case{4, true, false}, Case{6, true, false},
          Case{8, false, false}, Case{10, false, false}, Case{11, false, true}, Case{12, false, true},
          Case{14, false, true}, Case{16, false, false}, Case{17, true, false}, Case{18, true, false},
          Case{19, false, false}}) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(ripper.isZeroBit(c.k), c.zero);
        EXPECT_EQ(ripper.isOneBit(c.k), c.one);
    }
}

// 65536 bytes of zeros at 22050 Hz (ZERO pulses of 5 samples): a #10 block holds 65535 of them.
TEST_F(StandardRipperTest, BlockStopsAtTheLargestLengthItCanHold) {
    SignalBuilder signal(22050);
    // In a run of zeros every byte from the second on equals the XOR before it, so each could be
    // the checksum. The block must still run on, because no pilot follows any of them.
    addBlock(signal, std::vector<uint8_t>(65536, 0x00), 200, Timing{14, 4, 5, 5, 10});
    ripperFor(signal);

    bool ripped = false;
    const auto block = rip(ripped);

    ASSERT_TRUE(ripped);
    EXPECT_EQ(imageOf(*block), block10Image(0, std::vector<uint8_t>(65535, 0x00)));
    // Only whole bytes of 16 pulses are consumed; the position is left at the first pulse of byte
    // 65536, which stays unread.
    EXPECT_EQ(position(), 200u + 2 + 65535u * 16);
}

} // namespace
} // namespace b10_test
