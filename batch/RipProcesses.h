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
// reads its standard input from /dev/null, writes its standard output and error into the job's log
// and its report into the job's report file; a job with a problem of its own is not run. `onFinished` is
// called with the job's index after each rip has ended. The outcomes come in the order of the jobs.
std::vector<RipOutcome> runRips(const std::vector<RipJob>& jobs, const RipCommand& command, unsigned parallel,
                                const std::function<void(size_t)>& onFinished);

// Runs casRIP once with `args`, its output discarded. False when it could not be started.
bool runQuietly(const std::string& program, const std::vector<std::string>& args, int& exitCode);

// Runs the program with `args`, its standard output and error into `log`, standard input from
// /dev/null. False when it could not be started.
bool runLogged(const std::string& program, const std::vector<std::string>& args, const std::string& log,
               int& exitCode);

// The casRIP next to the running program.
std::string casripBesideThisProgram();
