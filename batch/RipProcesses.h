#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "batch/RipJobs.h"
#include "batch/RipReport.h"

// The casRIP program and the switches before -wav, -tsx and -report of every rip.
struct RipCommand {
    std::string program;
    std::vector<std::string> switches;
};

// Runs one casRIP process per job, at most `parallel` at once, the largest recordings first. Each
// reads its standard input from /dev/null and writes its report into the job's report file; its
// standard output and error go through a pipe into the job's log, which the safe file output puts in
// place when the rip has ended (a log that cannot be written fails the rip, with the reason). A report
// that the rip did not write anew is removed then. A job with a problem of its own is not run.
// `onFinished` is called with the job's index after each rip has ended. The outcomes come in the
// order of the jobs.
std::vector<RipOutcome> runRips(const std::vector<RipJob>& jobs, const RipCommand& command, unsigned parallel,
                                const std::function<void(size_t)>& onFinished);

// Stops the rips running: SIGTERM to each, SIGKILL to those still there after two seconds, and waits
// for them. Async-signal-safe: casrip-batch calls it from its signal handler.
void stopRunningRips(int signal);

// Runs casRIP once with `args`, its output discarded. False when it could not be started.
bool runQuietly(const std::string& program, const std::vector<std::string>& args, int& exitCode);

// Runs the program with `args`, its standard output and error into `log` (through the safe file
// output), standard input from /dev/null. False, with `problem` saying why, when it could not be
// started or its log could not be written.
bool runLogged(const std::string& program, const std::vector<std::string>& args, const std::string& log,
               int& exitCode, std::string& problem);

// The casRIP next to the running program.
std::string casripBesideThisProgram();
