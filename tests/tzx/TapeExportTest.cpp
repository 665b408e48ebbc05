// The CAS and TAP writers on tapes built in memory.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tzx/Block4B.h"
#include "tzx/CasWriter.h"
#include "tzx/DataBlocks.h"
#include "tzx/InfoBlocks.h"
#include "tzx/TapWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Eight bytes long, so a header put at a multiple of eight leaves the data behind it aligned too.
const Bytes kCasHeader = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};

// Neighbouring bytes differ, so a lost, doubled or moved byte shows in a comparison. Values wrap
// at 256: counting(300, 0) runs from 0 to 255 and then from 0 to 43.
Bytes counting(size_t n, uint8_t first) {
    Bytes data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(first + i);
    return data;
}

// The left side is taken by value and extended, so the operands keep their bytes and a chain of
// additions builds one expected file.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The defaults are the framing that the CAS writer accepts; a test overrides them to get a refused
// block. With 0x24 a ZERO is 2 pulses of 1458 T-states and a ONE is 4 pulses of 729, so either bit
// lasts 2916.
std::unique_ptr<TZX_Blocks::Block4B> kcsBlock(const Bytes& data, uint8_t bitConfig = 0x24,
                                              uint8_t byteFraming = 0x54) {
    return std::make_unique<TZX_Blocks::Block4B>(1000, 729, 7936, 1458, 729, bitConfig, byteFraming, data);
}

// The defaulted comparison covers all three fields, so comparing two vectors of these also checks
// the order and the number of skipped blocks. The index counts from 0 over every block of the
// tape, information blocks included.
struct Skip {
    uint64_t index;
    uint8_t id;
    std::string reason;
    bool operator==(const Skip&) const = default;
};

// Copies the entries in the order the writer reported them, into a type that EXPECT_EQ can
// compare.
std::vector<Skip> skipsOf(const TapeExport& result) {
    std::vector<Skip> skips;
    for (const auto& s : result.skipped)
        skips.push_back({s.index, s.id, s.reason});
    return skips;
}

// The blocks of every ripped tape, which neither format holds and neither mentions.
void addInformationBlocks(TZX_Class& tape) {
    // These are four blocks, at indices 0 to 3, so the first block a test adds behind them has
    // index 4. Adding or removing one here shifts the indices that the skip tests expect.
    tape.addBlock(std::make_unique<TZX_Blocks::Block30>("Tape ripped"));
    tape.addBlock(
        std::make_unique<TZX_Blocks::Block32>(std::vector<std::pair<uint8_t, std::string>>{{0, "t"}}));
    tape.addBlock(std::make_unique<TZX_Blocks::Block35>("MSXLOAD", "CLOAD + RUN"));
    tape.addBlock(std::make_unique<TZX_Blocks::Block20>(uint16_t{500}));
}

// The filling belongs to the start of the next header, not to the end of a block: the last block's
// 3 bytes end the file at 40 + 8 + 3 = 51, with nothing added to reach 56.
TEST(CasWriterTest, EachBlockStartsAtAMultipleOfEightBehindTheHeader) {
    TZX_Class tape;
    addInformationBlocks(tape);
    tape.addBlock(kcsBlock(counting(16, 0x10)));
    tape.addBlock(kcsBlock(counting(5, 0x40)));
    tape.addBlock(kcsBlock(counting(3, 0x80)));
    const TapeExport cas = exportCas(tape);
    // 8 + 16 = 24 is aligned; 24 + 8 + 5 = 37 is filled up to 40.
    const Bytes expected = kCasHeader + counting(16, 0x10) + kCasHeader + counting(5, 0x40) + Bytes(3, 0x00) +
                           kCasHeader + counting(3, 0x80);
    EXPECT_EQ(cas.bytes, expected);
    EXPECT_EQ(cas.blocksWritten, 3u);
    EXPECT_TRUE(cas.skipped.empty());
}

