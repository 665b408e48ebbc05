#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rippers/KcsTrack.h"
#include "tests/support/CoutCapture.h"
#include "tzx/Blocks.h"

namespace msx_test {
namespace {

using Rippers::MSX4B_Ripper;
using test_support::CoutCapture;

// Standard input reads from a text while it lives.
class CinFeed {
public:
    explicit CinFeed(const std::string& text) : input(text), previous(std::cin.rdbuf(input.rdbuf())) {
        std::cin.clear();
    }
    ~CinFeed() {
        std::cin.rdbuf(previous);
        std::cin.clear();
    }
    CinFeed(const CinFeed&) = delete;
    CinFeed& operator=(const CinFeed&) = delete;

private:
    std::istringstream input;
    std::streambuf* previous;
};

// 50000 Hz with ONE pulses of 10 samples (1250 baud): every pulse starts at a time that prints
// exactly with four decimals.
constexpr uint32_t kRate = 50000;
constexpr uint32_t kOne = 10;
// A pilot tone ended by silence measures the rate; the frames under test start after it, at pulse
// kStart and sample 7000 (0.1400 s).
constexpr uint32_t kPilot = 600;
constexpr uint32_t kStart = kPilot + 1;

KcsTrack baseTrack(const Framing& framing = {}) {
    KcsTrack track(kOne, framing);
    track.pilot(kPilot).silence(990);
    return track;
}

class ByteReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        WAV_Class::BlockRipper::setVerbose(false);
        WAV_Class::BlockRipper::setInteractive(true);
        WAV_Class::BlockRipper::setPredictive(true);
    }
    void TearDown() override { SetUp(); }

    // The ripper over the track, with the rate measured on its pilot and pulseIndex at `k`.
    static void prepare(TestRipper& ripper, uint64_t k) {
        ASSERT_EQ(ripper.detectPilot(0), 0u);
        ASSERT_EQ(ripper.getBaudRate(), 1250u);
        TestRipper::moveTo(k);
    }
};

std::string at(const std::string& seconds) {
    return "\x1b[34;1m[" + seconds + "s] \x1b[0m";
}
const std::string W = "\x1b[31;1mWARNING\x1b[0m";

TEST_F(ByteReaderTest, BitOrderOfTheDataBits) {
    // Data bits 1,0,0,0,0,0,1,0 in tape order.
    for (uint8_t msbFirst : {0, 1}) {
        Framing framing;
        framing.msbFirst = msbFirst;
        KcsTrack track = baseTrack(framing);
        track.bit(0);
        for (uint8_t b : {1, 0, 0, 0, 0, 0, 1, 0})
            track.bit(b);
        track.bit(1).bit(1).frame(0x00).silence(500);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav, framing);
        prepare(ripper, kStart);
        EXPECT_EQ(ripper.readByte(), msbFirst ? 0x82 : 0x41);
    }
}

TEST_F(ByteReaderTest, PilotAheadNeedsMoreThanOneHundredOnePulses) {
    for (uint32_t oneBits : {26u, 25u}) {
        KcsTrack track = baseTrack();
        track.frame(0x01);
        const uint32_t start = track.size();
        track.repeat(kOne, 4 * oneBits).frames({0x77, 0x78}).silence(500);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav);
        prepare(ripper, start);
        CoutCapture out;
        const uint16_t result = ripper.readByte();
        if (oneBits == 26) {
            EXPECT_EQ(result, MSX4B_Ripper::PILOT_FOLLOWS);
            EXPECT_EQ(TestRipper::position(), start);
            EXPECT_EQ(out.text(), at("0.1488") + "Pilot detected. Ending block read...\n");
        } else {
            // Decoding starts on the first ONE pulse, where the start bit fails.
            EXPECT_NE(result, MSX4B_Ripper::PILOT_FOLLOWS);
            EXPECT_EQ(out.text().find(at("0.1488") + W + ": Bad start bit#1: Assuming 0 and continue...\n"),
                      0u)
                << out.text();
        }
    }
}

TEST_F(ByteReaderTest, ListEndingRightAfterTheLastStopBit) {
    KcsTrack track = baseTrack();
    track.frames({0x01, 0x02});
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    EXPECT_EQ(ripper.readByte(), 0x01);
    // The last frame is whole: its byte, and the block ends after it.
    EXPECT_EQ(ripper.readByte(), MSX4B_Ripper::kLastByte | 0x02);
    EXPECT_EQ(TestRipper::position(), ripper.pulseCount());
}

