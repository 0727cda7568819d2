/*
 * Runs a batch of tshark processes side by side and collects exit status, output and filtered
 * stderr for each job. run_jobs builds one environment for the batch, gives each job its own pair
 * of files in the temporary home, spawns the jobs, polls them under a shared deadline and reads
 * the files back once all have ended. The Job objects carry the state: spawn stores the pid the
 * polling needs and the command text for error messages. A non-zero exit status is merely
 * recorded; turning it into an exception is left to check, which takes a single Output.
 */
#include "tshark_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "text.h"

extern char** environ;

#ifndef ITS_TSHARK
#define ITS_TSHARK "tshark"
#endif
#ifndef ITS_SANITIZER_PRELOAD
#define ITS_SANITIZER_PRELOAD ""
#endif
#ifndef ITS_SANITIZER_OPTIONS
#define ITS_SANITIZER_OPTIONS ""
#endif

namespace its::test::detail {

namespace {

std::string quote(const std::string& s) {
  if (!s.empty() && s.find_first_of(" \t\"'\\$`*?()[]{}<>|&;") == std::string::npos) return s;
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
      // quote added and the string reopened: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool harmless_stderr_line(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
  return line.find("Running as user \"root\"") != std::string::npos;
}

std::string clean_stderr(const std::string& err) {
  std::string out;
  for (auto& line : split(err, '\n')) {
    if (!harmless_stderr_line(line)) out += line + "\n";
  }
  return out;
}

// A sanitizer build of the plug-ins runs in the uninstrumented tshark with the runtime
// preloaded; ITS_SANITIZER_PRELOAD in the environment overrides the build's choice.
// The preload would reach the host's capture helpers too, and one of them hangs at exit
// under it: their folder is pointed at nothing.
std::vector<std::string> sanitizer_environment() {
  const char* preload = std::getenv("ITS_SANITIZER_PRELOAD");
  // An unset variable falls back to the build's value; one that is set but empty turns the preload
  // off.
  if (preload == nullptr) preload = ITS_SANITIZER_PRELOAD;
  if (*preload == '\0') return {};
  std::string options = ITS_SANITIZER_OPTIONS;
  if (options.empty()) options = "detect_leaks=0:halt_on_error=1:abort_on_error=1";
  return {std::string("LD_PRELOAD=") + preload, "ASAN_OPTIONS=" + options, "UBSAN_OPTIONS=" + options,
          "WIRESHARK_EXTCAP_DIR=/nonexistent/its-no-extcap"};
}

// Environment for tshark: ours, with HOME and the settings that decide what gets loaded replaced.
std::vector<std::string> child_environment(const std::string& home) {
  std::vector<std::string> env;
  const auto sanitizer = sanitizer_environment();
  for (char** e = environ; *e; ++e) {
    std::string_view kv = *e;
    // The keys include the '=', so HOME= does not also drop a variable such as HOMEPAGE.
    auto starts = [&](std::string_view k) { return kv.substr(0, k.size()) == k; };
    // Inherited entries are dropped before ours are appended, since a lookup may stop at the first
    // of two entries with the same name. WIRESHARK_PLUGIN_DIR is dropped without a replacement.
    if (starts("HOME=") || starts("XDG_CONFIG_HOME=") || starts("WIRESHARK_ABORT_ON_DISSECTOR_BUG=") ||
        starts("WIRESHARK_PLUGIN_DIR=") || starts("WIRESHARK_DEBUG_WMEM_OVERRIDE=")) {
      continue;
    }
    if (!sanitizer.empty() && (starts("LD_PRELOAD=") || starts("ASAN_OPTIONS=") || starts("UBSAN_OPTIONS=") ||
                               starts("WIRESHARK_EXTCAP_DIR="))) {
      continue;
    }
    env.emplace_back(kv);
  }
  env.push_back("HOME=" + home);
  env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  env.push_back("WIRESHARK_ABORT_ON_DISSECTOR_BUG=1");
  // The host's checking allocator scrubs what it frees, so that a column or item left
  // pointing at a packet's freed memory reads wrong instead of by chance right; under the
  // sanitizer every allocation goes through malloc, so that the sanitizer sees it.
  env.push_back(sanitizer.empty() ? "WIRESHARK_DEBUG_WMEM_OVERRIDE=strict" : "WIRESHARK_DEBUG_WMEM_OVERRIDE=simple");
  env.insert(env.end(), sanitizer.begin(), sanitizer.end());
  return env;
}

std::vector<std::string> command_prefix() {
  if (geteuid() == 0) {
    // tshark ignores the personal plug-in folder when run as root.
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", ITS_TSHARK};
  }
  return {ITS_TSHARK};
}

void spawn(Job& job, const TempHome& home, const std::vector<std::string>& env) {
  std::vector<std::string> argv_s = command_prefix();
  argv_s.insert(argv_s.end(), job.args.begin(), job.args.end());
  // argv and envp hold bare pointers into argv_s and env, so neither vector may change before
  // posix_spawnp returns.
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // Text for messages, not what is executed; it is built before the start so that a failed start
  // can name it.
  job.command = "HOME=" + home.path() + " WIRESHARK_ABORT_ON_DISSECTOR_BUG=1";
  for (auto& kv : sanitizer_environment()) job.command += " " + quote(kv);
  for (auto& a : argv_s) job.command += " " + quote(a);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order added, in the child before the exec: the output files are opened
  // with the test's own rights even when setpriv then drops them, and relative paths in job.args
  // resolve against the home.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, job.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, job.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, home.path().c_str());
  const int rc = posix_spawnp(&job.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number. As root this covers starting setpriv; a tshark that
  // setpriv cannot run shows up later as a non-zero exit status.
  if (rc != 0) throw std::runtime_error("cannot start " + job.command + ": " + std::strerror(rc));
}

int timeout_seconds() {
  // atoi gives 0 for text without a leading number, so such a value, like 0 or a negative one,
  // becomes 1 second.
  if (const char* t = std::getenv("ITS_TSHARK_TIMEOUT")) return std::max(1, std::atoi(t));
  return 240;
}

}  // namespace

std::vector<Output> run_jobs(std::vector<Job>& jobs, const TempHome& home) {
  const auto env = child_environment(home.path());
  for (size_t i = 0; i < jobs.size(); ++i) {
    // The names depend on the index alone, so another call with the same home overwrites these
    // files.
    jobs[i].out_path = home.file("out" + std::to_string(i) + ".txt");
    jobs[i].err_path = home.file("err" + std::to_string(i) + ".txt");
  }
  std::vector<Output> outputs(jobs.size());
  std::vector<bool> done(jobs.size(), false);
  size_t started = 0;
  try {
    for (auto& job : jobs) {
      spawn(job, home, env);
      ++started;
    }
  } catch (...) {
    // If the third of five jobs fails to start, started is 2 and jobs 0 and 1 are killed and
    // reaped. The loop must stop there: a job not yet started still has pid -1, which kill takes
    // as every process it may signal.
    for (size_t i = 0; i < started; ++i) {
      kill(jobs[i].pid, SIGKILL);
      waitpid(jobs[i].pid, nullptr, 0);
    }
    throw;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds());
  size_t remaining = jobs.size();
  bool timed_out = false;
  while (remaining > 0) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (done[i]) continue;
      int status = 0;
      // Before the timeout this polls, and 0 means still running. Afterwards the remaining
      // children have been sent SIGKILL, so a blocking wait reaps them.
      pid_t r = waitpid(jobs[i].pid, &status, timed_out ? 0 : WNOHANG);
      if (r == 0) continue;
      done[i] = true;
      --remaining;
      if (r < 0) {
        outputs[i].status = -1;
      } else if (WIFEXITED(status)) {
        outputs[i].status = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        // The shell's convention: SIGSEGV, signal 11, gives 139.
        outputs[i].status = 128 + WTERMSIG(status);
      }
    }
    if (remaining == 0) break;
    if (!timed_out && std::chrono::steady_clock::now() > deadline) {
      timed_out = true;
      for (size_t i = 0; i < jobs.size(); ++i) {
        if (!done[i]) kill(jobs[i].pid, SIGKILL);
      }
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    outputs[i].out = read_file(jobs[i].out_path);
    outputs[i].err = clean_stderr(read_file(jobs[i].err_path));
    outputs[i].command = jobs[i].command;
  }
  // Thrown only now, after the children have been waited for; the message lists the commands of
  // finished jobs too.
  if (timed_out) {
    std::string msg = "tshark did not finish within " + std::to_string(timeout_seconds()) + " s:\n";
    for (auto& j : jobs) msg += "  " + j.command + "\n";
    throw std::runtime_error(msg);
  }
  return outputs;
}

void check(const Output& o) {
  if (o.status == 0 && o.err.empty()) return;
  std::string why;
  if (o.status != 0) why = "exit status " + std::to_string(o.status) + (o.status > 128 ? " (killed by a signal)" : "");
  // The first word in this order wins, so stderr with both a dissector bug and a WARNING is
  // reported as the bug.
  for (const char* word : {"Dissector bug", "OOPS", "Duplicate", "ERROR", "CRITICAL", "WARNING"}) {
    if (o.err.find(word) != std::string::npos) {
      why += std::string(why.empty() ? "" : ", ") + "stderr reports \"" + word + "\"";
      break;
    }
  }
  if (why.empty()) why = "unexpected output on stderr";
  throw std::runtime_error("tshark failed (" + why + ")\ncommand: " + o.command + "\nstderr:\n" + o.err);
}

std::vector<std::string> with_args(std::vector<std::string> base, const Run& run) {
  base.insert(base.end(), run.args.begin(), run.args.end());
  return base;
}

}  // namespace its::test::detail