TEST(CasWriterTest, OnlyStandardMsxFramingIsWritten) {
    struct Case {
        uint8_t bitConfig, byteFraming;
        bool written;
    };
    // Each refused row differs from the MSX row in one property. The high half of the first byte
    // counts the pulses of a ZERO, the low half those of a ONE. The second byte 0x54 splits into
    // 01 0 10 1 0 0: one leading bit, of value 0, two trailing bits, of value 1, the reserved bit,
    // and the bit order.
    const Case cases[] = {
        {0x24, 0x54, true},  // MSX
        {0x24, 0x56, true},  // the reserved bit set
        {0x22, 0x54, false}, // 2 ONE pulses (SVI, Dragon)
        {0x14, 0x54, false}, // 1 ZERO pulse
        {0x24, 0x55, false}, // most significant bit first
        {0x24, 0x50, false}, // trailing bits of value 0
        {0x24, 0x4C, false}, // one trailing bit
        {0x24, 0x74, false}, // leading bit of value 1
        {0x24, 0x14, false}, // no leading bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.bitConfig} << " " << int{c.byteFraming});
        TZX_Class tape;
        tape.addBlock(kcsBlock(counting(4, 1), c.bitConfig, c.byteFraming));
        const TapeExport cas = exportCas(tape);
        EXPECT_EQ(cas.blocksWritten, c.written ? 1u : 0u);
        // A written block is 8 header bytes and 4 data bytes. A refused one must leave no header
        // behind either, hence 0 and not 8.
        EXPECT_EQ(cas.bytes.size(), c.written ? 12u : 0u);
        const std::vector<Skip> expected =
            c.written ? std::vector<Skip>{} : std::vector<Skip>{{0, 0x4B, "KCS framing other than MSX's"}};
        EXPECT_EQ(skipsOf(cas), expected);
    }
}

// The pure tone #12 is named although it carries no data, because it is signal that the CAS file
// loses. The empty #4B has the right framing, so only its lack of data refuses it, and it leaves
// no lone header.
TEST(CasWriterTest, BlocksOfSignalThatDoNotFitAreNamedInformationIsNot) {
    TZX_Class tape;
    addInformationBlocks(tape);
    tape.addBlock(std::make_unique<TZX_Blocks::Block10>(uint16_t{1000}, counting(3, 0)));
    tape.addBlock(std::make_unique<TZX_Blocks::Block12>(uint16_t{2168}, uint16_t{100}));
    tape.addBlock(kcsBlock({}));
    const TapeExport cas = exportCas(tape);
    EXPECT_EQ(cas.blocksWritten, 0u);
    EXPECT_TRUE(cas.bytes.empty());
    EXPECT_EQ(skipsOf(cas),
              (std::vector<Skip>{
                  {4, 0x10, "no KCS block"}, {5, 0x12, "no KCS block"}, {6, 0x4B, "no data bytes"}}));
}

// The 37 data bytes are no multiple of eight, so a length changed by saving or loading would show.
// The count of 2 is needed as well: two empty exports would also be equal.
TEST(CasWriterTest, TapeReadFromAFileGivesTheSameCas) {
    TZX_Class tape;
    addInformationBlocks(tape);
    tape.addBlock(kcsBlock(counting(16, 0xD3)));
    tape.addBlock(kcsBlock(counting(37, 0)));
    std::stringstream file;
    tape.saveToStream(file);
    TZX_Class loaded;
    ASSERT_TRUE(loaded.loadFromStream(file, "memory"));
    EXPECT_EQ(exportCas(loaded).bytes, exportCas(tape).bytes);
    EXPECT_EQ(exportCas(loaded).blocksWritten, 2u);
}