TEST_F(ByteReaderTest, StartBitThatTheFrameConfirms) {
    // A start bit of two 30-sample pulses fits no value; the frame after it does.
    for (bool predictive : {true, false}) {
        KcsTrack track = baseTrack();
        track.pulses({30, 30});
        for (int b = 0; b < 8; ++b)
            track.bit(b == 0);
        track.bit(1).bit(1).frame(0x10).silence(500);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav);
        prepare(ripper, kStart);
        WAV_Class::BlockRipper::setPredictive(predictive);
        CoutCapture out;
        EXPECT_EQ(ripper.readByte(), 0x01);
        EXPECT_EQ(out.text(),
                  predictive ? "" : at("0.1400") + W + ": Bad start bit#1: Assuming 0 and continue...\n");
    }
}

TEST_F(ByteReaderTest, VerboseTraceOfABitSettledByPrediction) {
    // The frame of 0x02 with its ONE bit (the second) stretched to four 14-sample pulses: only the
    // value 1 lets the rest of the frame fit.
    KcsTrack track = baseTrack();
    track.bit(0).bit(0).pulses({14, 14, 14, 14});
    for (int b = 2; b < 8; ++b)
        track.bit(0);
    track.bit(1).bit(1).frame(0x00).silence(500);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    WAV_Class::BlockRipper::setVerbose(true);
    CoutCapture out;
    EXPECT_EQ(ripper.readByte(), 0x02);
    EXPECT_EQ(TestRipper::position(), kStart + 2 + 2 + 4 + 12 + 8);
    const std::string expected =
        at("0.1400") + "-------------------------------\n" + //
        at("0.1400") + "  START BIT#1: 0 [20 20]\n" +        //
        at("0.1408") + "  BIT #1: 0 [20 20]\n" +             //
        at("0.1416") + W + ": Bad/Ambiguous pulse length in BIT #2 [14 14 14 14]\n" + at("0.1422") +
        "  Prediction using value 0\n" +                      //
        at("0.1427") + "  Prediction using value 1\n" +       //
        at("0.1427") + "    Bit#3: 0 OK [20 20]\n" +          //
        at("0.1435") + "    Bit#4: 0 OK [20 20]\n" +          //
        at("0.1443") + "    Bit#5: 0 OK [20 20]\n" +          //
        at("0.1451") + "    Bit#6: 0 OK [20 20]\n" +          //
        at("0.1459") + "    Bit#7: 0 OK [20 20]\n" +          //
        at("0.1467") + "    Bit#8: 0 OK [20 20]\n" +          //
        at("0.1475") + "    Stop bit#1 OK  [10 10 10 10]\n" + //
        at("0.1483") + "    Stop bit#2 OK  [10 10 10 10]\n" + //
        at("0.1416") + "\x1b[33;1mSUCCESS\x1b[0m: Predictive Bits Forward: Solved using BIT #2 like a 1\n" +
        at("0.1416") + "  BIT #2: 1 [14 14 14 14]\n" +      //
        at("0.1427") + "  BIT #3: 0 [20 20]\n" +            //
        at("0.1435") + "  BIT #4: 0 [20 20]\n" +            //
        at("0.1443") + "  BIT #5: 0 [20 20]\n" +            //
        at("0.1451") + "  BIT #6: 0 [20 20]\n" +            //
        at("0.1459") + "  BIT #7: 0 [20 20]\n" +            //
        at("0.1467") + "  BIT #8: 0 [20 20]\n" +            //
        at("0.1475") + "  STOP BIT #1: 1 [10 10 10 10]\n" + //
        at("0.1483") + "  STOP BIT #2: 1 [10 10 10 10]\n";
    EXPECT_EQ(out.text(), expected);
}

