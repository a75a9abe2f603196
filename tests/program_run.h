// Runs a built program as a user's shell would, without a shell: the
// arguments go to execv as they are, standard output and error are captured
// in files, and a run that outlives its time limit is killed, so a hang fails
// the test instead of stopping the suite.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/file_support.h"

struct ProgramResult {
  int code = -1;  // -1: ended by a signal or by the time limit
  std::string out, err;
};

// Where the program's standard output goes.
enum class Output { Captured, DevFull, Closed };

using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Sets each variable, or unsets it where its value is empty.
inline void SetEnvironment(const EnvironmentChanges& env) {
  for (const auto& [name, value] : env) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

// execv's argument vector over `all`, which must outlive it.
inline std::vector<char*> ArgumentVector(std::vector<std::string>& all) {
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

struct ProgramOptions {
  Output output = Output::Captured;
  EnvironmentChanges env;                   // set, or unset when empty
  std::optional<rlim_t> fileSizeLimit;      // ulimit -f, in bytes
  std::optional<rlim_t> addressSpaceLimit;  // ulimit -v, in bytes
  std::optional<rlim_t> descriptorLimit;    // ulimit -n, with descriptor 3 held open as a shell might
  std::string directory;                    // working folder, "" for ours
  int seconds = 120;
};

inline ProgramResult RunBuiltProgram(const std::string& program, const std::vector<std::string>& args,
                                     const ProgramOptions& options = {}) {
  namespace fs = std::filesystem;
  ProgramResult r;
  char folder[] = "/tmp/program_run_XXXXXX";
  if (mkdtemp(folder) == nullptr) return r;
  const fs::path out = fs::path(folder) / "out", err = fs::path(folder) / "err";

  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  const std::vector<char*> argv = ArgumentVector(all);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int o = -1;
    if (options.output == Output::Captured) o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.output == Output::DevFull) o = open("/dev/full", O_WRONLY);
    if (in < 0 || e < 0 || (options.output != Output::Closed && o < 0)) _exit(127);
    dup2(in, 0);
    dup2(e, 2);
    if (o >= 0) dup2(o, 1);
    if (options.output == Output::Closed) close(1);
    SetEnvironment(options.env);
    if (options.fileSizeLimit) {
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit) {
      const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.descriptorLimit) {
      if (dup2(in, 3) != 3) _exit(127);
      for (int fd = 4; fd < 1024; ++fd) close(fd);
      const rlimit limit{*options.descriptorLimit, *options.descriptorLimit};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (pid > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
    int status = 0;
    bool killed = false;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        killed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.code = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadWholeFile(out);
    r.err = ReadWholeFile(err);
    if (killed) r.err += "killed after the time limit\n";
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return r;
}

// The arguments as one line, for failure messages.
inline std::string JoinedArgs(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += " " + a;
  return s;
}
