#include "shell/cli/cli_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "common/run_control.h"
#include "common/signal_cleanup.h"
#include "shell/cli/progress_line.h"

namespace {

// Standard error's width; 80 where it does not say.
int TerminalColumns() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

bool CliHost::RunJob(const std::function<void(RunControl&)>& job) {
  RunControl control;
  if (!showProgress) {
    job(control);
    return true;
  }
  std::exception_ptr failure;
  std::atomic<bool> done{false};
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        job(control);
      } catch (...) {
        failure = std::current_exception();
      }
      done.store(true);
    });
  } catch (const std::system_error&) {
    // Without a thread to spare the run goes on here, without progress.
    job(control);
    return true;
  }
  const auto start = std::chrono::steady_clock::now();
  std::string shown;  // the line on the terminal
  while (!done.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed < std::chrono::milliseconds(500) || done.load()) continue;
    std::string line = ProgressLine(control, elapsed.count(), TerminalColumns() - 1);
    if (line == shown) continue;
    SetOpenLine(true);  // before the line: an interrupt ends it before the process goes
    // A shorter line covers the rest of the longer one before it.
    const std::size_t length = line.size();
    if (length < shown.size()) line.append(shown.size() - length, ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    shown = line.substr(0, length);
  }
  worker.join();
  if (!shown.empty()) std::fprintf(stderr, "\r%s\r", std::string(shown.size(), ' ').c_str());
  SetOpenLine(false);
  if (failure) std::rethrow_exception(failure);
  return true;
}