TEST_F(ByteReaderTest, PredictionShiftsTheBitByOnePulse) {
    struct Case {
        const char* name;
        uint32_t zeroLength;
        std::vector<uint32_t> firstBit; // the pulses of data bit 1, after a clean start bit
        uint8_t byte;                   // data bits 2 to 8 come from it
        std::string output;
    };
    const Case cases[] = {
        // A ONE that came out as three pulses of 8, 11 and 19 samples: at d no assumed value makes
        // the frame fit alone; one pulse earlier only the ONE does, so the bit is taken from there
        // (the last pulse of the start bit and the three pulses). The start bit ends at sample 7038.
        {"earlier",
         19,
         {8, 11, 19},
         0x55,
         at("0.1408") + W + ": Bad/Ambiguous pulse length in BIT #1 [8 11 19 19]\n" + at("0.1404") +
             "\x1b[33;1mSUCCESS\x1b[0m: Predictive Bits Forward: Solved using BIT #1 like a 1\n"},
        // A stray pulse of 45 samples before a ONE: at d both values fit, also with the next start
        // bit (by the sums of pulses one off); one pulse earlier neither does; one pulse later only
        // the ONE.
        {"later",
         20,
         {45, 10, 10, 10, 10},
         0x01,
         at("0.1408") + W + ": Bad/Ambiguous pulse length in BIT #1 [45 10 10 10]\n" + at("0.1417") +
             "\x1b[33;1mSUCCESS\x1b[0m: Predictive Bits Forward: Solved using BIT #1 like a 1\n"},
    };
    for (const Case& c : cases) {
        KcsTrack track(kOne, {}, c.zeroLength);
        track.pilot(kPilot).silence(990).bit(0).pulses(c.firstBit);
        for (int b = 1; b < 8; ++b)
            track.bit((c.byte >> b) & 1);
        track.bit(1).bit(1).frame(0x00).silence(500);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav);
        prepare(ripper, kStart);
        CoutCapture out;
        EXPECT_EQ(ripper.readByte(), c.byte) << c.name;
        EXPECT_EQ(out.text(), c.output) << c.name;
    }
}

TEST_F(ByteReaderTest, VerboseTraceOfAnInconclusivePrediction) {
    // The last data bit of 0x80, a ONE whose first two pulses came out at 30 samples. Without the
    // next start bit both values let the stop bits fit; with it only the ONE does.
    KcsTrack track = baseTrack();
    track.bit(0);
    for (int b = 0; b < 7; ++b)
        track.bit(0);
    track.pulses({30, 30, 10, 10}).bit(1).bit(1).frame(0x00).silence(500);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    WAV_Class::BlockRipper::setVerbose(true);
    CoutCapture out;
    EXPECT_EQ(ripper.readByte(), 0x80);
    EXPECT_EQ(TestRipper::position(), kStart + 2 + 14 + 4 + 8);
    std::string expected = at("0.1400") + "-------------------------------\n" + //
                           at("0.1400") + "  START BIT#1: 0 [20 20]\n";
    const char* zeroBitTimes[] = {"0.1408", "0.1416", "0.1424", "0.1432", "0.1440", "0.1448", "0.1456"};
    for (int b = 0; b < 7; ++b)
        expected += at(zeroBitTimes[b]) + "  BIT #" + std::to_string(b + 1) + ": 0 [20 20]\n";
    const std::string assumeZero = at("0.1476") + "  Prediction using value 0\n" + //
                                   at("0.1476") + "    Stop bit#1 OK  [10 10 10 10]\n" + at("0.1484") +
                                   "    Stop bit#2 OK  [10 10 10 10]\n";
    const std::string assumeOne = at("0.1480") + "  Prediction using value 1\n" + //
                                  at("0.1480") + "    Stop bit#1 OK  [10 10 10 10]\n" + at("0.1488") +
                                  "    Stop bit#2 OK  [10 10 10 10]\n";
    expected += at("0.1464") + W + ": Bad/Ambiguous pulse length in BIT #8 [30 30 10 10]\n" + //
                assumeZero + assumeOne +                                                      //
                at("0.1464") + "  Inconclusive prediction. Using next Start Bit too...\n" +   //
                assumeZero + assumeOne + at("0.1496") + "    Start bit OK  [20 20]\n" +       //
                at("0.1464") +
                "\x1b[33;1mSUCCESS\x1b[0m: Predictive Bits Forward: Solved using BIT #8 like a 1\n" +
                at("0.1464") + "  BIT #8: 1 [30 30 10 10]\n" +      //
                at("0.1480") + "  STOP BIT #1: 1 [10 10 10 10]\n" + //
                at("0.1488") + "  STOP BIT #2: 1 [10 10 10 10]\n";
    EXPECT_EQ(out.text(), expected);
}

TEST_F(ByteReaderTest, SilenceAtABadBitEndsTheBlock) {
    // The bad second bit is followed within nine pulses by silence: no prediction, no question.
    KcsTrack track = baseTrack();
    track.bit(0).bit(0).pulses({30, 30}).bit(0).bit(0).silence(500);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    CoutCapture out;
    CinFeed answers("1");
    EXPECT_EQ(ripper.readByte(), MSX4B_Ripper::SILENCE_FOLLOWS);
    // The silence pulse is d+6, so checkPulse first holds at d+1.
    EXPECT_EQ(TestRipper::position(), kStart + 4 + 1);
    EXPECT_EQ(out.text(), at("0.1416") + "Silence detected. Ending block read... [30 30 20 20]\n");
}

