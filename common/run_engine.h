// Threads for the experiments: one pool, one rule for how many threads a run
// deserves, one memory budget, and the block loop of runs whose units (tests,
// samples) each take a known number of draws. Each unit starts from a state
// reached by jump-ahead, so blocks of units run on any thread in any order
// and give the numbers of the plain sequential loop; the engine hands out
// blocks, stops a cancelled run at the furthest unit completed, and reports
// progress. A run whose units take an unknown number of draws (Dunmere's
// Bernoulli stream) schedules its own work on the same pool and rule.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

class RunControl;

// The span that data written by one worker keeps to itself, so that no other
// thread's reads or writes pull it away from its core: two cache lines,
// because the processor fetches lines in pairs (std::
// hardware_destructive_interference_size says 64 and is too small for that).
inline constexpr std::size_t kCacheLine = 128;

// A value alone on its lines.
template <class T>
struct alignas(kCacheLine) Padded {
  T value{};
};

// An allocator whose blocks start on a kCacheLine boundary and fill their last
// span alone, so nothing allocated beside them shares a line pair with them.
template <class T>
struct LineAllocator {
  using value_type = T;
  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U>&) {}
  static std::size_t Bytes(std::size_t n) {
    return (n * sizeof(T) + kCacheLine - 1) / kCacheLine * kCacheLine;
  }
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new (Bytes(n), std::align_val_t{kCacheLine}));
  }
  void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{kCacheLine}); }
  template <class U>
  bool operator==(const LineAllocator<U>&) const {
    return true;
  }
};

template <class T>
using LineVector = std::vector<T, LineAllocator<T>>;

// One zeroed array of `perWorker` values for each worker, each on line pairs of its own.
template <class T>
class WorkerArrays {
 public:
  WorkerArrays(int workers, std::size_t perWorker)
      : stride_(LineAllocator<T>::Bytes(perWorker) / sizeof(T)),
        data_(static_cast<std::size_t>(workers) * stride_, T{}) {
    static_assert(kCacheLine % sizeof(T) == 0);
  }
  T* operator[](int worker) { return data_.data() + static_cast<std::size_t>(worker) * stride_; }
  const T* operator[](int worker) const { return data_.data() + static_cast<std::size_t>(worker) * stride_; }

 private:
  std::size_t stride_;
  LineVector<T> data_;
};

// Threads kept for the whole process, so that a run does not pay for starting
// them. Rules:
// - body(0) runs on the calling thread, body(1) .. on pool threads;
// - a pool busy with another run (a nested or concurrent call) lends no
//   threads: the caller runs alone, so nothing ever waits for the pool;
// - a thread that cannot be started means fewer workers, never an error;
// - an exception thrown by any worker is thrown again to the caller, after
//   every worker has returned.
// A body must therefore finish the whole run whatever number of workers take
// part, which the block loop below and the Bernoulli stream both do.
class WorkerPool {
 public:
  // Starts a thread running `serve`; throws std::system_error when it cannot.
  using Starter = std::function<std::thread(std::function<void()> serve)>;

  explicit WorkerPool(Starter starter = {});
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  static WorkerPool& Shared();

  // Runs body on up to `workers` workers; returns how many took part (at least 1).
  int Run(int workers, const std::function<void(int)>& body);

  // Pool threads started so far.
  int Threads() const;

 private:
  struct State;
  int Hire(int helpers);
  void Serve(int index);

  Starter starter_;
  std::atomic<bool> busy_{false};  // a run has the pool
  std::unique_ptr<State> state_;
};

// Working memory that the threads of a run may take together.
inline constexpr std::size_t kRunMemoryBudget = std::size_t{512} << 20;
// Below this much work (rough nanoseconds on one thread) a thread does not
// earn its wake-up.
inline constexpr double kMinimumWorkPerThread = 200000.0;
// The minimum in force; tests set 0 to split every run. Results never depend on it.
double MinimumWorkPerThread();
void SetMinimumWorkPerThread(double work);
// Work of one block: small enough that threads finish close together, large
// enough that handing it out costs nothing.
inline constexpr double kBlockWork = 1000000.0;
// Blocks per thread at least, so that a thread that starts late or runs slower
// does not hold up the end of the run.
inline constexpr std::uint64_t kBlocksPerThread = 16;

// What the engine needs to know of a run to split it.
struct RunShape {
  std::uint64_t units = 0;
  double workPerUnit = 1.0;        // rough nanoseconds of one unit on one thread
  std::size_t bytesPerThread = 0;  // working memory of each thread
  std::size_t sharedBytes = 0;     // memory all threads share, counted in the budget
  // Units per block; 0 lets the engine choose. A fixed block size splits the
  // run whatever its work.
  std::uint64_t blockSize = 0;
};

struct RunPlan {
  int threads = 1;
  std::uint64_t blockSize = 1;
  std::uint64_t blocks = 0;
};

// The one rule for how many threads a run deserves: no more than WorkerLimit(),
// than its work keeps busy, or than fit in the memory budget; at least one.
int ThreadsFor(double work, std::size_t bytesPerThread, std::size_t sharedBytes);
// The same rule on another memory budget.
int ThreadsWithin(double work, std::size_t bytesPerThread, std::size_t sharedBytes, std::size_t budget);

RunPlan PlanRun(const RunShape& shape);

// How a run of blocks ended.
struct RunEnd {
  bool complete = true;
  // The unit after the furthest completed one (all units when complete).
  // Units before it may be missing after a stop, but the random sequence of
  // a stopped run goes on from there.
  std::uint64_t reached = 0;
};

// Asked before each unit: true when the run must stop.
class StopCheck {
 public:
  StopCheck(const std::atomic<bool>& stopped, const RunControl* control)
      : stopped_(stopped), control_(control) {}
  bool operator()() const;

 private:
  const std::atomic<bool>& stopped_;
  const RunControl* control_;
};

// A block's work: runs units first .. last - 1 in order, asking stop() before
// each, and returns the unit after the last one it completed.
using BlockBody =
    std::function<std::uint64_t(int worker, std::uint64_t first, std::uint64_t last, const StopCheck& stop)>;

// Runs the plan's blocks on its threads. Progress goes to `control` (one unit
// per unit, added per block); a cancel or an exception stops every worker.
RunEnd RunBlocks(const RunPlan& plan, std::uint64_t units, RunControl* control, const BlockBody& body,
                 WorkerPool& pool = WorkerPool::Shared());
