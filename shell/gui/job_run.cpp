/*
 * Runs a job on its own thread and reports its end through a flag and a condition variable that
 * share one mutex.
 */
#include "shell/gui/job_run.h"

JobRun::JobRun(const std::function<void(RunControl&)>& job)
    : worker_([this, &job] {
        // The job is captured by reference, so the caller's function must outlive the worker.
        std::exception_ptr error;
        try {
          job(control_);
        } catch (...) {
          error = std::current_exception();
        }
        {
          std::lock_guard lock(mutex_);
          error_ = error;
          done_ = true;
        }
        doneChanged_.notify_all();
      }) {}

JobRun::~JobRun() { Join(); }

bool JobRun::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return doneChanged_.wait_for(lock, timeout, [this] { return done_; });
}

bool JobRun::Done() {
  std::lock_guard lock(mutex_);
  return done_;
}

void JobRun::Join() {
  if (worker_.joinable()) worker_.join();
}

void JobRun::Rethrow() const {
  if (error_) std::rethrow_exception(error_);
}
