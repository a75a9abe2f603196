/*
 * Shares numbered tasks among parked threads: Run publishes the task under mutex_, raises
 * generation_ to wake them, works itself, then waits for pending_ to reach 0. A caller that finds
 * runMutex_ taken runs its tasks alone.
 */
#include "power/model/worker_pool.h"

#include <algorithm>
#include <system_error>

WorkerPool& WorkerPool::Instance() {
  static WorkerPool pool;
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Serve(int index) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    // pending_ counts only the threads below active_, so the others go back to sleep without
    // touching it.
    if (index >= active_) continue;
    const std::function<void(int)>* task = task_;
    lock.unlock();
    (*task)(index + 1);
    lock.lock();
    if (--pending_ == 0) done_.notify_one();
  }
}

void WorkerPool::Run(int n, const std::function<void(int)>& task) {
  std::unique_lock<std::mutex> run(runMutex_, std::try_to_lock);
  int helpers = 0;
  if (run.owns_lock() && n > 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (static_cast<int>(threads_.size()) < n - 1) {
      try {
        threads_.emplace_back(&WorkerPool::Serve, this, static_cast<int>(threads_.size()));
      } catch (const std::system_error&) {
        break;
      }
    }
    helpers = std::min(n - 1, static_cast<int>(threads_.size()));
    task_ = &task;
    active_ = helpers;
    pending_ = helpers;
    ++generation_;
  }
  if (helpers > 0) wake_.notify_all();
  task(0);
  // With n = 4 and one helper, that thread has task 1 and the caller 0, 2 and 3.
  for (int i = helpers + 1; i < n; ++i) task(i);
  if (helpers > 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    // task belongs to the caller, so no thread may still be using it on return.
    done_.wait(lock, [&] { return pending_ == 0; });
    task_ = nullptr;
  }
}