// Spreads the timings over the constructor's separate arguments, most of which are plain numbers
// that could be swapped unnoticed. The pause stays at 1000 in every test.
std::unique_ptr<TZX_Blocks::Block11> turboBlock(const TZX_Blocks::Block11::Timings& t, const Bytes& data) {
    return std::make_unique<TZX_Blocks::Block11>(
        t.pilotTStates, t.sync1TStates, t.sync2TStates, t.zeroTStates, t.oneTStates, t.pilotPulses,
        t.usedBits, uint16_t{1000}, data.data(), static_cast<uint32_t>(data.size()));
}

// In order: pilot, first sync, second sync, ZERO and ONE pulse lengths in T-states, then the
// number of pilot pulses and the used bits of the last byte. The tolerance cases below are worked
// out from these values.
const TZX_Blocks::Block11::Timings kRom = {2168, 667, 735, 855, 1710, 3223, 8};

// The length goes low byte first and counts the whole block, first byte included: 2 + 17 = 19
// gives 19, 0, and 1 + 300 = 301 = 0x012D gives 0x2D, 0x01. A #10 and a #11 at ROM timings come
// out in the same form.
TEST(TapWriterTest, BlocksGoBehindTheirSixteenBitLength) {
    TZX_Class tape;
    addInformationBlocks(tape);
    const Bytes header = Bytes{0x00, 0x03} + counting(17, 0x20);
    const Bytes data = Bytes{0xFF} + counting(300, 0);
    tape.addBlock(std::make_unique<TZX_Blocks::Block10>(uint16_t{1000}, header));
    tape.addBlock(turboBlock(kRom, data));
    const TapeExport tap = exportTap(tape);
    EXPECT_EQ(tap.bytes, (Bytes{19, 0} + header + Bytes{0x2D, 0x01} + data));
    EXPECT_EQ(tap.blocksWritten, 2u);
    EXPECT_TRUE(tap.skipped.empty());
}

