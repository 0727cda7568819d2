// tshark started with posix_spawn, as an unprivileged user when the tests run as root, in a
// private HOME, its output read back from files; a run that complains throws.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "private_home.h"
#include "run.h"
#include "tshark.h"

namespace its::test::detail {

struct Job {
  std::vector<std::string> args;  // tshark arguments
  std::string out_path, err_path;
  pid_t pid = -1;
  std::string command;
};

// Runs all jobs in parallel and waits for them; returns one Output per job.
std::vector<Output> run_jobs(std::vector<Job>& jobs, const TempHome& home);
// A tshark run that must have gone cleanly: exit status 0 and nothing on stderr.
void check(const Output& o);
// `base` followed by the run's extra arguments.
std::vector<std::string> with_args(std::vector<std::string> base, const Run& run);

}  // namespace its::test::detail
