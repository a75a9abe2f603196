/*
 * Runs a job on the calling thread or, when progress is shown, on a worker thread while the
 * calling thread polls the job's fraction and prints it, then joins the worker and passes on its
 * failure.
 */
#include "shell/cli/cli_host.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "common/run_control.h"
#include "common/signal_cleanup.h"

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
        // An exception that left the thread function would end the process.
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
  bool shown = false;
  while (!done.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A job done within half a second shows no figure; the second look at done avoids printing one
    // for a job just ended.
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500) && !done.load()) {
      SetOpenLine(true);  // before the figure: an interrupt ends the line before the process goes
      std::fprintf(stderr, "\r  %5.1f%%", 100.0 * control.Fraction());
      std::fflush(stderr);
      shown = true;
    }
  }
  worker.join();
  if (shown) std::fprintf(stderr, "\r        \r");
  SetOpenLine(false);
  if (failure) std::rethrow_exception(failure);
  return true;
}