TEST(TapWriterTest, TurboBlocksAreWrittenOnlyAtTheRomTimings) {
    using Timings = TZX_Blocks::Block11::Timings;
    // Changes one field, picked by a pointer to member, in a copy of the ROM timings, so a refusal
    // can only come from that field.
    const auto changed = [](uint16_t Timings::*field, uint16_t value) {
        Timings t = kRom;
        t.*field = value;
        return t;
    };
    struct Case {
        const char* what;
        Timings timings;
        const char* reason; // null: written
    };
    // The values sit on either side of the limit. One percent of 2168 is 21.68, so 2189 (21 off)
    // passes and 2190 (22 off) does not; for 667 it is 6.67, so 661 passes and 660 does not. The
    // others are just outside: 743 is 8 off 735, 846 is 9 off 855 and 1728 is 18 off 1710. The
    // number of pilot pulses is not compared.
    const Case cases[] = {
        {"ROM timings", kRom, nullptr},
        {"pilot 1 % long", changed(&Timings::pilotTStates, 2189), nullptr},
        {"pilot past 1 %", changed(&Timings::pilotTStates, 2190), "pulse lengths other than the ROM's"},
        {"first sync 1 % short", changed(&Timings::sync1TStates, 661), nullptr},
        {"first sync past 1 %", changed(&Timings::sync1TStates, 660), "pulse lengths other than the ROM's"},
        {"second sync past 1 %", changed(&Timings::sync2TStates, 743), "pulse lengths other than the ROM's"},
        {"ZERO past 1 %", changed(&Timings::zeroTStates, 846), "pulse lengths other than the ROM's"},
        {"ONE past 1 %", changed(&Timings::oneTStates, 1728), "pulse lengths other than the ROM's"},
        {"any pilot length", changed(&Timings::pilotPulses, 500), nullptr},
        {"last byte of 7 bits", {2168, 667, 735, 855, 1710, 3223, 7}, "last byte not whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZX_Class tape;
        tape.addBlock(turboBlock(c.timings, {0xFF, 1, 2}));
        const TapeExport tap = exportTap(tape);
        EXPECT_EQ(tap.blocksWritten, c.reason ? 0u : 1u);
        const std::vector<Skip> expected =
            c.reason ? std::vector<Skip>{{0, 0x11, c.reason}} : std::vector<Skip>{};
        EXPECT_EQ(skipsOf(tap), expected);
    }
}

// The last block has ROM timings and whole bytes, so its length alone refuses it: 70000 exceeds
// 65535, the most that the 16-bit length can hold.
TEST(TapWriterTest, OtherBlocksOfSignalAreNamed) {
    TZX_Class tape;
    addInformationBlocks(tape);
    tape.addBlock(kcsBlock(counting(16, 0)));
    const uint16_t pulses[] = {667, 735};
    tape.addBlock(std::make_unique<TZX_Blocks::Block13>(2, pulses));
    tape.addBlock(std::make_unique<TZX_Blocks::Block10>(uint16_t{1000}, Bytes{}));
    tape.addBlock(turboBlock(kRom, counting(70000, 0)));
    const TapeExport tap = exportTap(tape);
    EXPECT_EQ(tap.blocksWritten, 0u);
    EXPECT_TRUE(tap.bytes.empty());
    EXPECT_EQ(skipsOf(tap), (std::vector<Skip>{{4, 0x4B, "no standard speed block"},
                                               {5, 0x13, "no standard speed block"},
                                               {6, 0x10, "no data bytes"},
                                               {7, 0x11, "too long for a TAP block"}}));
}

// A block the file ends inside holds bytes the file lacks (read as 0xFF): it is left out of either
// format wherever the cut falls, and the blocks before it are written as they are.
TEST(TapeExportTest, BlocksTheFileEndsInsideAreLeftOutWhereverTheCut) {
    // The block comes from a function because a tape takes ownership of each block it is given,
    // and every case needs two equal ones.
    struct Case {
        const char* kind;
        std::function<std::unique_ptr<TZX_Blocks::Block>()> last;
        TapeExport (*exportTo)(const TZX_Class&);
    };
    const Case cases[] = {
        {"#10", [] { return std::make_unique<TZX_Blocks::Block10>(uint16_t{1000}, counting(40, 1)); },
         exportTap},
        {"#11", [] { return turboBlock(kRom, counting(40, 1)); }, exportTap},
        {"#4B", [] { return kcsBlock(counting(40, 1)); }, exportCas},
    };
    for (const Case& c : cases) {
        TZX_Class tape;
        tape.addBlock(c.last());
        tape.addBlock(c.last());
        std::stringstream whole;
        tape.saveToStream(whole);
        const std::string file = whole.str();
        const size_t lastStart = file.size() - tape.getBlock(1)->getSize();
        // Starts one byte into the last block, where only its ID is present; a cut at lastStart
        // itself would leave a tape of one block. The final round keeps the whole file and shows
        // that the same block is exported when nothing is missing.
        for (size_t cut = lastStart + 1; cut <= file.size(); ++cut) {
            SCOPED_TRACE(std::string(c.kind) + " cut after " + std::to_string(cut) + " of " +
                         std::to_string(file.size()) + " bytes");
            std::stringstream in(file.substr(0, cut));
            TZX_Class loaded;
            ASSERT_TRUE(loaded.loadFromStream(in, "memory"));
            // Must hold before getBlock(1) is used: even a block with nothing but its ID has to be
            // in the list.
            ASSERT_EQ(loaded.getNumBlocks(), 2u);
            const bool complete = cut == file.size();
            EXPECT_FALSE(loaded.getBlock(0)->isCutShort());
            EXPECT_EQ(loaded.getBlock(1)->isCutShort(), !complete);
            const TapeExport result = c.exportTo(loaded);
            EXPECT_EQ(result.blocksWritten, complete ? 2u : 1u);
            const uint8_t id = loaded.getBlock(1)->getId();
            const std::vector<Skip> expected =
                complete ? std::vector<Skip>{} : std::vector<Skip>{{1, id, "cut short"}};
            EXPECT_EQ(skipsOf(result), expected);
        }
    }
}

} // namespace
