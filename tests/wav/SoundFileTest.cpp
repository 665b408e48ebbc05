// The audio files that are no RIFF WAV, through libsndfile: a lossless copy gives exactly the samples
// the wide reader gives of the WAV it was made from (8-bit samples and full resolution, every channel
// choice, read in pieces out of order), a lossy one the same samples however its stream is read, and a
// damaged or foreign file a reason and no noise on standard error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ExternalTools.h"
#include "tests/support/WavLayouts.h"
#include "wav/SoundFile.h"
#include "wav/WavFileSamples.h"
#include "wav/WideWavReader.h"

namespace {

using test_support::WavLayout;
namespace fs = std::filesystem;

class SoundFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("casrip-soundfile-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    std::string writeWav(const std::string& name, const WavLayout& layout, uint64_t frames) const {
        std::vector<std::vector<double>> values;
        for (uint64_t i = 0; i < frames; ++i) {
            // Two different signals through the whole range, values that every width holds exactly.
            const auto left = static_cast<int>((i * 7919) % 65536) - 32768;
            const auto right = static_cast<int>((i * 104729 + 3) % 65536) - 32768;
            values.push_back({left / 32768.0, right / 32768.0});
        }
        const std::vector<uint8_t> bytes = test_support::wavFileBytes(layout, values);
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    fs::path folder;
};

// The stream read in pieces of odd lengths, last piece first, on several threads at once.
std::vector<float> readInPieces(const SampleStream& stream) {
    const uint64_t count = stream.sampleCount();
    std::vector<float> values(count + 5, -2.0f);
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    for (uint64_t first = 0; first < count + 5; first += 3001)
        pieces.emplace_back(first, std::min<uint64_t>(3001, count + 5 - first));
    std::reverse(pieces.begin(), pieces.end());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (size_t p = t; p < pieces.size(); p += 3)
                stream.read(pieces[p].first,
                            std::span<float>(values.data() + pieces[p].first, pieces[p].second));
        });
    for (std::thread& thread : threads)
        thread.join();
    return values;
}

// The stream read in windows of random places and lengths, one after the other and on three threads,
// as the passes of a front end read it: each window compared with the same stretch of `whole`. The
// number of windows that differ.
int windowsDifferingFrom(const SampleStream& stream, const std::vector<float>& whole) {
    const uint64_t count = stream.sampleCount();
    std::vector<std::pair<uint64_t, uint64_t>> windows;
    uint64_t seed = 12345;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const uint64_t first = (seed >> 20) % count;
        windows.emplace_back(first, 1 + (seed >> 50) % 20000);
    }
    std::atomic<int> differing = 0;
    const auto check = [&](size_t from, size_t step) {
        for (size_t w = from; w < windows.size(); w += step) {
            std::vector<float> values(windows[w].second);
            stream.read(windows[w].first, values);
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i] != (windows[w].first + i < count ? whole[windows[w].first + i] : 0.0f)) {
                    ++differing;
                    break;
                }
        }
    };
    check(0, 2);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t)
        threads.emplace_back([&, t] { check(1 + 2 * t, 6); });
    for (std::thread& thread : threads)
        thread.join();
    return differing;
}

std::vector<float> readWhole(const SampleStream& stream) {
    std::vector<float> values(stream.sampleCount() + 5, -2.0f);
    stream.read(0, values);
    return values;
}

TEST_F(SoundFileTest, LosslessCopiesGiveTheWideReadersSamples) {
    if (!test_tools::available("sox"))
        GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* name;
        WavLayout layout;
        const char* soxOutput; // the options and extension of the copy
    };
    const Case cases[] = {
        {"flac 24", {WavLayout::Coding::Pcm, 24, 2}, "-t flac"},
        {"flac 16", {WavLayout::Coding::Pcm, 16, 2}, "-t flac"},
        {"aiff 24", {WavLayout::Coding::Pcm, 24, 2}, "-t aiff"},
        {"w64 float", {WavLayout::Coding::Float, 32, 2}, "-t w64"},
        {"aiff 8", {WavLayout::Coding::Pcm, 8, 2}, "-t aiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = writeWav("in.wav", c.layout, 20000);
        const std::string copy = path("copy");
        ASSERT_TRUE(test_tools::runQuietly("sox '" + wav + "' " + c.soxOutput + " '" + copy + "'"));
        std::string reason;
        std::unique_ptr<SoundFile> file = SoundFile::open(copy, reason);
        ASSERT_TRUE(file) << reason;
        EXPECT_EQ(file->format().channels, 2);
        EXPECT_EQ(file->format().bitsPerSample, c.layout.bits);
        for (const WavChannel channel : {WavChannel::Left, WavChannel::Right, WavChannel::Mix}) {
            std::ifstream in(wav, std::ios::binary);
            WideWavReader reader(in);
            ASSERT_EQ(reader.getStatus(), WideWavReader::Status::Ready);
            const PcmFrames frames = reader.framesOf(channel);
            const std::vector<uint8_t> expected = reader.readSamples(channel);
            std::vector<uint8_t> samples;
            ASSERT_TRUE(file->readSamples(channel, samples, reason)) << reason;
            EXPECT_EQ(samples, expected);

            const std::unique_ptr<SampleStream> own = file->samplesAtFullResolution(channel, samples.size());
            const std::unique_ptr<WavFileSamples> wide = WavFileSamples::open(wav, frames, 44100);
            ASSERT_TRUE(own && wide);
            EXPECT_EQ(own->sampleRate(), 44100u);
            EXPECT_EQ(own->resolution(), wide->resolution());
            EXPECT_EQ(readInPieces(*own), readWhole(*wide));
        }
    }
}

