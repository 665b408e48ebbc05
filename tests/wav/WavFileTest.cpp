/*
 * Feeds WAV images built byte by byte to WAV_Class and checks what it loads, prints, accepts and
 * saves. A typical test takes a header, changes the field under test, joins it to data bytes and
 * loads the result from a string stream with standard output captured; tests that need real files
 * work in a directory of their own. Samples are held as one byte each whatever the width in the
 * file, so a 16-bit value v is expected as v / 256 + 128. The header in memory keeps the values
 * read from the file, even where fewer samples were loaded or a narrower file is saved.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CoutCapture.h"
#include "wav/WAV_Class.h"

using test_support::CoutCapture;

namespace {

std::vector<uint8_t> headerBytes(const WavHeader& header) {
    std::vector<uint8_t> bytes(WavHeader::kSize);
    header.toBytes(bytes.data());
    return bytes;
}

// A file image: the header bytes followed by the data bytes as given.
std::string fileImage(const WavHeader& header, const std::vector<uint8_t>& data) {
    // DataSize in the header is not adjusted to the data, so a test can make the two disagree on
    // purpose.
    std::vector<uint8_t> bytes = headerBytes(header);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> sixteenBit(const std::vector<int16_t>& values) {
    std::vector<uint8_t> bytes;
    // WAV stores the low byte first: 256 gives 0x00, 0x01 and -257, which is 0xFEFF, gives 0xFF,
    // 0xFE. The masks drop the sign bits that promotion to int adds.
    for (int16_t v : values) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return bytes;
}

// Outcome of one load: its return value, what it wrote to standard output, and the object as the
// load left it, which is of interest after a refusal too.
struct Loaded {
    bool ok;
    std::string printed;
    WAV_Class wav;
};

Loaded loadImage(const std::string& image) {
    Loaded result{false, "", WAV_Class()};
    std::istringstream in(image);
    CoutCapture capture;
    result.ok = result.wav.load(in);
    result.printed = capture.text();
    return result;
}

// Copies the stored bytes without regard to hasSignedSamples(); after toSigned() a sample of -128
// shows up here as 128.
std::vector<uint8_t> samplesOf(const WAV_Class& wav) {
    return std::vector<uint8_t>(wav.getSamples(), wav.getSamples() + wav.getSampleCount());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps apart the same test run at the same time from another build tree.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("wav_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // GoogleTest calls this even when an ASSERT ended the test body early, so the directory goes
    // in that case too.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

} // namespace

TEST(WavLoad, EightBitSamplesAreTakenAsTheyAre) {
    const std::vector<uint8_t> data = {0, 1, 127, 128, 129, 255};
    Loaded loaded = loadImage(fileImage(WavHeader::pcmMono(44100, 8, 6), data));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.printed, "");
    EXPECT_EQ(samplesOf(loaded.wav), data);
    EXPECT_FALSE(loaded.wav.hasSignedSamples());
}

TEST(WavLoad, SixteenBitSamplesKeepTheirHighPartTruncatedTowardZero) {
    struct Case {
        int16_t value;
        uint8_t loaded;
    };
    // Division truncates toward zero, so -255 / 256 is 0 and loads as 128, and -257 / 256 is -1
    // and loads as 127. A plain right shift by 8 would round down and give 127 and 126 instead.
    const Case cases[] = {{0, 128},     {-1, 128},   {1, 128},     {-255, 128}, {255, 128},
                          {-256, 127},  {256, 129},  {-257, 127},  {511, 129},  {-32768, 0},
                          {32767, 255}, {-32512, 1}, {12800, 178}, {-12800, 78}};
    std::vector<int16_t> values;
    std::vector<uint8_t> expected;
    for (const Case& c : cases) {
        values.push_back(c.value);
        expected.push_back(c.loaded);
    }
    const std::vector<uint8_t> data = sixteenBit(values);
    Loaded loaded =
        loadImage(fileImage(WavHeader::pcmMono(22050, 16, static_cast<uint32_t>(data.size())), data));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(samplesOf(loaded.wav), expected);
}

TEST(WavLoad, LongSixteenBitFilesConvertEverySample) {
    // More samples than one read of the file holds, and the file one byte short of its DataSize: the
    // samples on both sides of every read boundary convert, and the half sample at the end is dropped.
    std::vector<int16_t> values(1200001);
    // The multiplier is odd, so the products run through all 65536 values of 16 bits before they
    // repeat, and neighbours differ widely, which makes a misplaced sample visible.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int16_t>(i * 40503);
    std::vector<uint8_t> data = sixteenBit(values);
    // DataSize still promises 1200001 samples, but one byte is gone, so the last sample is
    // incomplete and 1200000 remain.
    data.pop_back();
    Loaded loaded =
        loadImage(fileImage(WavHeader::pcmMono(44100, 16, static_cast<uint32_t>(values.size() * 2)), data));
    ASSERT_TRUE(loaded.ok);
    std::vector<uint8_t> expected;
    for (int16_t v : values)
        expected.push_back(static_cast<uint8_t>(v / 256 + 128));
    expected.pop_back();
    EXPECT_EQ(samplesOf(loaded.wav), expected);
}

TEST(WavLoad, SampleCountIsDataSizeOrWhatTheFileHolds) {
    struct Case {
        uint16_t bits;
        uint32_t dataSize;
        size_t fileDataBytes;
        uint64_t sampleCount;
    };
    const Case cases[] = {
        {8, 0, 4, 0},           // a zero DataSize ignores the bytes that are there
        {16, 1, 4, 0},          // half a 16-bit sample is no sample
        {16, 5, 6, 2},          // odd sizes round down
        {8, 3, 10, 3},          // bytes after DataSize are not samples
        {8, 6, 2, 2},           // a short file: only the samples it holds
        {16, 8, 5, 2},          // the same with a half sample at the end
        {8, 0xFFFFFFFF, 3, 3},  // a streaming header: both sizes unknown
        {16, 0xFFFFFFFF, 7, 3}, // and at 16 bits
        {8, 100, 0, 0},         // a header and no samples at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, DataSize " << c.dataSize);
        // The expected count is the smaller of DataSize and the bytes present, divided by the
        // bytes per sample and rounded down. For 16 bits with DataSize 8 and 5 bytes, that is 5 /
        // 2 = 2.
        Loaded loaded = loadImage(fileImage(WavHeader::pcmMono(44100, c.bits, c.dataSize),
                                            std::vector<uint8_t>(c.fileDataBytes, 200)));
        EXPECT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.wav.getSampleCount(), c.sampleCount);
        // The header keeps what the file said.
        EXPECT_EQ(loaded.wav.getHeader().DataSize, c.dataSize);
    }
}

TEST(WavLoad, AShortFileIsNotPadded) {
    Loaded eight = loadImage(fileImage(WavHeader::pcmMono(44100, 8, 5), {10, 20}));
    ASSERT_TRUE(eight.ok);
    EXPECT_EQ(samplesOf(eight.wav), (std::vector<uint8_t>{10, 20}));

    // Bytes 0x00, 0x80 make -32768, which loads as 0; the single byte after them is half a sample
    // and is dropped, although DataSize allows four samples.
    Loaded sixteen = loadImage(fileImage(WavHeader::pcmMono(44100, 16, 8), {0x00, 0x80, 0x00}));
    ASSERT_TRUE(sixteen.ok);
    EXPECT_EQ(samplesOf(sixteen.wav), (std::vector<uint8_t>{0}));
}

TEST(WavLoad, AStreamThatCannotSeekIsReadToItsEnd) {
    // A pipe cannot tell its length: the samples are read until it ends, past a read block's worth.
    class NoSeekBuf : public std::stringbuf {
    public:
        using std::stringbuf::stringbuf;

    protected:
        // Returning -1 is how a stream buffer reports a failed seek, so relative and absolute
        // seeks both fail here.
        pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return -1; }
        pos_type seekpos(pos_type, std::ios_base::openmode) override { return -1; }
    };
    std::vector<uint8_t> data(3u << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    NoSeekBuf buffer(fileImage(WavHeader::pcmMono(44100, 8, 0xFFFFFFFF), data));
    std::istream in(&buffer);
    WAV_Class wav;
    CoutCapture capture;
    ASSERT_TRUE(wav.load(in));
    EXPECT_EQ(samplesOf(wav), data);
}

TEST(WavLoad, SamplesStartAtOffset44WhateverTheChunks) {
    // An 18-byte fmt chunk and a "LIST" identifier where "data" belongs: the bytes from 44 on are
    // still the samples.
    WavHeader header = WavHeader::pcmMono(44100, 8, 3);
    header.FmtSize = 18;
    std::memcpy(header.DataId, "LIST", 4);
    Loaded loaded = loadImage(fileImage(header, {1, 2, 3}));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(samplesOf(loaded.wav), (std::vector<uint8_t>{1, 2, 3}));
    // Loading and acceptance are separate: the load succeeds, while isSupportedFormat() turns the
    // recording down, for which the 18-byte fmt chunk is enough.
    EXPECT_FALSE(loaded.wav.isSupportedFormat());
}

TEST(WavLoad, BadIdentifiersAreRefused) {
    struct Case {
        size_t offset;
        const char* id;
    };
    // The offsets are those of the RIFF, WAVE and fmt identifiers. Case counts, and so does the
    // fourth character of "fmt ", which a zero byte may not replace; memcpy with a length of 4
    // copies that zero as well.
    const Case cases[] = {{0, "RIFX"}, {0, "riff"}, {8, "WAVF"}, {12, "fmt\0"}, {12, "FMT "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<uint8_t> bytes = headerBytes(WavHeader::pcmMono(44100, 8, 2));
        std::memcpy(bytes.data() + c.offset, c.id, 4);
        bytes.push_back(1);
        bytes.push_back(2);
        Loaded loaded = loadImage(std::string(bytes.begin(), bytes.end()));
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.printed, "Bad WAV header...");
        EXPECT_EQ(loaded.wav.getSampleCount(), 0u);
    }
}

TEST(WavLoad, AFileThatEndsInsideTheHeaderIsABadHeader) {
    // Cut anywhere before the end of DataSize, even where the identifiers are whole and the missing
    // size bytes would read as a plausible DataSize.
    const std::vector<uint8_t> whole = headerBytes(WavHeader::pcmMono(44100, 8, 0x01010101));
    // DataSize takes up bytes 40 to 43, so 43 stops one byte short of a whole header. All 44 bytes
    // with no samples behind them do load, as the last lines check.
    for (size_t length : {0, 4, 16, 40, 41, 42, 43}) {
        SCOPED_TRACE(length);
        Loaded loaded = loadImage(std::string(whole.begin(), whole.begin() + length));
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.printed, "Bad WAV header...");
        EXPECT_EQ(loaded.wav.getSampleCount(), 0u);
    }
    Loaded complete = loadImage(std::string(whole.begin(), whole.end()));
    EXPECT_TRUE(complete.ok);
    EXPECT_EQ(complete.printed, "");
}

TEST(WavLoad, OnlyEightAndSixteenBitsLoad) {
    for (uint16_t bits : {0, 4, 12, 24, 32}) {
        SCOPED_TRACE(bits);
        WavHeader header = WavHeader::pcmMono(44100, 8, 3);
        header.BitsxSample = bits;
        Loaded loaded = loadImage(fileImage(header, {1, 2, 3}));
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.printed, "Only supported 8/16 bits WAVs...");
        EXPECT_EQ(loaded.wav.getSampleCount(), 0u);
    }
}

TEST(WavLoad, AFailedLoadReleasesTheEarlierRecording) {
    Loaded loaded = loadImage(fileImage(WavHeader::pcmMono(44100, 8, 3), {1, 2, 3}));
    ASSERT_EQ(loaded.wav.getSampleCount(), 3u);
    // The fourth character of the fmt identifier is wrong and the header is cut short. A refusal
    // at this point leaves the object without its old samples, unlike a file that cannot be
    // opened.
    std::istringstream bad("RIFF....WAVEfmt?");
    CoutCapture capture;
    EXPECT_FALSE(loaded.wav.load(bad));
    EXPECT_EQ(loaded.wav.getSampleCount(), 0u);
}

TEST_F(TempDir, LoadingAMissingFileChangesNothingAndPrintsNothing) {
    const auto path = dir / "take.wav";
    // The temporary stream is closed at the end of this statement, so the bytes have left its
    // buffer before the constructor opens the file.
    std::ofstream(path, std::ios::binary) << fileImage(WavHeader::pcmMono(11025, 8, 2), {7, 9});
    CoutCapture capture;
    WAV_Class wav(path.string());
    ASSERT_EQ(wav.getSampleCount(), 2u);
    // A failed open leaves the samples and header of the object as they were; a new object built
    // from a missing path is empty and nothing is thrown.
    EXPECT_FALSE(wav.load((dir / "missing.wav").string()));
    EXPECT_EQ(wav.getSampleCount(), 2u);
    EXPECT_EQ(wav.getHeader().SamplesxSec, 11025u);
    EXPECT_EQ(WAV_Class((dir / "missing.wav").string()).getSampleCount(), 0u);
    EXPECT_EQ(capture.text(), "");
}

TEST(WavHeaderPrint, PrintsTheTwelveLinesInDecimal) {
    const std::vector<uint8_t> data(2000, 0);
    Loaded loaded = loadImage(fileImage(WavHeader::pcmMono(48000, 16, 2000), data));
    ASSERT_TRUE(loaded.ok);
    CoutCapture capture;
    std::cout << std::hex; // the header switches to decimal itself
    loaded.wav.printHeader();
    // RiffSize is 36 + 2000 and AvgBytesxSec is 48000 * 2. The last line shows the sample count,
    // 2000 / 2 = 1000, and not the DataSize of the header.
    EXPECT_EQ(capture.text(), "RiffID:       RIFF\n"
                              "RiffSize:     2036\n"
                              "WaveId:       WAVE\n"
                              "FmtId:        fmt \n"
                              "FmtSize:      16 bytes\n"
                              "FmtTag:       1\n"
                              "Channels:     mono\n"
                              "SamplesxSec:  48000 Hz\n"
                              "AvgBytesxSec: 96000\n"
                              "BlockAlign:   2\n"
                              "BitsxSample:  16 bits\n"
                              "DATA Size:    1000\n");
}

TEST(WavHeaderPrint, ChannelsAreNamedForOneAndTwo) {
    struct Case {
        uint16_t channels;
        const char* line;
    };
    const Case cases[] = {{1, "Channels:     mono\n"},
                          {2, "Channels:     stereo\n"},
                          {0, "Channels:     0\n"},
                          {6, "Channels:     6\n"}};
    for (const Case& c : cases) {
        WavHeader header = WavHeader::pcmMono(44100, 8, 0);
        header.Channels = c.channels;
        Loaded loaded = loadImage(fileImage(header, {}));
        CoutCapture capture;
        loaded.wav.printHeader();
        EXPECT_NE(capture.text().find(c.line), std::string::npos) << capture.text();
    }
}

TEST(WavAcceptance, OnlyPcmMonoSixteenByteFmtWithEightOrSixteenBits) {
    struct Case {
        const char* what;
        uint32_t fmtSize;
        uint16_t tag;
        uint16_t channels;
        uint16_t bits;
        uint32_t rate;
        bool accepted;
    };
    // Each refused row has a single field that rules it out: chunk size, tag, channels or rate.
    // All six images load; only isSupportedFormat() tells them apart.
    const Case cases[] = {
        {"8-bit PCM mono", 16, 1, 1, 8, 44100, true},     {"16-bit PCM mono", 16, 1, 1, 16, 22050, true},
        {"18-byte fmt chunk", 18, 1, 1, 8, 44100, false}, {"not PCM", 16, 3, 1, 16, 44100, false},
        {"stereo", 16, 1, 2, 16, 44100, false},           {"no sample rate", 16, 1, 1, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavHeader header = WavHeader::pcmMono(c.rate, c.bits, 4);
        header.FmtSize = c.fmtSize;
        header.FmtTag = c.tag;
        header.Channels = c.channels;
        Loaded loaded = loadImage(fileImage(header, {1, 2, 3, 4}));
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.wav.isSupportedFormat(), c.accepted);
    }
}

TEST_F(TempDir, SavingASixteenBitRecordingWritesEightBits) {
    WavHeader header = WavHeader::pcmMono(22050, 16, 6);
    header.RiffSize = 1234; // whatever the file said, the saved size is computed
    Loaded loaded = loadImage(fileImage(header, sixteenBit({-32768, 256, 32767})));
    ASSERT_TRUE(loaded.ok);
    const auto path = dir / "out.wav";
    ASSERT_TRUE(loaded.wav.save(path.string()));

    // Saving writes one byte per sample, so the fields that depend on width are worked out anew: 3
    // data bytes, RiffSize 36 + 3 = 39, and 22050 bytes per second. The rate, tag and channels
    // carry over.
    WavHeader expected = header;
    expected.BitsxSample = 8;
    expected.BlockAlign = 1;
    expected.AvgBytesxSec = 22050;
    expected.DataSize = 3;
    expected.RiffSize = 39;
    EXPECT_EQ(readFile(path), fileImage(expected, {0, 129, 255}));
    // The header in memory still describes the file that was loaded.
    EXPECT_EQ(loaded.wav.getHeader().BitsxSample, 16);
    EXPECT_EQ(loaded.wav.getHeader().DataSize, 6u);
}

TEST_F(TempDir, SavingKeepsOtherFieldsAndWritesSignedSamplesAsOffsetBinary) {
    WavHeader header = WavHeader::pcmMono(44100, 8, 4);
    header.FmtTag = 7;
    header.Channels = 2;
    std::memcpy(header.DataId, "junk", 4);
    Loaded loaded = loadImage(fileImage(header, {0, 100, 128, 255}));
    ASSERT_TRUE(loaded.ok);
    // toSigned() flips the top bit in memory, turning 100 into 228; save() has to turn it back in
    // what it writes, since 8-bit WAV data is unsigned.
    loaded.wav.toSigned();
    const auto path = dir / "signed.wav";
    ASSERT_TRUE(loaded.wav.save(path.string()));
    // 36 + 4 data bytes. The tag 7, the two channels and the "junk" identifier are written back
    // unchanged.
    header.RiffSize = 40;
    EXPECT_EQ(readFile(path), fileImage(header, {0, 100, 128, 255}));
    // The samples in memory stay signed.
    EXPECT_EQ(samplesOf(loaded.wav), (std::vector<uint8_t>{128, 228, 0, 127}));
}

TEST_F(TempDir, SavingALongSignedRecordingWritesEverySampleAsOffsetBinary) {
    std::vector<int8_t> samples(2500003);
    // The remainders 0 to 250, cast to int8_t, give 0 to 127 and then -128 to -6, so both signs
    // occur throughout.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int8_t>(i * 157 % 251);
    const WAV_Class wav =
        WAV_Class::fromSigned(WavHeader::pcmMono(48000, 8, static_cast<uint32_t>(samples.size())), samples);
    const auto path = dir / "long.wav";
    ASSERT_TRUE(wav.save(path.string()));
    std::vector<uint8_t> offset;
    for (int8_t s : samples)
        offset.push_back(static_cast<uint8_t>(s + 128));
    EXPECT_EQ(readFile(path),
              fileImage(WavHeader::pcmMono(48000, 8, static_cast<uint32_t>(samples.size())), offset));
}

TEST_F(TempDir, SavingReplacesAnExistingFileAndFailsSilentlyWhenItCannotOpen) {
    Loaded loaded = loadImage(fileImage(WavHeader::pcmMono(8000, 8, 1), {5}));
    const auto path = dir / "old.wav";
    std::ofstream(path, std::ios::binary) << std::string(500, 'x');
    CoutCapture capture;
    ASSERT_TRUE(loaded.wav.save(path.string()));
    // 44 header bytes and one sample: the 500 old bytes are cut off and not just overwritten at
    // the front.
    EXPECT_EQ(readFile(path).size(), 45u);
    EXPECT_FALSE(loaded.wav.save((dir / "no" / "such" / "dir.wav").string()));
    EXPECT_EQ(capture.text(), "");
}

TEST_F(TempDir, AFileReadInChunksByManyThreadsGivesTheSamplesOfOneStreamRead) {
    // Every sample value in both widths, files that end before DataSize says (on an odd byte for
    // 16 bits), and one whose DataSize stops short of the file; chunks of a few samples, so that
    // borders fall everywhere, against the same bytes read as a stream.
    std::vector<uint8_t> eightBit;
    std::vector<int16_t> wide;
    // A step of 131 is less than 256, so no high byte is skipped and all 256 loaded values occur.
    for (int i = 0; i < 5000; ++i) {
        eightBit.push_back(static_cast<uint8_t>(i * 7));
        wide.push_back(static_cast<int16_t>(i * 131 - 32768));
    }
    struct Case {
        const char* what;
        uint16_t bits;
        std::vector<uint8_t> data;
        uint32_t dataSize;
    };
    std::vector<uint8_t> oddEnd = sixteenBit(wide);
    // 9999 bytes are left: 4999 whole samples and half a one.
    oddEnd.pop_back();
    const Case cases[] = {
        {"8 bit", 8, eightBit, 5000},
        {"16 bit", 16, sixteenBit(wide), 10000},
        {"8 bit, DataSize past the end", 8, eightBit, 90000},
        {"16 bit ending on an odd byte", 16, oddEnd, 10000},
        {"16 bit, DataSize short of the end", 16, sixteenBit(wide), 4321},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = fileImage(WavHeader::pcmMono(44100, c.bits, c.dataSize), c.data);
        const std::filesystem::path path = dir / "chunks.wav";
        // Opening truncates, so a shorter image leaves nothing behind from the case before, and
        // the temporary closes the file before it is loaded.
        std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
        const Loaded streamed = loadImage(image);
        ASSERT_TRUE(streamed.ok);
        for (uint64_t chunk : {1, 3, 64, 1000}) {
            WAV_Class wav;
            // Each chunk size gets a new object, with the plan set before the load it has to
            // affect.
            wav.setChunkPlan(ChunkPlan{8, chunk});
            ASSERT_TRUE(wav.load(path.string()));
            EXPECT_EQ(samplesOf(wav), samplesOf(streamed.wav)) << "chunks of " << chunk;
        }
    }
}