TEST_F(ByteReaderTest, UnsettledBadBitWithoutQuestions) {
    // A bad last data bit with damaged stop bits: no shift of the frame fits, prediction fails.
    for (bool predictive : {true, false}) {
        KcsTrack track = baseTrack();
        track.bit(0);
        for (int b = 0; b < 7; ++b)
            track.bit(0);
        track.pulses({30, 30}).pulses({14, 14, 14, 14, 14, 14, 14, 14}).frame(0x00).silence(500);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav);
        prepare(ripper, kStart);
        WAV_Class::BlockRipper::setPredictive(predictive);
        WAV_Class::BlockRipper::setInteractive(false);
        CoutCapture out;
        EXPECT_EQ(ripper.readByte(), MSX4B_Ripper::ABANDONED);
        EXPECT_EQ(TestRipper::position(), kStart);
        EXPECT_EQ(out.text(), at("0.1464") + W + ": Bad/Ambiguous pulse length in BIT #8 [30 30 14 14]\n" +
                                  at("0.1464") + "Ending block read...\n");
    }
}

TEST_F(ByteReaderTest, BadStopBitIsAssumed) {
    KcsTrack track = baseTrack();
    track.bit(0);
    for (int b = 0; b < 8; ++b)
        track.bit(1);
    track.bit(1).pulses({14, 14, 14, 14}).frame(0x00).silence(500);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    CoutCapture out;
    EXPECT_EQ(ripper.readByte(), 0xFF);
    EXPECT_EQ(out.text(),
              at("0.1480") + W + ": Bad stop bit #2 Assuming value 1 and continue... [14 14 14 14]\n");
    EXPECT_EQ(ripper.readByte(), 0x00);
}

TEST_F(ByteReaderTest, SilenceAtAStopBit) {
    KcsTrack track = baseTrack();
    track.bit(0);
    for (int b = 0; b < 8; ++b)
        track.bit(0);
    track.bit(1).pulses({10, 10}).silence(500);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    CoutCapture out;
    // The data bits are all there: the byte is kept and the block ends at the silence.
    EXPECT_EQ(ripper.readByte(), MSX4B_Ripper::kLastByte | 0x00);
    EXPECT_EQ(TestRipper::position(), kStart + 2 + 16 + 4);
    EXPECT_EQ(out.text(),
              at("0.1480") + W + ": Bad stop bit#2: Silence detected. Ending block read... [10 10 510]\n");
}

// A bad first data bit (two 30-sample pulses) in the frame of 0x00, then a clean frame.
KcsTrack badFirstBitTrack() {
    KcsTrack track = baseTrack();
    track.bit(0).pulses({30, 30});
    for (int b = 1; b < 8; ++b)
        track.bit(0);
    track.bit(1).bit(1).frame(0x00).silence(500);
    return track;
}

TEST_F(ByteReaderTest, QuestionAnswers) {
    struct Case {
        const char* answers;
        uint16_t result;
        uint64_t position;
        int questions; // how often the tolerance line and the question are printed
    };
    const uint64_t afterFrame = kStart + 2 + 16 + 8;
    const Case cases[] = {
        {"0", 0x00, afterFrame, 1},
        {"  \n 0", 0x00, afterFrame, 1},
        {"x\n0", 0x00, afterFrame, 2},
        // Four pulses taken for the bit put the rest of the frame two pulses off: bits 2 to 7 read
        // as ZERO, the first stop bit as bit 8 and the next start bit as a bad stop bit.
        {"1", 0x81, afterFrame + 4, 1},
        {"a", MSX4B_Ripper::ABANDONED, kStart, 1},
        {"A", MSX4B_Ripper::ABANDONED, kStart, 1},
        {"", MSX4B_Ripper::ABANDONED, kStart, 1}, // end of input: abort, never asked again
        {"xyz", MSX4B_Ripper::ABANDONED, kStart, 4},
    };
    for (const Case& c : cases) {
        KcsTrack track = badFirstBitTrack();
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav);
        prepare(ripper, kStart);
        WAV_Class::BlockRipper::setPredictive(false);
        CoutCapture out;
        CinFeed answers(c.answers);
        SCOPED_TRACE(c.answers);
        EXPECT_EQ(ripper.readByte(), c.result);
        EXPECT_EQ(TestRipper::position(), c.position);
        const std::string question = "Select correct bit value from above ([0]/[1]/[A]bort)? ";
        int asked = 0;
        for (size_t p = out.text().find(question); p != std::string::npos;
             p = out.text().find(question, p + 1))
            ++asked;
        EXPECT_EQ(asked, c.questions);
    }
}

