// The whole program against the programs that read its CAS and TAP files (openmsx, tzxlist and
// tapeconv of fuse-emulator-utils) and against recordings that sox writes in other layouts. Each test
// skips with a message where a program it needs is missing (make test installs them).

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ExternalTools.h"
#include "tzx/Block4B.h"
#include "tzx/DataBlocks.h"
#include "tzx/TZX_Class.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Keeps a path or program name with blanks as one word for the shell. Nothing inside is escaped,
// so the text may not hold a single quote itself.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the test and not as an exception.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readBytes(const fs::path& path) {
    const std::string text = readText(path);
    return Bytes(text.begin(), text.end());
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The data of the blocks of one kind in a tape file.
std::vector<Bytes> dataBlocks(const fs::path& tapeFile, uint8_t id) {
    TZX_Class tape(tapeFile.string());
    std::vector<Bytes> blocks;
    for (uint64_t i = 0; i < tape.getNumBlocks(); ++i) {
        const TZX_Blocks::Block* block = tape.getBlock(i);
        if (block->getId() != id)
            continue;
        // Stays empty for a block that has the right id but is of neither class below. That block
        // still gets an entry, so the number of entries equals the number of blocks with this id.
        std::span<const uint8_t> data;
        if (const auto* kcs = dynamic_cast<const TZX_Blocks::Block4B*>(block))
            data = kcs->getDataBytes();
        else if (const auto* standard = dynamic_cast<const TZX_Blocks::Block10*>(block))
            data = standard->getDataBytes();
        // Copies the bytes, since a span owns nothing and the tape is destroyed on return.
        blocks.emplace_back(data.begin(), data.end());
    }
    return blocks;
}

// The blocks of a CAS file: what follows each block header that starts at a multiple of 8, up to the
// next one (with the zero bytes that fill up to it).
std::vector<Bytes> casBlocks(const Bytes& cas) {
    static const Bytes header = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};
    std::vector<Bytes> blocks;
    // Headers are 8 bytes long and looked for only at multiples of 8, so the walk goes in steps of
    // 8. With 24 bytes and a header at 0, the steps at 8 and 16 are appended and give one block of
    // 16 bytes. Bytes before the first header belong to no block and are dropped; two headers in a
    // row give an empty block.
    for (size_t at = 0; at + header.size() <= cas.size(); at += 8) {
        if (std::equal(header.begin(), header.end(), cas.begin() + static_cast<std::ptrdiff_t>(at)))
            blocks.emplace_back();
        else if (!blocks.empty())
            blocks.back().insert(blocks.back().end(), cas.begin() + static_cast<std::ptrdiff_t>(at),
                                 cas.begin() + static_cast<std::ptrdiff_t>(std::min(at + 8, cas.size())));
    }
    return blocks;
}

