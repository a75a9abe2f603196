// One experiment run on a worker thread: started at construction, joined at
// the latest by the destructor. An exception of the job is kept and can be
// rethrown on the thread that waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "common/run_control.h"

class JobRun {
 public:
  explicit JobRun(const std::function<void(RunControl&)>& job);
  ~JobRun();
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  RunControl& control() { return control_; }
  // True when the job ended within `timeout`.
  bool WaitFor(std::chrono::milliseconds timeout);
  bool Done();
  // Waits for the worker to end.
  void Join();
  // After Join: rethrows what the job threw, if anything.
  void Rethrow() const;

 private:
  RunControl control_;
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
  std::exception_ptr error_;
  std::thread worker_;  // last: starts once everything above exists
};