TEST_F(ByteReaderTest, QuestionText) {
    KcsTrack track = badFirstBitTrack();
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    WAV_Class::BlockRipper::setPredictive(false);
    CoutCapture out;
    CinFeed answers("x 0");
    EXPECT_EQ(ripper.readByte(), 0x00);
    std::string twenties;
    for (int i = 0; i < 12; ++i)
        twenties += " 20 ";
    const std::string ask = "\n\n\x1b[37;1mSome Pulse lengths are out of tolerance limits (single pulse: 10 "
                            "samples, double: 20 samples).\n\x1b[33;1mSelect correct bit value from above "
                            "([0]/[1]/[A]bort)? \x1b[0m";
    const std::string expected = at("0.1408") + W + ": Bad/Ambiguous pulse length in BIT #1 [30 30 20 20]\n" +
                                 "\n" + "\x1b[0;32mBit 0     _______\n" + "         |       \n" +
                                 "  ''''''''         Next pulse lengths (samples/pulse):\x1b[0m\n" +
                                 "    30     30      " + twenties + " 20  20 " + "\n\n" +
                                 "\x1b[0;32mBit 1 ___     ___\n" + "     |   |   |   \n" +
                                 "  ''''   '''''     Next pulse lengths (samples/pulse):\x1b[0m\n" +
                                 "   30  30  20  20  " + twenties + " 10  10 " + ask + ask;
    EXPECT_EQ(out.text(), expected);
}

TEST_F(ByteReaderTest, ToleranceLineTruncatesTheDoubledLength) {
    // Pilot pulses of 9 and 10 samples: 1263 baud, a ONE pulse of 9.50 samples, which shows as 9
    // and its double as 19 (not 18).
    KcsTrack track(10);
    for (int i = 0; i < 300; ++i)
        track.pulses({9, 10});
    track.silence(990).bit(0).pulses({30, 30, 20, 20});
    WAV_Class wav = track.toWav(48000);
    TestRipper ripper(wav);
    ASSERT_EQ(ripper.detectPilot(0), 0u);
    ASSERT_EQ(ripper.getBaudRate(), 1263u);
    TestRipper::moveTo(601);
    WAV_Class::BlockRipper::setPredictive(false);
    CoutCapture out;
    CinFeed answers("a");
    EXPECT_EQ(ripper.readByte(), MSX4B_Ripper::ABANDONED);
    EXPECT_NE(out.text().find("(single pulse: 9 samples, double: 19 samples).\n"), std::string::npos)
        << out.text();
}

TEST_F(ByteReaderTest, QuestionNearTheEndShowsOnlyExistingPulses) {
    KcsTrack track = baseTrack();
    track.bit(0).pulses({30, 30, 20, 20, 20});
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    WAV_Class::BlockRipper::setPredictive(false);
    CoutCapture out;
    CinFeed answers("a");
    EXPECT_EQ(ripper.readByte(), MSX4B_Ripper::ABANDONED);
    EXPECT_NE(out.text().find("\n    30     30       20  20  20 " + std::string(11 * 4, ' ') + "\n\n"),
              std::string::npos)
        << out.text();
    EXPECT_NE(out.text().find("\n   30  30  20  20   20 " + std::string(13 * 4, ' ') + "\n\n"),
              std::string::npos);
}

TEST_F(ByteReaderTest, WithoutFramingBitsTheLastFewPulsesEndTheBlock) {
    // Dragon/CoCo framing: no leading and no trailing bits. A frame that starts with fewer than three
    // pulses left reads no bit; it must end the block instead of giving a byte for ever.
    const Framing dragon{2, 2, 0, 0, 0, 0, 0};
    for (uint32_t left : {1u, 2u}) {
        KcsTrack track = baseTrack(dragon);
        track.frames({0x3C, 0x55});
        const uint32_t end = track.size();
        if (left == 2)
            track.pulse(kOne);
        track.silence(500);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav, dragon);
        prepare(ripper, end);
        ASSERT_EQ(ripper.pulseCount(), end + left);
        EXPECT_EQ(ripper.readByte(), MSX4B_Ripper::END_OF_PULSES);
        EXPECT_EQ(TestRipper::position(), end);
    }
}

