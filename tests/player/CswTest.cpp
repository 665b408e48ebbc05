// CSW files: what the writer writes reads back through the header reader and the #18 decoder pulse
// for pulse, headers of both versions and damaged ones, a rendered signal taken as pulses, and a CSW
// file played as a tape at its own rate gives its pulses back with the first one at its level.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/CswFileTape.h"
#include "player/CswPulses.h"
#include "player/CswSignal.h"
#include "player/TapePlayer.h"
#include "tzx/CswHeader.h"
#include "tzx/CswWriter.h"

namespace {

using player::SignalLevel;

std::vector<uint32_t> decodedPulses(const std::vector<uint8_t>& file, CswHeader& header) {
    std::string problem;
    const std::optional<CswHeader> read = CswHeader::read(file, problem);
    EXPECT_TRUE(read) << problem;
    if (!read)
        return {};
    header = *read;
    std::vector<uint32_t> pulses;
    const player::CswStatus status =
        player::decodeCswPulses(read->compression, file.data() + read->dataOffset,
                                file.size() - read->dataOffset, [&pulses](uint32_t length) {
                                    pulses.push_back(length);
                                    return true;
                                });
    EXPECT_EQ(status, player::CswStatus::Complete);
    return pulses;
}

TEST(CswWriter, PulsesOfEveryLengthReadBack) {
    // The RLE's short and long forms around their border, and enough pulses that the compressed
    // stream takes several blocks.
    std::vector<uint32_t> pulses = {1, 2, 255, 256, 257, 65536, 1000000, UINT32_MAX, 9};
    for (uint32_t i = 0; i < 200000; ++i)
        pulses.push_back(2 + (i * 2654435761u) % 600);
    CswWriter writer(48000, true);
    for (const uint32_t length : pulses)
        writer.addPulse(length);
    EXPECT_EQ(writer.pulseCount(), pulses.size());
    const std::vector<uint8_t> file = writer.finish();
    CswHeader header;
    EXPECT_EQ(decodedPulses(file, header), pulses);
    EXPECT_EQ(header.majorVersion, 2);
    EXPECT_EQ(header.minorVersion, 0);
    EXPECT_EQ(header.sampleRate, 48000u);
    EXPECT_EQ(header.pulses, pulses.size());
    EXPECT_EQ(header.compression, CswCompression::ZRle);
    EXPECT_TRUE(header.firstPulseHigh);
    EXPECT_EQ(header.application, "casRIP");
    EXPECT_EQ(header.dataOffset, CswHeader::kVersion2Bytes);
    // Z-RLE of such pulses is far smaller than one byte a pulse.
    EXPECT_LT(file.size(), pulses.size());
}

// A header of each version, as other programs write them.
std::vector<uint8_t> headerBytes(uint8_t major, uint8_t minor, uint32_t rate, uint8_t compression,
                                 uint8_t flags, uint8_t extension = 0) {
    std::vector<uint8_t> bytes;
    for (const char c : std::string("Compressed Square Wave\x1A"))
        bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(major);
    bytes.push_back(minor);
    if (major == 1) {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8), compression,
                                   flags, 0, 0, 0});
    } else {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(rate >> (8 * i)));
        bytes.insert(bytes.end(), {3, 0, 0, 0, compression, flags, extension});
        bytes.resize(CswHeader::kVersion2Bytes + extension, 'x');
    }
    return bytes;
}

