/*
 * Exercises the worker pool, the splitting of a run into blocks, its cancelling, the planning of
 * threads and blocks, memory kept per worker and the count of usable CPUs. A run passes ranges of
 * units to a callback on each worker; the callback returns the unit it got to, and the run's end
 * is worked out from that. Where the number of workers matters, a starter that fails after a limit
 * fixes it. The planning tests first set the thread setting or CPU count, which the whole process
 * shares. Quotas come from a made-up folder tree, and the affinity mask is changed only in a
 * forked child.
 */
#include "common/run_engine.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/run_control.h"
#include "common/threads.h"
#include "tests/watch_support.h"

namespace {

// Starts at most `limit` threads, then fails as std::thread does under a process limit.
WorkerPool::Starter LimitedStarter(int limit) {
  // An atomic cannot be copied, so the lambda holds it through a shared_ptr: the lambda stays
  // copyable, and its copies count against one limit.
  auto started = std::make_shared<std::atomic<int>>(0);
  return [started, limit](std::function<void()> serve) {
    // fetch_add gives the value before the increment. With a limit of 2 the calls that see 0 and 1
    // start a thread and the third, seeing 2, throws; a limit of 0 fails at once.
    if (started->fetch_add(1) >= limit)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(serve));
  };
}

TEST(WorkerPool, EveryWorkerRunsOnceAndTheCallerIsWorkerZero) {
  WorkerPool pool;
  std::mutex mutex;
  // A multiset keeps duplicates, so a worker number handed out twice fails the comparison below,
  // where a plain set would hide it.
  std::multiset<int> seen;
  std::thread::id zero;
  const int ran = pool.Run(6, [&](int w) {
    // The workers call this at the same time, so the lock guards both the set and `zero`.
    std::lock_guard<std::mutex> lock(mutex);
    seen.insert(w);
    if (w == 0) zero = std::this_thread::get_id();
  });
  EXPECT_EQ(ran, 6);
  EXPECT_EQ(seen, (std::multiset<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(zero, std::this_thread::get_id());
  // The threads stay for the next run.
  EXPECT_EQ(pool.Threads(), 5);
  // Three workers need only two of the five waiting threads. The pool must neither start more nor
  // drop the ones left over.
  EXPECT_EQ(pool.Run(3, [](int) {}), 3);
  EXPECT_EQ(pool.Threads(), 5);
}

// Run returns how many workers really ran: the caller plus the threads that started. Eight workers
// need seven threads, so a limit of 2 gives 3, a limit of 7 gives all 8, and a limit of 0 still
// leaves the caller.
TEST(WorkerPool, ThreadsThatCannotStartMeanFewerWorkers) {
  struct Row {
    const char* name;
    int limit;
    int workers;
    int expected;
  };
  const Row rows[] = {{"none can start", 0, 8, 1}, {"two of seven", 2, 8, 3}, {"all", 7, 8, 8}};
  for (const Row& r : rows) {
    WorkerPool pool(LimitedStarter(r.limit));
    std::atomic<int> calls{0};
    EXPECT_EQ(pool.Run(r.workers, [&](int) { ++calls; }), r.expected) << r.name;
    EXPECT_EQ(calls.load(), r.expected) << r.name;
  }
}

TEST(WorkerPool, AnExceptionReachesTheCallerAfterAllReturned) {
  // Worker 0 throws on the calling thread itself, worker 3 on a thread of the pool, from where the
  // exception has to be carried over to the caller.
  for (const int thrower : {0, 3}) {
    WorkerPool pool;
    std::atomic<int> returned{0};
    try {
      pool.Run(4, [&](int w) {
        if (w == thrower) throw std::runtime_error("worker " + std::to_string(w));
        // The sleep keeps the other three busy after the throw, so the count of 3 below holds only
        // if Run waits for them before it lets the exception out.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++returned;
      });
      ADD_FAILURE() << "no exception from worker " << thrower;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "worker " + std::to_string(thrower));
    }
    EXPECT_EQ(returned.load(), 3) << thrower;
    // The pool is usable afterwards.
    EXPECT_EQ(pool.Run(4, [](int) {}), 4);
  }
}

TEST(WorkerPool, NestedAndConcurrentRunsGoOnAlone) {
  WorkerPool pool;
  std::atomic<int> inner{0};
  // The outer run holds the pool, so waiting for it here would never end. Each inner run returns 1
  // instead, and three outer workers add up to 3.
  pool.Run(3, [&](int) { inner += pool.Run(4, [](int) {}); });
  EXPECT_EQ(inner.load(), 3);  // each nested run had only its caller

  // `holding` tells this thread that the pool is taken and `release` keeps it taken, so the run of
  // four below surely meets a busy pool.
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::thread other([&] {
    pool.Run(2, [&](int w) {
      if (w != 0) return;
      holding = true;
      while (!release) std::this_thread::yield();
    });
  });
  while (!holding) std::this_thread::yield();
  EXPECT_EQ(pool.Run(4, [](int) {}), 1);
  // Must come before the join: the other thread spins until it sees this.
  release = true;
  other.join();
}

// Runs `units` units that each record themselves; returns how often each ran.
std::vector<int> RunAll(const RunPlan& plan, std::uint64_t units, WorkerPool& pool, RunEnd& end,
                        RunControl* control = nullptr) {
  std::vector<std::atomic<int>> ran(units);
  end = RunBlocks(
      plan, units, control,
      [&](int, std::uint64_t first, std::uint64_t last, const StopCheck& stop) {
        for (std::uint64_t u = first; u < last; ++u) {
          // The returned unit is the first one not run, so a stop at u means that the units from
          // `first` to u - 1 are done; `last` means the whole block is.
          if (stop()) return u;
          ++ran[u];
        }
        return last;
      },
      pool);
  std::vector<int> counts;
  for (const auto& r : ran) counts.push_back(r.load());
  return counts;
}

TEST(RunBlocks, EveryUnitRunsOnceWhateverTheSplit) {
  struct Row {
    const char* name;
    std::uint64_t units, blockSize;
    int threads;
  };
  const Row rows[] = {
      {"one block", 10, 10, 4},         {"block of one", 37, 1, 3},
      {"ragged last block", 101, 7, 8}, {"more threads than blocks", 5, 2, 8},
      {"one thread", 64, 5, 1},         {"no units", 0, 1, 4},
  };
  WorkerPool pool;
  for (const Row& r : rows) {
    // Rounds the number of blocks up: 101 units in blocks of 7 give 107 / 7 = 15 blocks, the last
    // one holding only 3 units. No units give no blocks.
    RunPlan plan{r.threads, r.blockSize, (r.units + r.blockSize - 1) / r.blockSize};
    RunControl control;
    control.SetTotal(r.units);
    RunEnd end;
    const std::vector<int> counts = RunAll(plan, r.units, pool, end, &control);
    // Comparing with a vector of ones catches a unit left out as well as one run twice.
    EXPECT_EQ(counts, std::vector<int>(r.units, 1)) << r.name;
    EXPECT_TRUE(end.complete) << r.name;
    EXPECT_EQ(end.reached, r.units) << r.name;
    if (r.units > 0) {
      EXPECT_EQ(control.Fraction(), 1.0) << r.name;
    }
  }
}

// A cancel seen before unit 37 of a run on one worker stops it there: the
// units before are complete, the progress counts them and nothing after.
TEST(RunBlocks, CancelStopsAtTheFurthestUnitCompleted) {
  // No thread can start, so the caller takes the blocks alone although the plan names four
  // threads. That makes the unit where the run stops exact.
  WorkerPool alone(LimitedStarter(0));
  for (const std::uint64_t blockSize : {1, 10, 100}) {
    RunControl control;
    control.SetTotal(100);
    const RunPlan plan{4, blockSize, (100 + blockSize - 1) / blockSize};
    std::vector<int> ran(100, 0);
    const RunEnd end = RunBlocks(
        plan, 100, &control,
        [&](int, std::uint64_t first, std::uint64_t last, const StopCheck& stop) {
          for (std::uint64_t u = first; u < last; ++u) {
            // The request comes just before the stop check of the same unit, so unit 37 must not
            // run. With blocks of 10, three are complete and the fourth ends after its seven units
            // 30 to 36.
            if (u == 37) control.RequestCancel();
            if (stop()) return u;
            ++ran[u];
          }
          return last;
        },
        alone);
    EXPECT_FALSE(end.complete) << blockSize;
    EXPECT_EQ(end.reached, 37u) << blockSize;
    EXPECT_EQ(control.Fraction(), 0.37) << blockSize;
    for (int u = 0; u < 100; ++u) EXPECT_EQ(ran[u], u < 37 ? 1 : 0) << blockSize << " " << u;
  }
}

TEST(RunBlocks, CancelledBeforeTheStartReachesNothing) {
  WorkerPool pool;
  RunControl control;
  control.RequestCancel();
  RunEnd end;
  const std::vector<int> counts = RunAll(RunPlan{4, 3, 10}, 30, pool, end, &control);
  EXPECT_EQ(counts, std::vector<int>(30, 0));
  EXPECT_FALSE(end.complete);
  EXPECT_EQ(end.reached, 0u);
}

// With many workers the furthest unit is a boundary some worker completed:
// every unit of the block that ends there ran.
TEST(RunBlocks, FurthestUnitOnManyWorkersEndsACompletedBlock) {
  WorkerPool pool;
  RunControl control;
  std::vector<std::atomic<int>> ran(2000);
  std::atomic<int> total{0};
  const RunEnd end = RunBlocks(
      RunPlan{4, 10, 200}, 2000, &control,
      [&](int, std::uint64_t first, std::uint64_t last, const StopCheck& stop) {
        for (std::uint64_t u = first; u < last; ++u) {
          if (stop()) return u;
          ++ran[u];
          // Each value of the counter is seen by one worker only, so the cancel is requested once,
          // at the 500th unit, while the others may still finish a unit they have begun.
          if (++total == 500) control.RequestCancel();
        }
        return last;
      },
      pool);
  EXPECT_FALSE(end.complete);
  // An ASSERT, because `reached - 1` on an unsigned zero would wrap and index far outside the
  // vector.
  ASSERT_GT(end.reached, 0u);
  EXPECT_EQ(ran[end.reached - 1].load(), 1);
  // Had a unit after the furthest one run, the furthest would lie higher. The bound of 2000 keeps
  // the index inside the vector when the run stops near its end.
  for (std::uint64_t u = end.reached; u < 2000 && u < end.reached + 10; ++u) EXPECT_EQ(ran[u].load(), 0) << u;
}

TEST(RunBlocks, AnExceptionStopsTheOtherWorkersAndReachesTheCaller) {
  WorkerPool pool;
  std::atomic<int> units{0};
  EXPECT_THROW(RunBlocks(
                   RunPlan{4, 1, 100000}, 100000, nullptr,
                   [&](int, std::uint64_t first, std::uint64_t last, const StopCheck& stop) {
                     // Blocks hold one unit here, so this throws at unit 50. There is no control,
                     // so no cancel request can end the run instead.
                     if (first == 50) throw std::runtime_error("block 50");
                     for (std::uint64_t u = first; u < last; ++u) {
                       if (stop()) return u;
                       ++units;
                     }
                     return last;
                   },
                   pool),
               std::runtime_error);
  EXPECT_LT(units.load(), 100000);
}

TEST(PlanRun, ThreadsFollowTheWorkTheMemoryAndTheSetting) {
  // Work is given as multiples of this minimum, so the rows hold whatever its value is: 3.5 times
  // the minimum feeds three threads, since the rest is not enough for a fourth.
  const double work = MinimumWorkPerThread();
  struct Row {
    const char* name;
    int setting;
    double totalWork;
    std::size_t perThread, shared, budget;
    int expected;
  };
  const std::size_t mb = std::size_t{1} << 20;
  // Memory limits the threads to what is left of the budget after the shared part: 512 / 35 gives
  // 14, and (512 - 200) / 35 gives 8. The result never drops below one, even when nothing fits.
  const Row rows[] = {
      {"small run stays on one", 16, work * 0.5, 0, 0, 512 * mb, 1},
      {"work for three", 16, work * 3.5, 0, 0, 512 * mb, 3},
      {"setting caps", 4, work * 100, 0, 0, 512 * mb, 4},
      {"memory caps", 64, work * 100, 35 * mb, 0, 512 * mb, 14},
      {"shared memory counts", 64, work * 100, 35 * mb, 200 * mb, 512 * mb, 8},
      {"at least one when nothing fits", 64, work * 100, 600 * mb, 0, 512 * mb, 1},
      {"shared beyond the budget", 64, work * 100, 1 * mb, 600 * mb, 512 * mb, 1},
  };
  // Pretends to have 64 CPUs, so that a small test machine does not cap the rows before the limit
  // they are about.
  SetUsableCpusForTesting(64);
  for (const Row& r : rows) {
    SetThreadCount(r.setting);
    EXPECT_EQ(ThreadsWithin(r.totalWork, r.perThread, r.shared, r.budget), r.expected) << r.name;
  }
  // Threads beyond the CPUs do not run: they would take turns and memory.
  SetUsableCpusForTesting(2);
  SetThreadCount(1024);
  EXPECT_EQ(ThreadsWithin(work * 100, 0, 0, 512 * mb), 2);
  // Two threads would need 600 MB of the 512, so memory now caps below the two CPUs.
  EXPECT_EQ(ThreadsWithin(work * 100, 300 * mb, 0, 512 * mb), 1);
  SetThreadCount(0);
  EXPECT_EQ(ThreadCount(), 2);
  // The count is shared by the process, so the pretended two CPUs must not stay for the tests that
  // follow.
  SetUsableCpusForTesting(0);
}

TEST(PlanRun, BlocksCoverTheUnitsWithSeveralPerThread) {
  ThreadSettings settings(8);
  struct Row {
    const char* name;
    std::uint64_t units;
    double workPerUnit;
    std::uint64_t blockSize;
  };
  // A block size of 0 leaves the choice to the planner; any other size must come back unchanged.
  const Row rows[] = {{"cheap units", 100000, 10.0, 0},
                      {"dear units", 1000, 1e7, 0},
                      {"fixed blocks", 100, 1.0, 7},
                      {"fewer units than threads", 3, 1e9, 0}};
  for (const Row& r : rows) {
    RunShape shape;
    shape.units = r.units;
    shape.workPerUnit = r.workPerUnit;
    shape.blockSize = r.blockSize;
    const RunPlan plan = PlanRun(shape);
    // Together these two checks pin the number of blocks: 100 units in blocks of 7 need 15,
    // because 15 * 7 = 105 covers them and 14 * 7 = 98 does not.
    EXPECT_GE(plan.blocks * plan.blockSize, r.units) << r.name;
    EXPECT_LT((plan.blocks - 1) * plan.blockSize, r.units) << r.name;
    EXPECT_LE(static_cast<std::uint64_t>(plan.threads), plan.blocks) << r.name;
    EXPECT_GE(plan.threads, 1) << r.name;
    if (r.blockSize > 0) {
      EXPECT_EQ(plan.blockSize, r.blockSize) << r.name;
    } else if (r.units >= 8 * kBlocksPerThread) {
      EXPECT_GE(plan.blocks, static_cast<std::uint64_t>(plan.threads) * kBlocksPerThread) << r.name;
    }
  }
}

TEST(WorkerArrays, EachWorkerHasLinesOfItsOwn) {
  // Sixteen four-byte ints fill 64 bytes, so 15, 16 and 17 lie just below, on and just above that
  // size, where a rounding mistake would show.
  for (const std::size_t perWorker : {1, 15, 16, 17, 100}) {
    WorkerArrays<int> arrays(5, perWorker);
    for (int w = 0; w < 5; ++w) {
      const auto at = reinterpret_cast<std::uintptr_t>(arrays[w]);
      EXPECT_EQ(at % kCacheLine, 0u) << perWorker;
      for (std::size_t i = 0; i < perWorker; ++i) EXPECT_EQ(arrays[w][i], 0);
      if (w > 0) {
        const auto end = reinterpret_cast<std::uintptr_t>(arrays[w - 1] + perWorker);
        // Rounds the end of the previous worker's array up to a line boundary. With lines of 64
        // bytes an end at 68 becomes 128, the earliest place for the next array that shares no
        // line.
        EXPECT_LE((end + kCacheLine - 1) / kCacheLine * kCacheLine, at) << perWorker;
      }
    }
  }
  LineVector<std::int32_t> table(4096 + 3);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % kCacheLine, 0u);
  EXPECT_EQ(sizeof(Padded<std::atomic<int>>), kCacheLine);
}

}  // namespace

