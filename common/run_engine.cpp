/*
 * Splits a run into blocks and works them off on a pool of parked threads. PlanRun turns units,
 * work and memory into a thread count and a block size; RunBlocks lets each worker draw block
 * numbers from one atomic counter until they run out or a stop shows. WorkerPool::Run publishes a
 * body under the mutex by raising a generation number, which wakes the threads in Serve, and
 * returns only after those taking part have counted themselves out.
 */
#include "common/run_engine.h"

#include <algorithm>
#include <condition_variable>
#include <exception>

#include "common/run_control.h"
#include "common/threads.h"

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::vector<std::thread> threads;
  const std::function<void(int)>* body = nullptr;
  // Raised by one for each run the pool takes on; a thread compares it with the last value it saw,
  // so a spurious wake-up starts nothing.
  std::uint64_t generation = 0;
  int active = 0;   // pool threads taking part in this generation
  int pending = 0;  // of those, not yet returned
  bool stop = false;
  std::exception_ptr error;  // the first a pool thread threw
};

WorkerPool::WorkerPool(Starter starter) : starter_(std::move(starter)), state_(std::make_unique<State>()) {
  if (!starter_) starter_ = [](std::function<void()> serve) { return std::thread(std::move(serve)); };
}

WorkerPool::~WorkerPool() {
  {
    // Set under the mutex, so that a thread between testing its wait condition and falling asleep
    // cannot miss the wake-up and leave join waiting for ever.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  for (std::thread& t : state_->threads) t.join();
}

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool;
  return pool;
}

int WorkerPool::Threads() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return static_cast<int>(state_->threads.size());
}

// Called with the state locked. Threads the system refuses are simply not there.
int WorkerPool::Hire(int helpers) {
  std::vector<std::thread>& threads = state_->threads;
  while (static_cast<int>(threads.size()) < helpers) {
    const int index = static_cast<int>(threads.size());
    try {
      // The new thread blocks in Serve until Run unlocks the state; by then the generation is past
      // the 0 it starts from, so it joins this very run.
      threads.push_back(starter_([this, index] { Serve(index); }));
    } catch (const std::exception&) {
      break;
    }
  }
  return std::min(helpers, static_cast<int>(threads.size()));
}

void WorkerPool::Serve(int index) {
  State& s = *state_;
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.stop || s.generation != seen; });
    if (s.stop) return;
    seen = s.generation;
    // Threads hired for a wider run sit this one out; they are not in pending, so they must not
    // count it down.
    if (index >= s.active) continue;
    const std::function<void(int)>* body = s.body;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*body)(index + 1);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !s.error) s.error = error;
    if (--s.pending == 0) s.done.notify_one();
  }
}

int WorkerPool::Run(int workers, const std::function<void(int)>& body) {
  bool idle = false;
  if (workers <= 1 || !busy_.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
    body(0);
    return 1;
  }
  struct Release {
    std::atomic<bool>& busy;
    ~Release() { busy.store(false, std::memory_order_release); }
  } release{busy_};
  State& s = *state_;
  int helpers = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    helpers = Hire(workers - 1);
    s.body = &body;
    s.active = helpers;
    s.pending = helpers;
    s.error = nullptr;
    ++s.generation;
  }
  if (helpers > 0) s.wake.notify_all();
  std::exception_ptr own;
  // An exception here is held back until the helpers are done, because they still use body and
  // whatever it refers to on the caller's stack.
  try {
    body(0);
  } catch (...) {
    own = std::current_exception();
  }
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.done.wait(lock, [&] { return s.pending == 0; });
    s.body = nullptr;
    error = s.error;
    s.error = nullptr;
  }
  if (own) std::rethrow_exception(own);
  if (error) std::rethrow_exception(error);
  return helpers + 1;
}

namespace {
std::atomic<double> g_minimumWork{kMinimumWorkPerThread};

// n / d rounded down, as an int within [1, limit].
int Capped(double n, double d, int limit) {
  if (d <= 0.0) return limit;
  const double q = n / d;
  // Compared as doubles before the cast, since a quotient such as 1e300 / 200000 does not fit an
  // int. With n = 900000 and d = 200000, q is 4.5: 4 threads under a limit of 8, 3 under a limit
  // of 3.
  return q >= static_cast<double>(limit) ? limit : std::max(1, static_cast<int>(q));
}
}  // namespace

