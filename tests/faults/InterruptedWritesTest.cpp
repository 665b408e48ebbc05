// Programs stopped while they write over existing files: SIGINT, SIGTERM or SIGKILL at a random
// moment of the run leaves each file either as it was or complete as an uninterrupted run writes it,
// never anything else; after SIGINT and SIGTERM no temporary file stays, and casrip-batch leaves no
// rip running. And two batches at once over one output folder: each log whole, from one of them.
//
// The moments are drawn from a seeded generator (CASRIP_KILL_SEED, default 1); CASRIP_KILL_TRIALS
// (default 4 per signal) sets how many runs each program gets, for a longer run by hand.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/FaultRun.h"

namespace {

namespace fs = std::filesystem;

unsigned fromEnvironment(const char* variable, unsigned fallback) {
    const char* text = std::getenv(variable);
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

// One program writing over files: how to run it, and the files it writes (from the work folder).
struct Writer {
    std::string name;
    std::string setup; // makes the inputs, run once
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
    std::string input = {}; // when not empty: a file of the work folder fed through a pipe to standard input
};

std::vector<Writer> writers() {
    const std::string recording = "\"$CASRIP_BUILD/msxgen\" -bits 16 -basic HELLO -in blob.bin -binary BLOB "
                                  "rec.wav > /dev/null";
    const std::string blob = "head -c 3000 /dev/zero | tr '\\0' 'B' > blob.bin && ";
    return {
        {"casRIP",
         blob + recording,
         "casRIP",
         {"-di", "-outn", "-oute", "-wav", "rec.wav", "-tsx", "out.tsx", "-cas", "out.cas"},
         {"wav_normalized.wav", "wav_envelopped.wav", "out.tsx", "out.cas"}},
        {"casRIP_report",
         blob + recording,
         "casRIP",
         {"-di", "-wav", "rec.wav", "-tsx", "out.tsx", "-report", "out.json"},
         {"out.tsx", "out.json"}},
        {"casRIP_labels_page_csw",
         blob + recording,
         "casRIP",
         {"-di", "-wav", "rec.wav", "-tsx", "out.tsx", "-labels", "out.txt", "-html", "out.html", "-csw",
          "out.csw"},
         {"out.tsx", "out.txt", "out.html", "out.csw"}},
        {"tsx2wav",
         blob + recording + " && \"$CASRIP_BUILD/casRIP\" -di -wav rec.wav -tsx tape.tsx > /dev/null",
         "tsx2wav",
         {"-16", "-r", "96000", "tape.tsx", "out.wav"},
         {"out.wav"}},
        {"casRIP_robust_from_a_pipe",
         blob + recording,
         "casRIP",
         {"-di", "-robust", "-wav", "/dev/stdin", "-tsx", "out.tsx"},
         {"out.tsx"},
         "rec.wav"},
        {"casrip-batch",
         blob + "mkdir box && " + recording +
             " && cp rec.wav box/a.wav && cp rec.wav box/b.wav && "
             "\"$CASRIP_BUILD/msxgen\" -basic HELLO box/c.wav > /dev/null",
         "casrip-batch",
         {"-j", "2", "-json", "out.json", "-html", "pages", "-o", "out", "box"},
         {"out.json", "out/a.log", "out/a.tsx", "out/a.report.json", "out/b.log", "out/b.tsx",
          "out/b.report.json", "out/c.log", "out/c.tsx", "out/c.report.json", "out/a.html", "out/b.html",
          "out/c.html", "pages/index.html"}},
    };
}

// Starts the program in its own process group, with the signals at their default action (as from a
// shell) and standard output discarded; its temporary folder is `work`/tmp.
// With `input`, standard input is a pipe that a process of the test (outside the program's group)
// fills with that file, as a recorder would; `feeder` gets that process.
pid_t start(const std::string& programName, const std::vector<std::string>& args, const fs::path& work,
            const std::string& input = {}, pid_t* feeder = nullptr) {
    const std::string programPath = faults::program(programName);
    int pipeEnds[2] = {-1, -1};
    if (!input.empty()) {
        if (pipe(pipeEnds) != 0)
            return -1;
        *feeder = fork();
        if (*feeder == 0) {
            close(pipeEnds[0]);
            const std::string bytes = faults::contents(work / input);
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(pipeEnds[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    _exit(0);
                done += static_cast<size_t>(n);
            }
            _exit(0);
        }
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            signal(signalNumber, SIG_DFL);
        std::FILE* devNull = std::fopen("/dev/null", "r+");
        if (!devNull || chdir(work.c_str()) != 0)
            _exit(126);
        dup2(input.empty() ? fileno(devNull) : pipeEnds[0], 0);
        dup2(fileno(devNull), 1);
        dup2(fileno(devNull), 2);
        if (!input.empty()) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        setenv("TMPDIR", (work / "tmp").c_str(), 1);
        // A sanitized program checks for leaks as it exits in a process of its own, which a kill at
        // that moment leaves behind for an instant; the leaks are other tests' business.
        const char* asanOptions = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asanOptions ? asanOptions : "") + ":detect_leaks=0").c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(programPath.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(programPath.c_str(), argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    if (!input.empty()) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The old contents of the outputs: a text of their own for each.
void writeOldFiles(const fs::path& work, const Writer& writer) {
    for (const std::string& output : writer.outputs) {
        fs::create_directories((work / output).parent_path());
        std::ofstream(work / output, std::ios::binary) << "old " << output << "\n";
    }
}

void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

class InterruptedWrites : public testing::TestWithParam<Writer> {};

TEST_P(InterruptedWrites, EveryFileOldOrCompleteAfterAKill) {
    const Writer& writer = GetParam();
    const fs::path work = faults::freshWorkDir("kill_" + writer.name);
    ASSERT_TRUE(faults::shell(work, writer.setup));
    fs::create_directories(work / "tmp");

    // The complete files, and how long a whole run takes.
    writeOldFiles(work, writer);
    const auto begin = std::chrono::steady_clock::now();
    pid_t feeder = -1;
    const int status = waitFor(start(writer.program, writer.args, work, writer.input, &feeder));
    if (feeder > 0)
        waitFor(feeder);
    const auto runTime = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    std::map<std::string, std::string> complete;
    for (const std::string& output : writer.outputs) {
        complete[output] = faults::contents(work / output);
        ASSERT_NE(complete[output].rfind("old ", 0), 0u) << output << " was not written by a whole run";
    }

    std::mt19937 random(fromEnvironment("CASRIP_KILL_SEED", 1));
    const unsigned trials = fromEnvironment("CASRIP_KILL_TRIALS", 4);
    const auto latest = std::chrono::duration_cast<std::chrono::microseconds>(runTime * 6 / 5).count();
    std::uniform_int_distribution<long long> moment(0, latest);
    unsigned interrupted = 0;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGKILL}) {
        for (unsigned trial = 0; trial < trials; ++trial) {
            const long long delay = moment(random);
            SCOPED_TRACE(std::string(strsignal(signalNumber)) + " after " + std::to_string(delay) + " us");
            writeOldFiles(work, writer);
            const pid_t pid = start(writer.program, writer.args, work, writer.input, &feeder);
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            kill(pid, signalNumber);
            const int ended = waitFor(pid);
            if (feeder > 0) {
                kill(feeder, SIGKILL);
                waitFor(feeder);
            }
            interrupted += WIFSIGNALED(ended) ? 1 : 0;
            for (const std::string& output : writer.outputs) {
                const std::string now = faults::contents(work / output);
                EXPECT_TRUE(now == "old " + output + "\n" || now == complete[output])
                    << output << " is neither the old file nor the complete new one (" << now.size()
                    << " bytes)";
            }
            if (signalNumber == SIGKILL) {
                // Nothing can clean up after SIGKILL; what it leaves must not trouble the next run.
                kill(-pid, SIGKILL);
                for (const std::string& left : faults::temporaryFilesUnder(work))
                    fs::remove(left);
                continue;
            }
            EXPECT_EQ(faults::temporaryFilesUnder(work), std::vector<std::string>{});
            EXPECT_TRUE(fs::is_empty(work / "tmp")) << "a scratch file stayed in " << (work / "tmp");
            // No rip of a batch outlives it.
            EXPECT_NE(kill(-pid, 0), 0) << "a process of the run is still there";
            kill(-pid, SIGKILL);
        }
    }
    RecordProperty("interrupted", static_cast<int>(interrupted));
}

INSTANTIATE_TEST_SUITE_P(Programs, InterruptedWrites, testing::ValuesIn(writers()),
                         [](const testing::TestParamInfo<Writer>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(ConcurrentBatches, EachLogIsWholeAndFromOneBatch) {
    const fs::path work = faults::freshWorkDir("two_batches");
    ASSERT_TRUE(faults::shell(work, "mkdir box && for name in a b c d; do \"$CASRIP_BUILD/msxgen\" -basic "
                                    "HELLO box/$name.wav > /dev/null || exit 1; done"));
    // The two batches differ in their switches, so that their logs differ: -v prints every byte.
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    const std::vector<std::vector<std::string>> switches = {{}, {"-v"}};
    std::vector<std::map<std::string, std::string>> logsOf(2);
    for (size_t batch = 0; batch < 2; ++batch) {
        std::vector<std::string> args = switches[batch];
        args.insert(args.end(), {"-o", "alone" + std::to_string(batch), "box"});
        const auto result = faults::runProgram(faults::program("casrip-batch"), args, work, work);
        ASSERT_TRUE(result && result->exitCode == 0) << (result ? result->out : "");
        for (const std::string& name : names)
            logsOf[batch][name] =
                faults::contents(work / ("alone" + std::to_string(batch)) / (name + ".log"));
    }
    ASSERT_NE(logsOf[0]["a"], logsOf[1]["a"]) << "the two batches write the same logs";
    fs::create_directories(work / "tmp");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<pid_t> batches;
        for (size_t batch = 0; batch < 2; ++batch) {
            std::vector<std::string> args = switches[batch];
            args.insert(args.end(),
                        {"-j", "2", "-json", "both" + std::to_string(batch) + ".json", "-o", "both", "box"});
            batches.push_back(start("casrip-batch", args, work));
        }
        for (const pid_t batch : batches) {
            const int status = waitFor(batch);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        for (const std::string& name : names) {
            const std::string log = faults::contents(work / "both" / (name + ".log"));
            EXPECT_TRUE(log == logsOf[0][name] || log == logsOf[1][name])
                << name << ".log is the log of neither batch alone (" << log.size() << " bytes)";
        }
        EXPECT_EQ(faults::temporaryFilesUnder(work), std::vector<std::string>{});
    }
}

} // namespace
