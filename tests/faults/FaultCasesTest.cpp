// The programs on the faults a real machine has: names that cannot be looked up (link loops, folders
// they may not read, names too long), odd entries in a folder, damaged tapes, and a full disk. Each
// case runs one program once and checks its exact lines, its exit code and the files it leaves: an
// old file stays as it was where the new one cannot be written whole, and no temporary file stays.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/FaultRun.h"

namespace {

namespace fs = std::filesystem;

// The value picks the path a case takes through the test body. FullDisk hands setup and run
// together to faults::runOnFullDisk. The other three run the setup first and the program second.
// Unprivileged also opens the work folder to everyone before the run, and LowMemory passes a limit
// and is skipped in a sanitized build. A new value needs its own handling there, or it runs like
// Plain.
enum class Where {
    Plain,        // as the runner is (root in CI)
    Unprivileged, // as the user nobody when root (whom no permission binds), else as this user
    FullDisk,     // outputs under disk/, a file system without a free byte
    LowMemory,    // under a limit of virtual memory (kLowMemoryBytes) too small for the input
};

// Enough for the programs to start; too little for a recording of 48 MB, or for the stacks of 64
// threads.
constexpr rlim_t kLowMemoryBytes = 40u << 20;

// A sanitizer reserves terabytes of address space for its shadow memory, which no limit allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang tells of its sanitizers through __has_feature. The call sits in a nested #if because a
// preprocessor without that macro cannot parse __has_feature(...), not even behind a defined()
// test on the same line.
constexpr bool kSanitized = true;
#else
// __has_feature exists but reports no sanitizer, so the low-memory cases run.
constexpr bool kSanitized = false;
#endif
#else
// Reached when neither the __SANITIZE_ macros nor __has_feature are defined. Such a build counts
// as unsanitized and runs the low-memory cases.
constexpr bool kSanitized = false;
#endif

// What must be true of one path after the run. The test looks at linkTarget first, then at whether
// bytes holds a value, so a row means exactly one of three things: a link to a target, no entry at
// all, or a file with these bytes.
struct FileExpectation {
    std::string path;                 // from the work folder; under disk/ it is read after the run
    // An empty string is not the same as nothing: "" asks for an existing file of zero bytes,
    // std::nullopt for no file.
    std::optional<std::string> bytes; // nothing: the file must not exist
    // When this is set, bytes is not looked at. The link loop case writes {"o1", "", "o2"}, where
    // the "" only fills the place of bytes. The default lets the other rows stop after two values.
    std::string linkTarget = {};      // when not empty: a symbolic link to this
};

// One row of the table in faultCases(). The rows are filled by position, so moving or inserting a
// member changes the meaning of every row below. New members belong at the end, with a default
// value.
struct FaultCase {
    // Serves as the GoogleTest name and as the name given to the work folder, so it must be unique
    // and hold only letters, digits and underscores.
    std::string name;
    Where where;
    // One shell text, run in the work folder. Its commands are joined with && so that the first
    // one that fails makes the whole setup fail, instead of the program running on half-made
    // input.
    std::string setup;
    std::string program; // casRIP, tsx2wav or casrip-batch
    std::vector<std::string> args;
    // These must all be present, but other output is allowed, and neither their order nor their
    // number of occurrences is checked. Colour codes and column spacing count, since a line is
    // compared as a whole.
    std::vector<std::string> lines; // each a whole line of standard output
    int exitCode;
    // Rows that leave this out check only the lines, the exit code, standard error and leftover
    // temporary files.
    std::vector<FileExpectation> files = {};
    // Only the program's run uses this folder. The paths in files still start at the work folder:
    // casrip_outn_on_a_full_disk runs in "disk" and yet checks "disk/wav_normalized.wav".
    std::string cwd = {}; // the working folder, from the work folder; the work folder itself when empty
};

// No space is put between the tag and the message, so callers begin the message with one, as in
// errorLine(" Out of memory...").
std::string errorLine(const std::string& message) {
    return "\x1b[0;31m\x1b[5m[ERROR]\x1b[0m" + message;
}

// Only the coloured word. What follows it differs by program, so each case adds its own colon and
// text: casRIP goes on with ": Block [0]", tsx2wav with ": block 0".
const std::string kWarning = "\x1b[31;1mWARNING\x1b[0m";

// Names of a given length in bytes.
std::string name(size_t length, const std::string& ending) {
    // The length counts the ending too: name(300, ".tsx") is 296 times 'n' and then 4 bytes of
    // ending. The ending must not be longer than the length, since the unsigned subtraction would
    // wrap to a huge count. Linux file systems commonly allow 255 bytes in one name, so 255 is the
    // longest that works and 256 the shortest that fails.
    return std::string(length - ending.size(), 'n') + ending;
}

// Ends in "&& ", so a command must follow it; cases with nothing more to do add "true". It copies
// the tape into the current folder, which leaves the source tree untouched when a case moves or
// locks its copy.
const std::string kTape =
    "cp \"$CASRIP_SOURCE/tests/player/cases/tsx2wav_small_tape_8bit/in/small.tsx\" t.tsx && ";
// Leaves cut.tsx in the current folder. Like the tape above, it needs a command after it.
const std::string kCutTape =
    "cp \"$CASRIP_SOURCE/tests/e2e/cases/tzx_truncated_standard/in/truncated.tsx\" cut.tsx && ";
// Leaves in.wav in the current folder and needs a command after it.
const std::string kRecording = "\"$CASRIP_BUILD/rip_fixture_wav\" small_tone in.wav && ";
// Leaves a.wav in whatever folder the setup is in at that point. The batch cases therefore put "cd
// box && " in front of it to get a sound recording beside the odd entry. It needs a command after
// it.
const std::string kMsxRecording = "\"$CASRIP_BUILD/msxgen\" -basic HELLO a.wav > /dev/null && ";
// A complete command without a closing "&& ", used alone as the setup of the cases with 64
// threads. Joining another command to it needs its own "&&".
const std::string kLongRecording = "\"$CASRIP_BUILD/patterngen\" noise 120 long.wav -noise 12 -seed 5";
// 48,000,000 samples of silence, 8 bits at 44100 Hz: more than the memory of the low-memory cases.
const std::string kHugeRecording =
    "(printf 'RIFF\\044\\154\\334\\002WAVEfmt \\020\\000\\000\\000\\001\\000\\001\\000\\104\\254\\000\\000"
    "\\104\\254\\000\\000\\001\\000\\010\\000data\\000\\154\\334\\002' && "
    "head -c 48000000 /dev/zero | tr '\\000' '\\200') > huge.wav";

// The table is built anew on each call from the string constants above, so it must not be called
// before they are initialised. In the batch rows the spacing belongs to the expectation: the name
// column is as wide as the longest name of the run, so "a.wav" is padded to 14 characters beside
// "disk/b.wav". The number of columns varies too: the row of huge.wav has seven, that of
// box/l1.wav eight. Adding a file to a setup can therefore change the lines expected for the
// others.
std::vector<FaultCase> faultCases() {
    return {
        // Names that cannot be looked up.
        {"tsx2wav_tape_is_a_link_loop",
         Where::Plain,
         "ln -s b a && ln -s a b",
         "tsx2wav",
         {"a", "out.wav"},
         {errorLine(" Cannot load the tape file: a")},
         1,
         {{"out.wav", std::nullopt}}},
        {"tsx2wav_tape_name_of_300_bytes",
         Where::Plain,
         "",
         "tsx2wav",
         {name(300, ".tsx"), "out.wav"},
         {errorLine(" Cannot load the tape file: " + name(300, ".tsx"))},
         1},
        {"tsx2wav_output_is_a_link_loop",
         Where::Plain,
         kTape + "ln -s o2 o1 && ln -s o1 o2",
         "tsx2wav",
         {"t.tsx", "o1"},
         {errorLine(" Cannot write the WAV file: o1")},
         1,
         {{"o1", "", "o2"}, {"o2", "", "o1"}}},
        {"tsx2wav_output_name_of_256_bytes",
         Where::Plain,
         kTape + "true",
         "tsx2wav",
         {"t.tsx", name(256, ".wav")},
         {errorLine(" Cannot write the WAV file: " + name(256, ".wav"))},
         1},
        {"tsx2wav_tape_under_a_folder_it_may_not_read",
         Where::Unprivileged,
         "mkdir locked && " + kTape + "mv t.tsx locked/ && chmod 000 locked",
         "tsx2wav",
         {"locked/t.tsx", "out.wav"},
         {errorLine(" Cannot load the tape file: locked/t.tsx")},
         1,
         {{"out.wav", std::nullopt}}},
        {"tsx2wav_output_in_a_folder_it_may_not_write",
         Where::Unprivileged,
         kTape + "chmod a+r t.tsx && mkdir ro && printf old > ro/out.wav && chmod 555 ro",
         "tsx2wav",
         {"t.tsx", "ro/out.wav"},
         {errorLine(" Cannot write the WAV file: ro/out.wav")},
         1,
         {{"ro/out.wav", "old"}}},
        {"casrip_tape_under_a_folder_it_may_not_read",
         Where::Unprivileged,
         kRecording + "chmod a+r in.wav && mkdir locked && chmod 000 locked",
         "casRIP",
         {"-di", "-wav", "in.wav", "-tsx", "locked/out.tsx"},
         {errorLine(" Error writing TSX file...")},
         1},
        {"casrip_names_of_255_bytes",
         Where::Plain,
         kRecording + "mv in.wav " + name(255, ".wav"),
         "casRIP",
         {"-di", "-wav", name(255, ".wav"), "-tsx", name(255, ".tsx")},
         {"\x1b[0;32m<<================ END RIPPING ==========================\x1b[0m"},
         0},

        // Damaged tapes: a block the file ends inside is no data to export; the player warns.
        {"casrip_cut_short_block_left_out_of_tap",
         Where::Plain,
         kCutTape + "true",
         "casRIP",
         {"-tsx", "cut.tsx", "-tap", "out.tap"},
         {kWarning + ": Block [0] #10 left out: cut short",
          errorLine(" No standard speed block to write to the TAP file...")},
         1,
         {{"out.tap", std::nullopt}}},
        {"casrip_cut_short_block_left_out_of_cas",
         Where::Plain,
         kMsxRecording +
             "\"$CASRIP_BUILD/casRIP\" -di -wav a.wav -tsx a.tsx > /dev/null && head -c -9 a.tsx > cut.tsx",
         "casRIP",
         {"-tsx", "cut.tsx", "-cas", "out.cas"},
         {kWarning + ": Block [4] #4B left out: cut short", "1 MSX block written."},
         0},
        {"tsx2wav_cut_short_block_warns",
         Where::Plain,
         kCutTape + "true",
         "tsx2wav",
         {"cut.tsx", "out.wav"},
         {"\x1b[34;1m[0.0000s] \x1b[0m" + kWarning +
          ": block 0, #10: the file ends inside the block; its missing bytes are taken as 0xFF"},
         0},

        // A folder walk reports every *.wav it finds.
        {"batch_dangling_link_in_a_folder",
         Where::Plain,
         "mkdir box && cd box && " + kMsxRecording + "ln -s nowhere.wav dangling.wav",
         "casrip-batch",
         {"box"},
         {"box/dangling.wav    -         -          -         -        -          -          -         -  "
          "failed: cannot read: No such file or directory"},
         1},
        {"batch_link_loop_in_a_folder",
         Where::Plain,
         "mkdir box && cd box && " + kMsxRecording + "ln -s l2.wav l1.wav && ln -s l1.wav l2.wav",
         "casrip-batch",
         {"box"},
         {"box/l1.wav    -         -          -         -        -          -          -         -  "
          "failed: cannot read: Too many levels of symbolic links",
          "box/l2.wav    -         -          -         -        -          -          -         -  "
          "failed: cannot read: Too many levels of symbolic links"},
         1},
        {"batch_fifo_in_a_folder",
         Where::Plain,
         "mkdir box && cd box && " + kMsxRecording + "mkfifo pipe.wav",
         "casrip-batch",
         {"box"},
         {"box/pipe.wav    -         -          -         -        -          -          -         -  "
          "failed: a FIFO: only regular files are ripped inside a folder"},
         1},
        {"batch_name_with_a_newline_and_a_tab",
         Where::Plain,
         "mkdir box && cd box && " + kMsxRecording + "cp a.wav 'new\nline.wav' && cp a.wav 'a\ttab.wav'",
         "casrip-batch",
         {"box"},
         {"box/a\\ttab.wav       2         0          0         0        0          0          0         0  "
          "clean",
          "box/new\\nline.wav    2         0          0         0        0          0          0         0  "
          "clean"},
         0},
        {"batch_output_names_too_long",
         Where::Plain,
         kMsxRecording + "mv a.wav " + name(255, ".wav"),
         "casrip-batch",
         {name(255, ".wav")},
         {name(255, ".wav") +
          "         -          -         -        -          -          -         -  "
          "failed: cannot write the report " +
          name(263, ".report.json") + ": File name too long"},
         1},
        {"batch_json_name_of_300_bytes",
         Where::Plain,
         kMsxRecording + "true",
         "casrip-batch",
         {"-json", name(300, ".json"), "a.wav"},
         {errorLine(" Cannot write the JSON summary '" + name(300, ".json") + "': File name too long...")},
         1,
         {{"a.tsx", std::nullopt}}},
        {"batch_json_folder_of_300_bytes",
         Where::Plain,
         kMsxRecording + "true",
         "casrip-batch",
         {"-json", name(300, "") + "/s.json", "a.wav"},
         {errorLine(" Cannot write the JSON summary '" + name(300, "") + "/s.json': File name too long...")},
         1,
         {{"a.tsx", std::nullopt}}},
        {"batch_json_under_a_folder_it_may_not_read",
         Where::Unprivileged,
         kMsxRecording + "chmod a+r a.wav && mkdir locked && chmod 000 locked",
         "casrip-batch",
         {"-json", "locked/s.json", "a.wav"},
         {errorLine(" Cannot write the JSON summary 'locked/s.json': Permission denied...")},
         1,
         {{"a.tsx", std::nullopt}}},
        {"batch_log_in_a_folder_it_may_not_write",
         Where::Unprivileged,
         "mkdir ro && cd ro && " + kMsxRecording + "chmod a+r a.wav && printf old > a.log && chmod 555 .",
         "casrip-batch",
         {"ro/a.wav"},
         {"ro/a.wav         -          -         -        -          -          -         -  "
          "failed: cannot write the log ro/a.log: Permission denied"},
         1,
         {{"ro/a.log", "old"}}},

        // Memory runs out: the error line names it, and nothing is written.
        {"casrip_out_of_memory_loading_the_recording",
         Where::LowMemory,
         kHugeRecording,
         "casRIP",
         {"-di", "-threads", "1", "-wav", "huge.wav", "-tsx", "out.tsx"},
         {errorLine(" Out of memory...")},
         1,
         {{"out.tsx", std::nullopt}}},
        {"casrip_out_of_memory_on_64_threads",
         Where::LowMemory,
         kLongRecording,
         "casRIP",
         {"-di", "-threads", "64", "-wav", "long.wav", "-tsx", "out.tsx"},
         {errorLine(" Out of memory...")},
         1,
         {{"out.tsx", std::nullopt}}},
        {"casrip_out_of_memory_decode_on_64_threads",
         Where::LowMemory,
         kLongRecording,
         "casRIP",
         {"-di", "-decode", "-threads", "64", "-wav", "long.wav", "-tsx", "out.tsx"},
         {errorLine(" Out of memory...")},
         1,
         {{"out.tsx", std::nullopt}}},
        {"casrip_out_of_memory_mixing_channels_on_64_threads",
         Where::LowMemory,
         kLongRecording,
         "casRIP",
         {"-di", "-ch", "mix", "-threads", "64", "-wav", "long.wav", "-tsx", "out.tsx"},
         {errorLine(" Out of memory...")},
         1,
         {{"out.tsx", std::nullopt}}},
        {"tsx2wav_out_of_memory",
         Where::LowMemory,
         "(printf 'Compressed Square Wave\\032' && head -c 48000000 /dev/zero) > huge.csw",
         "tsx2wav",
         {"huge.csw", "out.wav"},
         {errorLine(" Out of memory")},
         1,
         {{"out.wav", std::nullopt}}},
        {"batch_rip_out_of_memory",
         Where::LowMemory,
         kHugeRecording,
         "casrip-batch",
         {"huge.wav"},
         {"huge.wav         -          -         -        -          -          -         -  "
          "failed: Out of memory..."},
         1,
         {{"huge.tsx", std::nullopt}}},

        // A full disk: the old file stays, and the error says so.
        {"casrip_outn_on_a_full_disk",
         Where::FullDisk,
         kRecording + "printf old > disk/wav_normalized.wav",
         "casRIP",
         {"-outn", "-wav", "../in.wav", "-tsx", "../out.tsx"},
         {errorLine(" Error writing WAV file 'wav_normalized.wav'...")},
         1,
         {{"disk/wav_normalized.wav", "old"}},
         "disk"},
        {"casrip_oute_on_a_full_disk",
         Where::FullDisk,
         kRecording + "printf old > disk/wav_envelopped.wav",
         "casRIP",
         {"-oute", "-wav", "../in.wav", "-tsx", "../out.tsx"},
         {errorLine(" Error writing WAV file 'wav_envelopped.wav'...")},
         1,
         {{"disk/wav_envelopped.wav", "old"}},
         "disk"},
        {"casrip_tape_on_a_full_disk",
         Where::FullDisk,
         kRecording + "printf old > disk/out.tsx",
         "casRIP",
         {"-di", "-wav", "in.wav", "-tsx", "disk/out.tsx"},
         {errorLine(" Error writing TSX file...")},
         1,
         {{"disk/out.tsx", "old"}}},
        {"casrip_cas_on_a_full_disk",
         Where::FullDisk,
         kMsxRecording +
             "\"$CASRIP_BUILD/casRIP\" -di -wav a.wav -tsx a.tsx > /dev/null && printf old > disk/out.cas",
         "casRIP",
         {"-tsx", "a.tsx", "-cas", "disk/out.cas"},
         {errorLine(" Error writing CAS file...")},
         1,
         {{"disk/out.cas", "old"}}},
        {"casrip_report_on_a_full_disk",
         Where::FullDisk,
         kRecording + "printf old > disk/r.json",
         "casRIP",
         {"-di", "-wav", "in.wav", "-tsx", "out.tsx", "-report", "disk/r.json"},
         {errorLine(" Error writing report file...")},
         1,
         {{"disk/r.json", "old"}}},
        {"tsx2wav_on_a_full_disk",
         Where::FullDisk,
         kTape + "printf old > disk/out.wav",
         "tsx2wav",
         {"t.tsx", "disk/out.wav"},
         {errorLine(" Cannot write the WAV file: disk/out.wav")},
         1,
         {{"disk/out.wav", "old"}}},
        {"batch_log_on_a_full_disk",
         Where::FullDisk,
         kMsxRecording + "cp a.wav disk/b.wav && printf old > disk/b.log",
         "casrip-batch",
         {"a.wav", "disk/b.wav"},
         {"a.wav         2         0          0         0        0          0          0         0  clean",
          "disk/b.wav    -         -          -         -        -          -          -         -  "
          "failed: cannot write the log disk/b.log: No space left on device"},
         1,
         {{"disk/b.log", "old"}}},
        {"casrip_labels_on_a_full_disk",
         Where::FullDisk,
         kRecording + "printf old > disk/l.txt",
         "casRIP",
         {"-di", "-wav", "in.wav", "-tsx", "out.tsx", "-labels", "disk/l.txt"},
         {errorLine(" Error writing report file...")},
         1,
         {{"disk/l.txt", "old"}}},
        {"casrip_page_on_a_full_disk",
         Where::FullDisk,
         kRecording + "printf old > disk/p.html",
         "casRIP",
         {"-di", "-wav", "in.wav", "-tsx", "out.tsx", "-html", "disk/p.html"},
         {errorLine(" Error writing report file...")},
         1,
         {{"disk/p.html", "old"}}},
        {"casrip_csw_of_a_rip_on_a_full_disk",
         Where::FullDisk,
         kRecording + "printf old > disk/o.csw",
         "casRIP",
         {"-di", "-wav", "in.wav", "-tsx", "out.tsx", "-csw", "disk/o.csw"},
         {errorLine(" Error writing CSW file...")},
         1,
         {{"disk/o.csw", "old"}}},
        {"casrip_csw_of_a_tape_on_a_full_disk",
         Where::FullDisk,
         kTape + "printf old > disk/o.csw",
         "casRIP",
         {"-tsx", "t.tsx", "-csw", "disk/o.csw"},
         {errorLine(" Error writing CSW file...")},
         1,
         {{"disk/o.csw", "old"}}},
        {"batch_index_page_on_a_full_disk",
         Where::FullDisk,
         kMsxRecording + "printf old > disk/index.html",
         "casrip-batch",
         {"-html", "disk", "a.wav"},
         {errorLine(" Cannot write the index page 'disk/index.html': No space left on device...")},
         1,
         {{"disk/index.html", "old"}}},
        {"batch_summary_of_reports_on_a_full_disk",
         Where::FullDisk,
         kMsxRecording +
             "\"$CASRIP_BUILD/casrip-batch\" -o done a.wav > /dev/null && printf old > disk/s.json",
         "casrip-batch",
         {"-summarize", "done", "-json", "disk/s.json"},
         {errorLine(" Cannot write the JSON summary 'disk/s.json': No space left on device...")},
         1,
         {{"disk/s.json", "old"}}},
        {"batch_json_on_a_full_disk",
         Where::FullDisk,
         kMsxRecording + "printf old > disk/s.json",
         "casrip-batch",
         {"-json", "disk/s.json", "a.wav"},
         {errorLine(" Cannot write the JSON summary 'disk/s.json': No space left on device...")},
         1,
         {{"disk/s.json", "old"}}},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaultCase. Without it, a failure would print the parameter as a dump of its raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

// Carries only the parameter. A case keeps no state in the fixture, as its folder and its result
// are locals of the test body.
class FaultCaseTest : public testing::TestWithParam<FaultCase> {};

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    // "a\nb" and "a\nb\n" both give {"a", "b"}, "a\n\n" gives {"a", ""}, and an empty text gives
    // no lines.
    std::vector<std::string> lines;
    size_t start = 0;
    // A line end as the last byte moves start to text.size(), which ends the loop without adding
    // an empty last line.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Without a further line end the rest of the text is taken. The length must not be worked
        // out as end - start then, because end is npos.
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        // Steps over the line end itself, so an empty line in the middle still gives an empty
        // entry.
        start = end + 1;
    }
    return lines;
}

// Prepares the folder, runs the program once and then compares. The comparisons use EXPECT, so one
// run reports every difference. ASSERT stands only where going on makes no sense: after a failed
// setup and before the result is read.
TEST_P(FaultCaseTest, ExactLinesExitCodeAndFiles) {
    const FaultCase& c = GetParam();
    const fs::path work = faults::freshWorkDir(c.name);
    // An absolute or relative path is only put together here; nothing is looked up, so the folder
    // may still be made by the setup.
    const fs::path cwd = c.cwd.empty() ? work : work / c.cwd;
    std::optional<e2e::RunResult> result;
    if (c.where == Where::FullDisk) {
        // Set by the run and read only afterwards, to record which kind of full disk was used.
        faults::FullDiskKind kind{};
        // The setup goes in as an argument rather than through faults::shell, because files such
        // as disk/out.tsx have to be put on the disk that this call provides.
        result = faults::runOnFullDisk(work, c.setup, faults::program(c.program), c.args, cwd, kind);
        // Goes into GoogleTest's XML or JSON report as a property of the test, so a result can be
        // traced to the kind of disk it came from.
        RecordProperty("disk", faults::fullDiskName(kind));
    } else {
        // Checked before the setup, so a sanitized build does not spend time writing a recording
        // of 48 MB that it would not use. GTEST_SKIP returns from the test body.
        if (c.where == Where::LowMemory && kSanitized)
            GTEST_SKIP() << "a sanitized program cannot run under a limit of virtual memory";
        // Leaves the test at once on failure, with the shell text in the message. An empty setup
        // goes through the same call.
        ASSERT_TRUE(faults::shell(work, c.setup)) << c.setup;
        // The user nobody does not own a folder made by root and could not create files in it.
        // Only the work folder itself is opened; "locked" and "ro" inside it keep the modes the
        // setup gave them, and those are what the case tests. It also explains the "chmod a+r" on
        // inputs: the failure must come from the folder, not from an unreadable recording.
        if (c.where == Where::Unprivileged)
            fs::permissions(work, fs::perms::all);
        // Of the limits passed here, only LowMemory's is not 0: 40 << 20 is 41,943,040 bytes, less
        // than the 48,000,000 samples of huge.wav alone.
        result =
            faults::runProgram(faults::program(c.program), c.args, work, cwd, c.where == Where::Unprivileged,
                               c.where == Where::LowMemory ? kLowMemoryBytes : 0);
    }
    // Must stop the test here, since every line below reads through the optional.
    ASSERT_TRUE(result.has_value()) << "the case could not run";
    // The whole standard output is attached, because a wrong exit code says little without the
    // message that came with it.
    EXPECT_EQ(result->exitCode, c.exitCode) << result->out;
    // The programs print their errors and warnings on standard output, so a single byte here fails
    // the case.
    EXPECT_EQ(result->err, "");
    const std::vector<std::string> lines = linesOf(result->out);
    // Looks for an equal element, not for a part of one, so extra text before or after an expected
    // message fails the case.
    for (const std::string& expected : c.lines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << "no line\n  " << expected << "\nin\n"
            << result->out;
    for (const FileExpectation& file : c.files) {
        // On a full disk, what was under disk/ is read from after/ instead: "disk/out.tsx" becomes
        // "after/out.tsx", 5 being the length of "disk/". The rfind from position 0 is a test for
        // that prefix, so other paths stay as they are. Messages still name file.path, as the
        // table does.
        const std::string relative = c.where == Where::FullDisk && file.path.rfind("disk/", 0) == 0
                                         ? "after/" + file.path.substr(5)
                                         : file.path;
        const fs::path path = work / relative;
        // Makes the file system calls below report through this value. A path that cannot be
        // looked up then fails an expectation instead of throwing out of the test.
        std::error_code error;
        if (!file.linkTarget.empty()) {
            // Reads the link without following it, which works for a loop as well, where opening
            // the file would fail. It shows that the program did not replace the link with a file.
            EXPECT_EQ(fs::read_symlink(path, error).string(), file.linkTarget) << file.path;
        } else if (!file.bytes) {
            // symlink_status does not follow links, so a dangling link left at this path counts as
            // existing. A plain fs::exists would follow it and miss it.
            EXPECT_FALSE(fs::exists(fs::symlink_status(path, error))) << file.path << " should not exist";
        } else {
            // Compares all bytes. The setups write "old" with printf, so there is no line end:
            // exactly three bytes must still be there after the failed write.
            EXPECT_EQ(faults::contents(path), *file.bytes) << file.path;
        }
    }
    // Chmod back what the setup locked, so that the scan and the next run can go everywhere.
    faults::shell(work, "chmod -R u+rwx . 2>/dev/null; rm -f huge.wav huge.csw; true");
    // Comes after the chmod, because a scan by an ordinary user could not enter a folder of mode
    // 000. It covers the whole work folder, so each case checks for leftovers without listing
    // them.
    EXPECT_EQ(faults::temporaryFilesUnder(work), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultCaseTest, testing::ValuesIn(faultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

} // namespace
