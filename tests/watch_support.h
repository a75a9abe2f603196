// What the tests of watched runs share: a thread count that splits every
// run, and a run on a thread of its own whose snapshots are taken while it goes.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "common/run_control.h"
#include "common/run_engine.h"
#include "common/run_watch.h"
#include "common/threads.h"

// `threads` threads, and runs split however little work they hold, while it lives.
class ThreadSettings {
 public:
  explicit ThreadSettings(int threads) : work_(MinimumWorkPerThread()) {
    SetThreadCount(threads);
    SetMinimumWorkPerThread(0.0);
  }
  ~ThreadSettings() {
    SetThreadCount(0);
    SetMinimumWorkPerThread(work_);
  }
  ThreadSettings(const ThreadSettings&) = delete;
  ThreadSettings& operator=(const ThreadSettings&) = delete;

 private:
  double work_;
};

// Runs `run` on a thread of its own under a watched control and takes
// snapshots while it goes, the last one after it ended.
template <class Result>
std::vector<RunWatch::Snapshot> Watched(const std::function<Result(RunControl&)>& run, Result& out) {
  RunControl control;
  RunWatch watch;
  control.SetWatch(&watch);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    out = run(control);
    done = true;
  });
  std::vector<RunWatch::Snapshot> seen;
  RunWatch::Snapshot s;
  while (!done) {
    if (watch.Take(s)) seen.push_back(s);
    std::this_thread::yield();
  }
  worker.join();
  if (watch.Take(s)) seen.push_back(s);
  return seen;
}