TEST_F(ByteReaderTest, DragonBlockFollowedOnlyByItsSilence) {
    const Framing dragon{2, 2, 0, 0, 0, 0, 0};
    KcsTrack track(kOne, dragon, 19);
    track.pilot(3000).frames({0x3C, 0x00, 0x03, 0xA5, 0xFF, 0x81}).silence(25000);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav, dragon);
    CoutCapture out;
    ASSERT_TRUE(ripper.ripBlock());
    std::unique_ptr<TZX_Blocks::Block4B> block(static_cast<TZX_Blocks::Block4B*>(ripper.getBlock()));
    EXPECT_EQ(std::vector<uint8_t>(block->getData() + 17, block->getData() + block->getSize()),
              (std::vector<uint8_t>{0x3C, 0x00, 0x03, 0xA5, 0xFF, 0x81}));
    EXPECT_EQ(block->getPause(), 500);
    EXPECT_EQ(block->getData()[15], 0x22);
    EXPECT_EQ(block->getData()[16], 0x00);
    EXPECT_TRUE(ripper.atEnd());
    EXPECT_NE(out.text().find("Extracted data: 6 bytes\n"), std::string::npos);
}

TEST_F(ByteReaderTest, FrameCutShortAfterItsDataBitsKeepsItsByte) {
    // The last frame of a block whose end no edge closes: its last pulse runs into the silence (a long
    // pulse) or is not in the list at all (the end of the recording). Whole data bits keep the byte.
    const Framing svi{2, 2, 0, 0, 0, 1, 1};
    const Framing dragon{2, 2, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        Framing framing;
        uint8_t byte;
        size_t dropped;            // pulses missing at the end of the frame
        std::vector<uint32_t> end; // what follows them
        uint16_t result;
        uint16_t next; // the following readByte, 0 for none
    };
    const Case cases[] = {
        {"msx, last stop bit into the silence",
         {},
         0x80,
         1,
         {1000, 10, 10},
         MSX4B_Ripper::kLastByte | 0x80,
         0},
        {"msx, end inside the second stop bit", {}, 0x41, 2, {}, MSX4B_Ripper::kLastByte | 0x41, 0},
        // No trailing 0 after the last byte, and its last data bit lost its second pulse.
        {"svi, end inside the last data bit", svi, 0x81, 3, {}, MSX4B_Ripper::kLastByte | 0x81, 0},
        // No framing bits: the last data bit (a ZERO) runs into the silence, which ends the block at
        // the next frame.
        {"dragon, last data bit into the silence",
         dragon,
         0x55,
         1,
         {1000, 10, 10, 10, 10},
         0x55,
         MSX4B_Ripper::SILENCE_FOLLOWS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KcsTrack frame(kOne, c.framing);
        frame.frame(c.byte);
        const std::vector<uint32_t>& pulses = frame.pulses();
        KcsTrack track = baseTrack(c.framing);
        track.frame(0x3C);
        const uint32_t cut = track.size();
        track.pulses(std::vector<uint32_t>(pulses.begin(), pulses.end() - c.dropped)).pulses(c.end);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav, c.framing);
        prepare(ripper, kStart);
        CoutCapture out;
        EXPECT_EQ(ripper.readByte(), 0x3C);
        EXPECT_EQ(TestRipper::position(), cut);
        EXPECT_EQ(ripper.readByte(), c.result);
        if (c.next != 0) {
            EXPECT_EQ(ripper.readByte(), c.next);
        }
    }
}

TEST_F(ByteReaderTest, DataBitsCutShortLoseTheFrame) {
    // The silence in the fifth data bit: nothing of the frame is kept.
    KcsTrack track = baseTrack();
    track.frame(0x3C).bit(0);
    for (int b = 0; b < 4; ++b)
        track.bit(1);
    track.pulses({10, 1000});
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    CoutCapture out;
    EXPECT_EQ(ripper.readByte(), 0x3C);
    EXPECT_EQ(ripper.readByte(), MSX4B_Ripper::SILENCE_FOLLOWS);
}

TEST_F(ByteReaderTest, ExtraStopBitsAreIdleLine) {
    // Frames written with more stop bits than the framing's two: the extra ONE bits up to the next
    // start bit are skipped, as long as they do not make a pilot tone (more than 100 pulses).
    struct Case {
        uint32_t extraBits;
        bool skipped;
    };
    for (const Case c : {Case{1, true}, Case{6, true}, Case{25, true}, Case{26, false}}) {
        SCOPED_TRACE(c.extraBits);
        KcsTrack track = baseTrack();
        track.frame(0x41);
        const uint32_t afterStopBits = track.size();
        for (uint32_t b = 0; b < c.extraBits; ++b)
            track.bit(1);
        const uint32_t nextFrame = track.size();
        track.frame(0x42).silence(500);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav);
        prepare(ripper, kStart);
        CoutCapture out;
        EXPECT_EQ(ripper.readByte(), 0x41);
        EXPECT_EQ(TestRipper::position(), c.skipped ? nextFrame : afterStopBits);
        EXPECT_EQ(ripper.readByte(), c.skipped ? 0x42 : MSX4B_Ripper::PILOT_FOLLOWS);
        EXPECT_EQ(out.text().find("WARNING"), std::string::npos) << out.text();
    }
}