namespace {

// A process held to two CPUs (taskset -c 0,1) counts two.
TEST(UsableCpus, FollowTheAffinityMask) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two CPUs";
  // The mask is set in a child so that the test process keeps its own CPUs. The child reports by
  // exit code: 0 for a count of two, 1 for another count, 3 when the mask was refused.
  const pid_t child = fork();
  if (child == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(3);
    _exit(MeasureUsableCpus() == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the mask cannot be set here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(UsableCpus(), 1);
}

// A cgroup tree as /proc/self/cgroup and /sys/fs/cgroup show it, in a folder.
class FakeCgroups {
 public:
  FakeCgroups() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/cgroups_XXXXXX";
    if (mkdtemp(pattern) != nullptr) root_ = pattern;
  }
  ~FakeCgroups() {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  void File(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = root_ / name;
    // An ofstream creates the file but not its folders.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  int Cpus() const { return CgroupQuotaCpus((root_ / "cgroup").string(), (root_ / "sys").string()); }

 private:
  std::filesystem::path root_;
};

TEST(UsableCpus, FollowTheTightestCgroupQuota) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int cpus;
  };
  // Expected CPUs are quota / period rounded up: 250000 / 100000 is 2.5 and gives 3, and 5000 /
  // 100000 still gives 1. Among nested groups the smallest counts, so 8 in the child and 2 in the
  // parent give 2. Zero stands for no quota, written as "max" in v2 and -1 in v1.
  const std::vector<Row> rows = {
      {"v2 without a quota",
       {{"cgroup", "0::/user.slice/a\n"}, {"sys/user.slice/a/cpu.max", "max 100000\n"}},
       0},
      {"v2, two and a half CPUs round up",
       {{"cgroup", "0::/user.slice/a\n"}, {"sys/user.slice/a/cpu.max", "250000 100000\n"}},
       3},
      {"v2, the parent's quota is tighter",
       {{"cgroup", "0::/p/a\n"},
        {"sys/p/a/cpu.max", "800000 100000\n"},
        {"sys/p/cpu.max", "200000 100000\n"}},
       2},
      {"v2 in a container: the host's path is not there, the mount's root is",
       {{"cgroup", "0::/docker/abc\n"}, {"sys/cpu.max", "150000 100000\n"}},
       2},
      {"v1 cpu,cpuacct",
       {{"cgroup", "4:cpu,cpuacct:/job\n3:memory:/job\n"},
        {"sys/cpu,cpuacct/job/cpu.cfs_quota_us", "400000\n"},
        {"sys/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       4},
      {"v1 without a quota",
       {{"cgroup", "1:cpu:/\n"},
        {"sys/cpu/cpu.cfs_quota_us", "-1\n"},
        {"sys/cpu/cpu.cfs_period_us", "100000\n"}},
       0},
      {"a quota under one CPU is one", {{"cgroup", "0::/\n"}, {"sys/cpu.max", "5000 100000\n"}}, 1},
      {"no cgroup file", {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new tree for each row, so no file of an earlier row can lend its quota.
    const FakeCgroups fake;
    for (const auto& [name, text] : row.files) fake.File(name, text);
    EXPECT_EQ(fake.Cpus(), row.cpus);
  }
}

}  // namespace