TEST(CswHeader, BothVersionsAndWhatIsRefused) {
    std::string problem;
    const std::optional<CswHeader> v1 = CswHeader::read(headerBytes(1, 1, 22050, 1, 1), problem);
    ASSERT_TRUE(v1) << problem;
    EXPECT_EQ(v1->sampleRate, 22050u);
    EXPECT_FALSE(v1->pulses);
    EXPECT_TRUE(v1->firstPulseHigh);
    EXPECT_EQ(v1->dataOffset, CswHeader::kVersion1Bytes);
    const std::optional<CswHeader> v2 = CswHeader::read(headerBytes(2, 1, 44100, 2, 0, 5), problem);
    ASSERT_TRUE(v2) << problem;
    EXPECT_EQ(v2->pulses, 3u);
    EXPECT_FALSE(v2->firstPulseHigh);
    EXPECT_EQ(v2->dataOffset, CswHeader::kVersion2Bytes + 5);

    struct Refused {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    std::vector<uint8_t> cut = headerBytes(2, 0, 44100, 2, 0);
    cut.resize(0x30);
    std::vector<uint8_t> extensionCut = headerBytes(2, 0, 44100, 2, 0, 9);
    extensionCut.resize(CswHeader::kVersion2Bytes + 4);
    std::vector<uint8_t> other = headerBytes(2, 0, 44100, 2, 0);
    other[3] = 'X';
    const Refused refused[] = {
        {"no signature", other, "it is no CSW file"},
        {"cut", cut, "its header is cut short"},
        {"extension cut", extensionCut, "its header is cut short"},
        {"version 3", headerBytes(3, 0, 44100, 2, 0), "its version 3.0 is none of 1.01 and 2"},
        {"version 1.0", headerBytes(1, 0, 44100, 1, 0), "its version 1.0 is none of 1.01 and 2"},
        {"rate 0", headerBytes(2, 0, 0, 2, 0), "its sample rate is 0"},
        {"compression 3", headerBytes(2, 0, 44100, 3, 0), "its compression type 3 is unknown"},
        {"Z-RLE in 1.01", headerBytes(1, 1, 44100, 2, 0), "its compression type 2 is unknown"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(CswHeader::read(r.bytes, problem));
        EXPECT_EQ(problem, r.problem);
    }
}

// The pulses a signal becomes, and the level of the first.
struct Taken {
    std::vector<uint32_t> pulses;
    bool firstHigh;
};

Taken take(const std::vector<std::pair<SignalLevel, double>>& stretches) {
    CswWriter writer(44100);
    player::CswSignal signal(writer);
    for (const auto& [level, length] : stretches)
        signal.stretch(level, length);
    signal.finish();
    CswHeader header;
    Taken taken;
    taken.pulses = decodedPulses(writer.finish(), header);
    taken.firstHigh = header.firstPulseHigh;
    return taken;
}

TEST(CswSignal, StretchesBecomePulsesOfTwoLevels) {
    using enum SignalLevel;
    // A level held over several stretches is one pulse; the zero line of a pause goes on with the
    // pulse before it.
    Taken taken = take({{High, 10}, {High, 5}, {Low, 3}, {ZeroLine, 100}, {High, 4}});
    EXPECT_EQ(taken.pulses, (std::vector<uint32_t>{15, 103, 4}));
    EXPECT_TRUE(taken.firstHigh);
    // A silence before the first pulse is a pulse at the other level.
    taken = take({{ZeroLine, 50}, {Low, 10}, {High, 3}});
    EXPECT_EQ(taken.pulses, (std::vector<uint32_t>{50, 10, 3}));
    EXPECT_TRUE(taken.firstHigh);
    taken = take({{Low, 7}, {High, 0}, {Low, 5}, {High, 2}});
    EXPECT_EQ(taken.pulses, (std::vector<uint32_t>{12, 2}));
    EXPECT_FALSE(taken.firstHigh);
}

class PulseList : public player::SignalSink {
public:
    void stretch(SignalLevel level, double lengthSamples) override {
        if (lengthSamples <= 0)
            return;
        if (!stretches.empty() && stretches.back().first == level)
            stretches.back().second += lengthSamples;
        else
            stretches.emplace_back(level, lengthSamples);
    }
    std::vector<std::pair<SignalLevel, double>> stretches;
};

// RLE bytes of a version 1.01 file: a pulse of 300 samples takes the long form.
std::vector<uint8_t> version1File(bool firstHigh) {
    std::vector<uint8_t> file = headerBytes(1, 1, 22050, CswCompression::Rle, firstHigh ? 1 : 0);
    file.insert(file.end(), {5, 9, 0, 44, 1, 0, 0, 7, 8});
    return file;
}

TEST(CswFileTape, PlaysThePulsesAtTheFileRateFromTheFirstLevel) {
    for (const bool firstHigh : {true, false}) {
        SCOPED_TRACE(firstHigh ? "first pulse high" : "first pulse low");
        TZX_Class tape;
        CswHeader header;
        std::string problem;
        ASSERT_TRUE(player::loadCswAsTape(version1File(firstHigh), tape, header, problem)) << problem;
        ASSERT_EQ(tape.getNumBlocks(), 2u);
        EXPECT_EQ(tape.getBlock(0)->getId(), 0x2B);
        EXPECT_EQ(tape.getBlock(1)->getId(), 0x18);
        player::PlayOptions options;
        options.sampleRate = 22050;
        PulseList played;
        const player::PlayReport report = player::playTape(tape, options, played);
        // The pulses counted for the block agree with the data: no warning.
        EXPECT_TRUE(report.warnings.empty()) << report.warnings.front().text;
        ASSERT_GE(played.stretches.size(), 5u);
        const SignalLevel first = firstHigh ? SignalLevel::High : SignalLevel::Low;
        EXPECT_EQ(played.stretches[0], std::make_pair(first, 5.0));
        EXPECT_EQ(played.stretches[1], std::make_pair(player::opposite(first), 9.0));
        EXPECT_EQ(played.stretches[2], std::make_pair(first, 300.0));
        EXPECT_EQ(played.stretches[3], std::make_pair(player::opposite(first), 7.0));
        EXPECT_EQ(played.stretches[4].first, first);
    }
    TZX_Class tape;
    CswHeader header;
    std::string problem;
    std::vector<uint8_t> fast = headerBytes(2, 0, 1u << 24, CswCompression::Rle, 0);
    EXPECT_FALSE(player::loadCswAsTape(fast, tape, header, problem));
    EXPECT_EQ(problem, "its sample rate of 16777216 Hz is above what a #18 block holds");
}

} // namespace