TEST_F(ByteReaderTest, NoIdleLineWhereItCannotBeToldFromAFrame) {
    // With leading bits of the trailing value, without leading bits, or without trailing bits, a
    // further bit of the trailing value may be the next frame's: nothing is skipped.
    const Framing sameValues{2, 4, 1, 1, 1, 1, 0};
    const Framing svi{2, 2, 0, 0, 0, 1, 1};
    const Framing noTrailingBits{2, 4, 0, 1, 1, 0, 0};
    for (const Framing& framing : {sameValues, svi, noTrailingBits}) {
        KcsTrack track = baseTrack(framing);
        track.frame(0x41);
        const uint32_t afterFrame = track.size();
        track.bit(framing.trailingValue).frame(0x42).silence(500);
        WAV_Class wav = track.toWav(kRate);
        TestRipper ripper(wav, framing);
        prepare(ripper, kStart);
        CoutCapture out;
        EXPECT_EQ(ripper.readByte(), 0x41);
        EXPECT_EQ(TestRipper::position(), afterFrame);
    }
}

TEST_F(ByteReaderTest, NoIdleLineAfterAnAssumedStopBit) {
    // The second stop bit does not fit and is assumed: the frame may be read off, so the ONE bit after
    // it is not skipped.
    KcsTrack track = baseTrack();
    track.bit(0);
    for (int b = 0; b < 8; ++b)
        track.bit(0);
    track.bit(1).pulses({14, 14, 14, 14});
    const uint32_t afterStopBits = track.size();
    track.bit(1).frame(0x00).silence(500);
    WAV_Class wav = track.toWav(kRate);
    TestRipper ripper(wav);
    prepare(ripper, kStart);
    CoutCapture out;
    EXPECT_EQ(ripper.readByte(), 0x00);
    EXPECT_EQ(TestRipper::position(), afterStopBits);
}

// An event as a line that shows what differs: kind, pulse, bit, value, how, the question and its
// answer, the WARNING tag.
std::string describe(const RipEvent& event) {
    static const char* const kinds[] = {"BadBit",         "PredictedBit",   "AnsweredBit", "AbandonedBit",
                                        "SyncCorrected",  "SyncAssumed",    "SyncRefused", "StartBitAssumed",
                                        "StopBitAssumed", "SilenceInBlock", "OtherWarning"};
    static const char* const hows[] = {"", " frame forward", " cycle sum", " last bit zero"};
    std::string text = std::string(kinds[static_cast<int>(event.kind)]) + " at " +
                       std::to_string(event.pulse) + " bit " + std::to_string(event.bit) + " value " +
                       std::to_string(event.value) + hows[static_cast<int>(event.how)];
    if (event.asked)
        text += std::string(" asked, answer ") + (event.answer ? std::string(1, event.answer) : "none");
    return text + (event.warning ? " WARNING" : "");
}

size_t warningLines(const std::string& text) {
    size_t lines = 0;
    for (size_t p = text.find("WARNING"); p != std::string::npos; p = text.find("WARNING", p + 1))
        ++lines;
    return lines;
}

