// Progress and cancellation of a long experiment run on a worker thread.
// Models look at it once per test or sample, never per draw.
#pragma once

#include <atomic>
#include <cstdint>

class RunWatch;

class RunControl {
 public:
  void RequestCancel() { cancel_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }

  // Units of work in the whole run (tests, samples, points).
  void SetTotal(std::uint64_t total) { total_.store(total, std::memory_order_relaxed); }
  void AddDone(std::uint64_t n) { done_.fetch_add(n, std::memory_order_relaxed); }
  double Fraction() const {
    const std::uint64_t total = total_.load(std::memory_order_relaxed);
    const std::uint64_t done = done_.load(std::memory_order_relaxed);
    return total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total);
  }
  std::uint64_t Total() const { return total_.load(std::memory_order_relaxed); }
  std::uint64_t Done() const { return done_.load(std::memory_order_relaxed); }

  // What the run is and what its units are, for a progress display
  // ("P-levels", "tests"); texts of static storage, so that another thread
  // may read them at any time.
  void Name(const char* experiment, const char* unit) {
    unit_.store(unit, std::memory_order_relaxed);
    experiment_.store(experiment, std::memory_order_release);
  }
  const char* Experiment() const { return experiment_.load(std::memory_order_acquire); }
  const char* Unit() const { return unit_.load(std::memory_order_relaxed); }

  // Where the run leaves the sums of its first blocks for a window that
  // shows it as it goes; none by default. Set before the run starts, on its thread.
  void SetWatch(RunWatch* watch) { watch_ = watch; }
  RunWatch* Watch() const { return watch_; }

 private:
  // Every worker reads the flag before each unit; the count is written as
  // blocks complete, so it keeps a line pair (128 bytes) of its own.
  alignas(128) std::atomic<bool> cancel_{false};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<const char*> experiment_{nullptr};
  std::atomic<const char*> unit_{""};
  RunWatch* watch_ = nullptr;
  alignas(128) std::atomic<std::uint64_t> done_{0};
};

// True when a run under `control` (possibly none) has been asked to stop.
inline bool StopRequested(const RunControl* control) { return control != nullptr && control->Cancelled(); }
// The watch of a run under `control` (possibly none); null when no one watches.
inline RunWatch* WatchOf(const RunControl* control) {
  return control != nullptr ? control->Watch() : nullptr;
}
