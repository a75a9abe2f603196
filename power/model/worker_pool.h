// Threads kept for the whole process, so that a run split among threads does
// not pay for starting them every time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  static WorkerPool& Instance();

  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs task(0) on the calling thread and task(1) .. task(n - 1) on pool
  // threads, and returns when all have returned. The tasks must not throw.
  // When the pool is busy with another caller, or threads cannot be started,
  // the remaining tasks run one after another on the calling thread.
  void Run(int n, const std::function<void(int)>& task);

 private:
  void Serve(int index);

  std::mutex runMutex_;  // one caller at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* task_ = nullptr;
  std::uint64_t generation_ = 0;
  int active_ = 0;   // pool threads with a task in this generation
  int pending_ = 0;  // of those, not yet returned
  bool stop_ = false;
};
