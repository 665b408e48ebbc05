// Fuzz target: a WAV file through the whole ripping mode (load, header check, conditioning, every
// ripper, the tape written to a file), with standard input at its end so every question is answered
// by the end of input. The switches of the run come from FUZZ_RIP_SWITCHES (blank-separated), so one
// source gives a target per front end and reader.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Modes.h"
#include "app/Settings.h"
#include "tests/fuzz/FuzzSupport.h"
#include "wav/WAV_Class.h"

#ifndef FUZZ_RIP_SWITCHES
#define FUZZ_RIP_SWITCHES ""
#endif

namespace {

// The command line of one run: the target's switches, then the input and output files. A switch
// value "@" names a temporary file of this process after the switch ("-cas @": out-cas).
std::vector<std::string> commandLine(const std::string& wavPath, const std::string& tsxPath) {
    // One thread: a run is then deterministic, and the fuzzer's comparison hooks, which every thread
    // writes to, are not fought over (a decode of a 40 KB file took 14 s on five threads).
    std::vector<std::string> words = {"casRIP", "-threads", "1"};
    std::istringstream switches(FUZZ_RIP_SWITCHES);
    for (std::string word; switches >> word;)
        words.push_back(word == "@" ? fuzz::temporaryPath("out" + words.back()) : word);
    words.insert(words.end(), {"-wav", wavPath, "-tsx", tsxPath});
    return words;
}

// Everything a run may leave behind for the next one: the switches and the class-wide values of the
// rippers (the MSX ripper switches prediction off for the rest of a run).
void startRun(std::vector<std::string>& words) {
    settings = Settings{};
    WAV_Class::BlockRipper::setVerbose(false);
    WAV_Class::BlockRipper::setInteractive(true);
    WAV_Class::BlockRipper::setPredictive(true);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    readArguments(static_cast<int>(words.size()), argv.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string wavPath = fuzz::temporaryPath("in.wav");
    static const std::string tsxPath = fuzz::temporaryPath("out.tsx");
    fuzz::quietConsole();
    fuzz::writeFile(wavPath, data, size);
    std::vector<std::string> words = commandLine(wavPath, tsxPath);
    startRun(words);
    const int exitCode = ripRecording();
    if (exitCode != 0 && exitCode != 1)
        __builtin_trap();
    return 0;
}