double MinimumWorkPerThread() { return g_minimumWork.load(std::memory_order_relaxed); }
void SetMinimumWorkPerThread(double work) { g_minimumWork.store(work, std::memory_order_relaxed); }

int ThreadsWithin(double work, std::size_t bytesPerThread, std::size_t sharedBytes, std::size_t budget) {
  int threads = WorkerLimit();
  threads = Capped(work, MinimumWorkPerThread(), threads);
  if (bytesPerThread > 0) {
    const std::size_t room = budget > sharedBytes ? budget - sharedBytes : 0;
    threads = Capped(static_cast<double>(room), static_cast<double>(bytesPerThread), threads);
  }
  return threads;
}

int ThreadsFor(double work, std::size_t bytesPerThread, std::size_t sharedBytes) {
  return ThreadsWithin(work, bytesPerThread, sharedBytes, kRunMemoryBudget);
}

RunPlan PlanRun(const RunShape& shape) {
  RunPlan plan;
  if (shape.units == 0) return plan;
  const double perUnit = std::max(shape.workPerUnit, 1e-3);
  // A fixed block size asks for a split whatever the work, so a huge figure keeps the work from
  // lowering the thread count.
  const double work = shape.blockSize > 0 ? 1e300 : perUnit * static_cast<double>(shape.units);
  int threads = ThreadsFor(work, shape.bytesPerThread, shape.sharedBytes);
  std::uint64_t size = shape.blockSize;
  if (size == 0) {
    // 10000 units of 1000 ns on 8 threads give most = 10000 / 128 = 78, while wanted is 1000, so
    // blocks hold 78 units; that makes 129 blocks, the last with 16.
    const std::uint64_t most = std::max<std::uint64_t>(1, shape.units / (threads * kBlocksPerThread));
    const double wanted = kBlockWork / perUnit;
    size = wanted >= static_cast<double>(most)
               ? most
               : std::max<std::uint64_t>(1, static_cast<std::uint64_t>(wanted));
  }
  plan.blockSize = size;
  plan.blocks = (shape.units + size - 1) / size;
  plan.threads = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(threads), plan.blocks));
  return plan;
}

bool StopCheck::operator()() const {
  return stopped_.load(std::memory_order_relaxed) || StopRequested(control_);
}

RunEnd RunBlocks(const RunPlan& plan, std::uint64_t units, RunControl* control, const BlockBody& body,
                 WorkerPool& pool) {
  Padded<std::atomic<std::uint64_t>> next;
  Padded<std::atomic<bool>> stopped;
  std::vector<Padded<std::uint64_t>> reached(static_cast<std::size_t>(std::max(plan.threads, 1)));
  const StopCheck stop(stopped.value, control);
  const auto work = [&](int worker) {
    std::uint64_t& furthest = reached[static_cast<std::size_t>(worker)].value;
    try {
      while (!stop()) {
        // Relaxed is enough: fetch_add hands each number out once whatever the order, and the
        // workers' results reach the caller through the pool's mutex.
        const std::uint64_t b = next.value.fetch_add(1, std::memory_order_relaxed);
        if (b >= plan.blocks) return;
        const std::uint64_t first = b * plan.blockSize;
        const std::uint64_t last = std::min(units, first + plan.blockSize);
        const std::uint64_t done = body(worker, first, last, stop);
        if (done > first) {
          furthest = std::max(furthest, done);
          if (control != nullptr) control->AddDone(done - first);
        }
        // A short block means its body saw the stop; leaving the loop sets stopped, whereas
        // running out of blocks returns above without touching it.
        if (done < last) break;
      }
      stopped.value.store(true, std::memory_order_relaxed);
    } catch (...) {
      stopped.value.store(true, std::memory_order_relaxed);
      throw;
    }
  };
  pool.Run(plan.threads, work);
  RunEnd end;
  end.complete = !stopped.value.load();
  for (const auto& r : reached) end.reached = std::max(end.reached, r.value);
  if (end.complete) end.reached = units;
  return end;
}
