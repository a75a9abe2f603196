/*
 * Runs one callable on several workers at once, on threads started when first needed and kept
 * until the pool is destroyed. Run publishes the body under mutex_ by raising a generation number,
 * works as worker 0 itself, then waits for pending_ to reach zero. A body must not start another
 * parallel run, which would wait for the turn its own caller holds.
 */
#include "geometric/model/worker_pool.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class WorkerPool {
 public:
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void Run(int workers, const std::function<void(int)>& body) {
    std::lock_guard<std::mutex> turn(runMutex_);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (static_cast<int>(threads_.size()) < workers - 1) {
        const int index = static_cast<int>(threads_.size()) + 1;
        // The new thread cannot pass mutex_ until this run is published; its `seen` of 0 then
        // differs from the generation, so it joins this run.
        threads_.emplace_back([this, index] { Loop(index); });
      }
      body_ = &body;
      workers_ = workers;
      pending_ = workers - 1;
      error_ = nullptr;
      ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr own;
    try {
      body(0);
    } catch (...) {
      own = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits even when body(0) threw, because the other workers still use the caller's body.
    done_.wait(lock, [this] { return pending_ == 0; });
    body_ = nullptr;
    if (own) std::rethrow_exception(own);
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void Loop(int index) {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      // Threads left from a wider run sit this one out and are not in pending_: with 3 workers,
      // only threads 1 and 2 count.
      if (index >= workers_) continue;
      const std::function<void(int)>* body = body_;
      lock.unlock();
      std::exception_ptr error;
      try {
        (*body)(index);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error && !error_) error_ = error;
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex runMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* body_ = nullptr;
  int workers_ = 0;
  int pending_ = 0;
  unsigned long generation_ = 0;
  bool quit_ = false;
  std::exception_ptr error_;
};

WorkerPool& Pool() {
  static WorkerPool pool;
  return pool;
}

}  // namespace

void RunWorkers(int workers, const std::function<void(int)>& body) {
  if (workers <= 1) {
    body(0);
    return;
  }
  Pool().Run(workers, body);
}