// A fresh folder per test, the place of every file a test makes.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "formats_clients_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, so it needs a writable string. The
        // folder is set only after this succeeded.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp failed, and then no folder may have been
        // made.
        if (!folder.empty())
            fs::remove_all(folder);
    }

    void requireTools(std::initializer_list<const char*> tools) {
        for (const char* tool : tools)
            if (!test_tools::available(tool))
                GTEST_SKIP() << tool << " is not installed (make test installs it)";
    }

    fs::path at(const std::string& name) const { return folder / name; }

    // Runs a command in the folder, its output into `log`; returns the exit code.
    int run(const std::string& command, const std::string& log = ".log") const {
        // The log is overwritten by each run that names it, so read it before the next one.
        // Standard input is /dev/null, so a program that asks a question gets the end of input and
        // does not hang the test. A command that the shell cannot find returns 127; one that did
        // not exit normally gives -1.
        const int status = std::system(("cd " + quoted(folder.string()) + " && " + command + " > " +
                                        quoted(at(log).string()) + " 2>&1 < /dev/null")
                                           .c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int casRip(const std::string& arguments) const {
        // File names in the arguments are relative to the test's folder, because run changes into
        // it first. The output goes to console.txt, apart from the log of the other programs, for
        // console() to read.
        return run(quoted(CASRIP_PROGRAM) + " -di " + arguments, "console.txt");
    }
    std::string console() const { return readText(at("console.txt")); }

    int msxgen(const std::string& arguments) const {
        return run(quoted(CASRIP_BUILD_DIR "/msxgen") + " " + arguments);
    }

    fs::path folder;
};

// --- MSX: openmsx and the generator's own CAS file

struct MsxRecording {
    const char* name;
    const char* msxgenArguments; // empty: the example recording
};

// GoogleTest finds this by its name and prints the parameter with it; otherwise it would dump the
// bytes of the struct, pointers included.
void PrintTo(const MsxRecording& recording, std::ostream* out) {
    *out << recording.name;
}

class MsxCasTest : public ClientTest, public ::testing::WithParamInterface<MsxRecording> {
protected:
    // Leaves tape.wav in the folder either way, but made.cas only when the generator ran. Tests
    // that read made.cas therefore need a parameter with arguments.
    void makeRecording() {
        if (std::string(GetParam().msxgenArguments).empty())
            fs::copy_file(CASRIP_SOURCE_DIR "/examples/example.wav", at("tape.wav"));
        else
            ASSERT_EQ(msxgen(std::string(GetParam().msxgenArguments) + " -cas made.cas tape.wav"), 0);
    }

    // Starts the C-BIOS machine headless with the file in the cassette player and writes what the
    // player reports into state.txt; the exit code of openmsx.
    int openMsxWith(const std::string& file) const {
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before openmsx reads it.
        std::ofstream(at("state.tcl")) << "set f [open state.txt w]\n"
                                          "puts $f \"[cassetteplayer]\"\n"
                                          "puts $f \"length [cassetteplayer getlength]\"\n"
                                          "close $f\n"
                                          "exit\n";
        // A test may call this more than once; without the removal, a run that wrote nothing would
        // leave the state of the previous one to be read.
        fs::remove(at("state.txt"));
        // HOME points into the test's folder, which keeps the user's own openmsx settings out of
        // the run, and the dummy SDL drivers do without a display and a sound device.
        return run(
            "HOME=" + quoted(folder.string()) +
            " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy openmsx -machine C-BIOS_MSX1 -cassetteplayer " +
            quoted(file) + " -script state.tcl");
    }
};

TEST_P(MsxCasTest, OpenMsxPlaysTheCasOfTheRecording) {
    requireTools({"openmsx"});
    makeRecording();
    ASSERT_EQ(casRip("-wav tape.wav -tsx tape.tsx -cas tape.cas"), 0) << console();

    // The emulator refuses the TSX file, which is no CAS, so its acceptance below means something.
    EXPECT_NE(openMsxWith("tape.tsx"), 0);
    ASSERT_EQ(openMsxWith("tape.cas"), 0) << readText(at(".log"));
    const std::string state = readText(at("state.txt"));
    EXPECT_NE(state.find("tape.cas play"), std::string::npos) << state;
    const size_t length = state.find("length ");
    ASSERT_NE(length, std::string::npos) << state;
    // Skips the 7 characters of "length " to reach the number the script printed after it.
    EXPECT_GT(std::stod(state.substr(length + 7)), 1.0) << state;
}

// A suite of its own, so that it can be instantiated without the example recording, for which
// there is no made.cas.
class GeneratorCasTest : public MsxCasTest {};

TEST_P(GeneratorCasTest, CasOfTheRecordingHasTheBlocksTheGeneratorRecorded) {
    makeRecording();
    ASSERT_EQ(casRip("-wav tape.wav -tsx tape.tsx -cas tape.cas"), 0) << console();
    const Bytes made = readBytes(at("made.cas"));
    const Bytes ripped = readBytes(at("tape.cas"));
    const std::vector<Bytes> madeBlocks = casBlocks(made);
    // Keeps the comparison below from passing on two empty lists.
    ASSERT_GE(madeBlocks.size(), 2u);
    EXPECT_EQ(casBlocks(ripped), madeBlocks);
    // Stricter than the block comparison, which leaves out anything before the first header.
    EXPECT_EQ(ripped, made);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// within its instantiation.
std::string recordingName(const ::testing::TestParamInfo<MsxRecording>& info) {
    return info.param.name;
}

const MsxRecording kTwoFiles2400 = {"two_files_2400", "-baud 2400 -basic HELLO -binary GAME"};

INSTANTIATE_TEST_SUITE_P(Recordings, MsxCasTest,
                         ::testing::Values(MsxRecording{"example", ""}, kTwoFiles2400), recordingName);
INSTANTIATE_TEST_SUITE_P(
    Recordings, GeneratorCasTest,
    ::testing::Values(kTwoFiles2400,
                      MsxRecording{"three_kinds_1200", "-basic HELLO -binary GAME -load 9000 -ascii LIST"},
                      MsxRecording{"ascii_2400_48000_16bit", "-baud 2400 -rate 48000 -bits 16 -ascii LIST"}),
    recordingName);

// --- ZX Spectrum: tzxlist and tapeconv

TEST_F(ClientTest, FuseUtilitiesReadTheTapOfATape2wavRecording) {
    requireTools({"tape2wav", "tzxlist", "tapeconv"});
    // Four block descriptions follow the file name, one header and three data blocks; the counts
    // of 4 below come from here.
    ASSERT_EQ(run(quoted(CASRIP_BUILD_DIR "/tapegen") +
                  " tap made.tap header:3:code:300:32768:32768 data:255:300:7 data:255:1:1 data:0:6912:3"),
              0);
    ASSERT_EQ(run("tape2wav -r 44100 made.tap tape.wav"), 0);
    ASSERT_EQ(casRip("-wav tape.wav -tsx tape.tsx -tap tape.tap"), 0) << console();

    ASSERT_EQ(run("tzxlist tape.tap", "list.txt"), 0);
    const std::string listing = readText(at("list.txt"));
    EXPECT_EQ(occurrences(listing, "(Standard Speed Data)"), 4u) << listing;
    EXPECT_EQ(occurrences(listing, "(PASS)"), 4u) << listing;

    ASSERT_EQ(run("tapeconv tape.tap converted.tzx"), 0);
    const std::vector<Bytes> ours = dataBlocks(at("tape.tsx"), 0x10);
    EXPECT_EQ(ours.size(), 4u);
    // The TAP and the TSX come from the same rip, so the TAP converted by tapeconv must hold the
    // same blocks as the TSX.
    EXPECT_EQ(dataBlocks(at("converted.tzx"), 0x10), ours);
    // Closes the circle: the TAP went through a recording and a rip and must come back byte for
    // byte.
    EXPECT_EQ(readBytes(at("tape.tap")), readBytes(at("made.tap")));
}

// --- Recordings in other layouts, made by sox from a mono 16-bit one

class SoxLayoutTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        requireTools({"sox"});
        // The skip in requireTools returns only from that helper, so SetUp has to leave by itself
        // before it runs sox-dependent work.
        if (IsSkipped())
            return;
        ASSERT_EQ(msxgen("-bits 16 -noise 2 -basic HELLO -binary GAME original.wav"), 0);
        ASSERT_EQ(casRip("-wav original.wav -tsx original.tsx"), 0) << console();
        originalBlocks = dataBlocks(at("original.tsx"), 0x4B);
        // Makes sure that the reference is not empty, or the comparisons with it would prove
        // little.
        ASSERT_EQ(originalBlocks.size(), 4u);
    }

    std::vector<Bytes> originalBlocks;
};