TEST_F(ByteReaderTest, EventsOfBadFrames) {
    struct Case {
        const char* name;
        KcsTrack track;
        const char* switches; // "p" predictive, "i" interactive
        const char* answers;
        uint16_t result;
        std::string events; // described, "; " between two
    };
    const auto at = [](uint32_t k) { return " at " + std::to_string(k); };
    KcsTrack badStartBit = baseTrack();
    badStartBit.pulses({30, 30});
    for (int b = 0; b < 8; ++b)
        badStartBit.bit(b == 0);
    badStartBit.bit(1).bit(1).frame(0x10).silence(500);
    KcsTrack stretchedOne = baseTrack();
    stretchedOne.bit(0).bit(0).pulses({14, 14, 14, 14});
    for (int b = 2; b < 8; ++b)
        stretchedOne.bit(0);
    stretchedOne.bit(1).bit(1).frame(0x00).silence(500);
    // A ONE that came out as three pulses, read from one pulse earlier (as in PredictionShiftsTheBit).
    KcsTrack shortOne(kOne, {}, 19);
    shortOne.pilot(kPilot).silence(990).bit(0).pulses({8, 11, 19});
    for (int b = 1; b < 8; ++b)
        shortOne.bit((0x55 >> b) & 1);
    shortOne.bit(1).bit(1).frame(0x00).silence(500);
    KcsTrack badStopBit = baseTrack();
    badStopBit.bit(0);
    for (int b = 0; b < 8; ++b)
        badStopBit.bit(1);
    badStopBit.bit(1).pulses({14, 14, 14, 14}).frame(0x00).silence(500);
    KcsTrack silentStopBit = baseTrack();
    silentStopBit.bit(0);
    for (int b = 0; b < 8; ++b)
        silentStopBit.bit(0);
    silentStopBit.bit(1).pulses({10, 10}).silence(500);
    KcsTrack silentDataBit = baseTrack();
    silentDataBit.bit(0).bit(0).pulses({30, 30}).bit(0).bit(0).silence(500);
    const std::string badFirstBit = "BadBit" + at(kStart + 2) + " bit 1 value 0 WARNING";

    const Case cases[] = {
        {"start bit assumed", badStartBit, "i", "", 0x01,
         "StartBitAssumed" + at(kStart) + " bit 1 value 0 WARNING"},
        {"start bit the frame confirms", badStartBit, "pi", "", 0x01,
         "StartBitAssumed" + at(kStart) + " bit 1 value 0 frame forward"},
        {"bit settled by prediction", stretchedOne, "pi", "", 0x02,
         "BadBit" + at(kStart + 4) + " bit 2 value 0 WARNING; PredictedBit" + at(kStart + 4) +
             " bit 2 value 1 frame forward"},
        {"bit settled one pulse earlier", shortOne, "pi", "", 0x55,
         "BadBit" + at(kStart + 2) + " bit 1 value 0 WARNING; PredictedBit" + at(kStart + 1) +
             " bit 1 value 1 frame forward"},
        {"bit answered", badFirstBitTrack(), "i", "x 0", 0x00,
         badFirstBit + "; AnsweredBit" + at(kStart + 2) + " bit 1 value 0 asked, answer 0"},
        {"question aborted", badFirstBitTrack(), "i", "a", MSX4B_Ripper::ABANDONED,
         badFirstBit + "; AbandonedBit" + at(kStart + 2) + " bit 1 value 0 asked, answer a"},
        {"question at the end of input", badFirstBitTrack(), "i", "", MSX4B_Ripper::ABANDONED,
         badFirstBit + "; AbandonedBit" + at(kStart + 2) + " bit 1 value 0 asked, answer none"},
        {"no question", badFirstBitTrack(), "", "", MSX4B_Ripper::ABANDONED,
         badFirstBit + "; AbandonedBit" + at(kStart + 2) + " bit 1 value 0"},
        {"stop bit assumed", badStopBit, "pi", "", 0xFF,
         "StopBitAssumed" + at(kStart + 2 + 32 + 4) + " bit 2 value 1 WARNING"},
        {"silence at a stop bit", silentStopBit, "pi", "", MSX4B_Ripper::kLastByte | 0x00,
         "SilenceInBlock" + at(kStart + 2 + 16 + 4) + " bit 2 value 0 WARNING"},
        {"silence at a bad data bit", silentDataBit, "pi", "", MSX4B_Ripper::SILENCE_FOLLOWS,
         "SilenceInBlock" + at(kStart + 4) + " bit 2 value 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAV_Class wav = c.track.toWav(kRate);
        TestRipper ripper(wav);
        prepare(ripper, kStart);
        const std::string switches = c.switches;
        WAV_Class::BlockRipper::setPredictive(switches.find('p') != std::string::npos);
        WAV_Class::BlockRipper::setInteractive(switches.find('i') != std::string::npos);
        ripper.takeRecord();
        CoutCapture out;
        CinFeed answers(c.answers);
        EXPECT_EQ(ripper.readByte(), c.result);
        const BlockRecord record = ripper.takeRecord();
        std::string events;
        bool abandonedBit = false;
        for (const RipEvent& event : record.events) {
            events += (events.empty() ? "" : "; ") + describe(event);
            EXPECT_EQ(event.sample, ripper.sampleOf(event.pulse)) << describe(event);
            abandonedBit = abandonedBit || event.kind == RipEventKind::AbandonedBit;
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(record.abandoned, abandonedBit);
        EXPECT_EQ(record.warnings(), warningLines(out.text())) << out.text();
    }
}

} // namespace
} // namespace msx_test