// A lossy copy's stream gives the samples of one decode from the start, however it is read (libsndfile's
// lossy decoders land on the wrong frame or decode other values after a seek).
TEST_F(SoundFileTest, LossyCopiesReadTheSameInPiecesAsWhole) {
    struct Case {
        const char* name;
        const char* tool;
        const char* command; // IN and OUT
    };
    const Case cases[] = {
        {"ogg q6", "oggenc", "oggenc --quiet -q 6 -o OUT IN"},
        {"mp3 320", "lame", "lame --quiet --cbr -b 320 IN OUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!test_tools::available(c.tool)) {
            std::cout << "skipped " << c.name << ": " << c.tool << " is not installed\n";
            continue;
        }
        const std::string wav = writeWav("in.wav", {WavLayout::Coding::Pcm, 16, 2}, 200000);
        std::string command = c.command;
        command.replace(command.find("IN"), 2, "'" + wav + "'");
        command.replace(command.find("OUT"), 3, "'" + path("copy") + "'");
        ASSERT_TRUE(test_tools::runQuietly(command));
        std::string reason;
        std::unique_ptr<SoundFile> file = SoundFile::open(path("copy"), reason);
        ASSERT_TRUE(file) << reason;
        EXPECT_EQ(file->format().bitsPerSample, 0);
        std::vector<uint8_t> samples;
        ASSERT_TRUE(file->readSamples(WavChannel::Mix, samples, reason, true)) << reason;
        EXPECT_GE(samples.size(), 200000u);
        const std::unique_ptr<SampleStream> stream =
            file->samplesAtFullResolution(WavChannel::Mix, samples.size());
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->resolution(), 0.0f);
        const std::vector<float> pieces = readInPieces(*stream);
        const std::vector<float> whole = readWhole(*stream);
        const auto differ = std::mismatch(pieces.begin(), pieces.end(), whole.begin());
        EXPECT_TRUE(differ.first == pieces.end())
            << "first difference at sample " << (differ.first - pieces.begin()) << " of " << pieces.size();
        EXPECT_EQ(windowsDifferingFrom(*stream, whole), 0);
    }
}

// Runs `body` with standard error going to a file; returns what was written there.
template <class Body> std::string standardErrorOf(const std::string& file, const Body& body) {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int to = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(to, STDERR_FILENO);
    ::close(to);
    body();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites `count` bytes from `offset` on with bytes that are no audio.
void spoil(const std::string& file, uint64_t offset, uint64_t count) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekp(static_cast<std::streamoff>(offset));
    for (uint64_t i = 0; i < count; ++i)
        io.put(static_cast<char>((i * 151 + 17) & 0xFF));
}

TEST_F(SoundFileTest, DamagedAndForeignFilesGiveLibsndfilesReason) {
    std::string reason;
    std::ofstream(path("notes.flac")) << "These are the notes of side A, not a recording.\n";
    EXPECT_FALSE(SoundFile::open(path("notes.flac"), reason));
    EXPECT_EQ(reason, "Format not recognised.");
    EXPECT_FALSE(SoundFile::open(path("missing.flac"), reason));
    EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;

    const std::string wav = writeWav("in.wav", {WavLayout::Coding::Pcm, 16, 2}, 60000);
    if (test_tools::available("flac")) {
        ASSERT_TRUE(test_tools::runQuietly("flac --silent -o '" + path("cut.flac") + "' '" + wav + "'"));
        fs::resize_file(path("cut.flac"), fs::file_size(path("cut.flac")) / 2);
        std::unique_ptr<SoundFile> file = SoundFile::open(path("cut.flac"), reason);
        ASSERT_TRUE(file) << reason;
        std::vector<uint8_t> samples;
        EXPECT_FALSE(file->readSamples(WavChannel::Left, samples, reason));
        EXPECT_EQ(reason, "Error : flac decoder lost sync.");
        EXPECT_LT(samples.size(), 60000u);
    }
    if (test_tools::available("lame")) {
        ASSERT_TRUE(
            test_tools::runQuietly("lame --quiet --cbr -b 320 '" + wav + "' '" + path("bad.mp3") + "'"));
        spoil(path("bad.mp3"), fs::file_size(path("bad.mp3")) / 3, 8000);
        // The decoder's notes about the damage stay off standard error.
        const std::string printed = standardErrorOf(path("stderr.txt"), [&] {
            std::unique_ptr<SoundFile> file = SoundFile::open(path("bad.mp3"), reason);
            ASSERT_TRUE(file) << reason;
            std::vector<uint8_t> samples;
            EXPECT_FALSE(file->readSamples(WavChannel::Left, samples, reason));
            EXPECT_FALSE(reason.empty());
        });
        EXPECT_EQ(printed, "");
    }
}

} // namespace