TEST_F(SoxLayoutTest, WiderLayoutsWithLeftRipAsTheOriginal) {
    const struct {
        const char* name;
        const char* soxOutput;
        // The format tag expected in the WAV header: 1 is PCM, 3 is IEEE float and 0xFFFE is the
        // extensible format.
        uint16_t formatTag;
    } layouts[] = {
        {"stereo 16-bit", "-c 2", 1},
        {"24-bit", "-b 24", 0xFFFE},
        {"32-bit float", "-e floating-point -b 32", 3},
        {"extensible stereo 32-bit", "-b 32 -c 2", 0xFFFE},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ASSERT_EQ(run(std::string("sox original.wav ") + layout.soxOutput + " variant.wav"), 0);
        const Bytes wav = readBytes(at("variant.wav"));
        // Bytes 20 and 21 are read next, so the file must reach that far.
        ASSERT_GT(wav.size(), 22u);
        // The tag is stored low byte first: 0xFE and 0xFF give 0xFE | 0xFF00 = 0xFFFE. This proves
        // that sox wrote the layout that the case is meant to cover.
        EXPECT_EQ(wav[20] | wav[21] << 8, layout.formatTag);
        ASSERT_EQ(casRip("-ch left -wav variant.wav -tsx variant.tsx"), 0) << console();
        EXPECT_EQ(readBytes(at("variant.tsx")), readBytes(at("original.tsx")));
    }
}

TEST_F(SoxLayoutTest, SignalOnTheRightOnlyRipsWithRightAndMix) {
    // In sox's remix, 0 makes a silent channel and 1 takes the first input channel, so the left is
    // silent and the right carries the recording.
    ASSERT_EQ(run("sox original.wav right.wav remix 0 1"), 0);
    for (const char* channel : {"right", "mix"}) {
        SCOPED_TRACE(channel);
        ASSERT_EQ(casRip(std::string("-ch ") + channel + " -wav right.wav -tsx right.tsx"), 0) << console();
        EXPECT_EQ(dataBlocks(at("right.tsx"), 0x4B), originalBlocks);
    }
    // The silent left channel holds none of them.
    ASSERT_EQ(casRip("-ch left -wav right.wav -tsx left.tsx"), 0) << console();
    // The rip above still had to exit with 0: finding no block of this kind is not an error.
    EXPECT_TRUE(dataBlocks(at("left.tsx"), 0x4B).empty());
}

TEST_F(SoxLayoutTest, StereoWithoutChIsRefusedAsBefore) {
    ASSERT_EQ(run("sox original.wav -c 2 stereo.wav"), 0);
    EXPECT_EQ(casRip("-wav stereo.wav -tsx stereo.tsx"), 1);
    EXPECT_NE(console().find(" WAV file must be in PCM/Mono and 8/16bits mode..."), std::string::npos);
    // The refusal has to come before any output file is left behind.
    EXPECT_FALSE(fs::exists(at("stereo.tsx")));
}

} // namespace
