#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/run_control.h"
#include "common/run_engine.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/repeats.h"
#include "geometric/model/sample.h"
#include "reference/geometric_reference.h"
#include "tests/lane_isa_cases.h"

namespace {

using namespace geometric_reference;

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// --- Every experiment and method at several thread counts. ---

enum class Experiment { kRepeatTests, kPLevels, kPower };

struct RunCase {
  const char* name;
  Experiment experiment;
  int method;
  int sampleSize;
  int repeats;
  double p;
  double second;  // pHyp, or alpha for Power
};

const RunCase kRuns[] = {
    {"tests bernoulli", Experiment::kRepeatTests, 0, 150, 37, 0.3, 0.3},
    {"tests bernoulli sparse", Experiment::kRepeatTests, 0, 40, 29, 0.01, 0.02},
    // Below the p from which the stream is counted first: joined.
    {"tests bernoulli joined", Experiment::kRepeatTests, 0, 150, 37, 0.035, 0.03},
    {"tests bernoulli p one", Experiment::kRepeatTests, 0, 33, 11, 1.0, 1.0},
    {"tests bernoulli one value", Experiment::kRepeatTests, 0, 1, 50, 0.5, 0.5},
    {"tests exp", Experiment::kRepeatTests, 1, 120, 37, 0.4, 0.5},
    {"tests invf", Experiment::kRepeatTests, 2, 90, 41, 0.2, 0.25},
    {"p-levels bernoulli", Experiment::kPLevels, 0, 100, 53, 0.5, 0.5},
    {"p-levels exp", Experiment::kPLevels, 1, 77, 53, 0.5, 0.6},
    {"p-levels invf", Experiment::kPLevels, 9, 64, 19, 0.7, 0.7},
    {"power bernoulli", Experiment::kPower, 0, 50, 13, 0.5, 0.05},
    {"power exp", Experiment::kPower, 1, 60, 17, 0.3, 0.1},
    {"power invf", Experiment::kPower, 2, 45, 7, 0.6, 0.05},
    // Small p, where the samplers read their values off tables and cycle
    // places (the plain grouping is quadratic in the cells: a few thousand).
    {"tests bernoulli places", Experiment::kRepeatTests, 0, 30, 9, 0.0005, 0.0005},
    {"p-levels exp per mille", Experiment::kPLevels, 1, 40, 9, 0.001, 0.002},
    {"p-levels invf small p", Experiment::kPLevels, 2, 40, 7, 0.0005, 0.0005},
    {"power invf one percent", Experiment::kPower, 2, 200, 3, 0.01, 0.05},
};

std::vector<double> Plain(const RunCase& c) {
  switch (c.experiment) {
    case Experiment::kRepeatTests:
      return PlainRepeatTests(c.repeats, c.method, c.sampleSize, c.p, c.second);
    case Experiment::kPLevels:
      return PlainPLevels(c.sampleSize, c.repeats, c.method, c.p, c.second);
    case Experiment::kPower:
      return PlainPower(c.sampleSize, c.repeats, c.method, c.p, c.second);
  }
  return {};
}

std::vector<double> RunFast(const RunCase& c, std::uint32_t& state) {
  if (c.experiment == Experiment::kRepeatTests) {
    std::vector<double> pv(static_cast<std::size_t>(c.repeats), -1.0);
    RepeatTests(pv.data(), c.repeats, MethodOfIndex(c.method), c.sampleSize, c.p, c.second, state);
    return pv;
  }
  Repeats r(0.5, 0.5, 0.05);
  if (c.experiment == Experiment::kPLevels) {
    r.Configure(c.sampleSize, c.repeats, MethodOfIndex(c.method), c.p, c.second, 0.05);
    r.RunPLevels(state);
  } else {
    r.Configure(c.sampleSize, c.repeats, MethodOfIndex(c.method), c.p, 0.5, c.second);
    r.RunPower(state);
  }
  return r.curve;
}

// Splits every run, however small, and restores the defaults afterwards.
class ThreadCountGuard {
 public:
  ThreadCountGuard() : work_(MinimumWorkPerThread()) { SetMinimumWorkPerThread(0); }
  ~ThreadCountGuard() {
    SetThreadCount(0);
    SetMinimumWorkPerThread(work_);
  }

 private:
  double work_;
};

class ParallelRunsOnEachTarget : public OnEveryLaneIsa {};
INSTANTIATE_ON_EVERY_LANE_ISA(ParallelRunsOnEachTarget);

TEST_P(ParallelRunsOnEachTarget, IdenticalForEveryThreadCount) {
  ThreadCountGuard guard;
  for (const auto& c : kRuns) {
    // Start somewhere other than 1 too, so the jumps do not start from the seed.
    for (const std::uint32_t seed : {1u, 0x9E3779B9u}) {
      g_randomState = seed;
      const std::vector<double> plain = Plain(c);
      const std::uint32_t plainState = g_randomState;
      // Every lane set at one thread and at several; the widest at more counts.
      for (const int threads : {1, 2, 3, 8}) {
        if (GetParam() != BestLaneIsa() && (threads == 2 || threads == 8)) continue;
        SetThreadCount(threads);
        g_randomState = 3u;  // the process's state, which no worker touches
        std::uint32_t state = seed;
        const std::vector<double> result = RunFast(c, state);
        const std::string name = std::string(c.name) + " threads " + std::to_string(threads) + " " +
                                 std::string(LaneIsaName(GetParam()));
        ASSERT_EQ(result.size(), plain.size()) << name;
        for (std::size_t i = 0; i < plain.size(); ++i)
          EXPECT_TRUE(SameBits(result[i], plain[i])) << name << " " << i;
        EXPECT_EQ(state, plainState) << name;
        EXPECT_EQ(g_randomState, 3u) << name;
      }
    }
  }
}

// A Bernoulli run many times longer than the window of stretches it scans
// at once, so stretches are released and their storage taken again.
TEST(ParallelRuns, BernoulliLongerThanTheWindow) {
  ThreadCountGuard guard;
  const int n = 20000, repeats = 230;
  // Dense trials are counted first on several threads; sparser ones join.
  for (const double p : {0.6, 0.035}) {
    SeedFixed();
    const std::vector<double> plain = PlainRepeatTests(repeats, 0, n, p, p);
    const std::uint32_t plainState = g_randomState;
    for (const int threads : {1, 3}) {
      SetThreadCount(threads);
      SeedFixed();
      std::vector<double> pv(repeats);
      RepeatTests(pv.data(), repeats, DunmereMethod::kBernoulli, n, p, p, g_randomState);
      for (int r = 0; r < repeats; ++r)
        EXPECT_TRUE(SameBits(pv[r], plain[r])) << p << " " << threads << " " << r;
      EXPECT_EQ(g_randomState, plainState) << p << " " << threads;
    }
  }
}

// At the smallest p a stretch of the stream spans the generator's whole
// cycle, and its values are read off the cycle's places in one call; the
// one-thread run reads them a part of a sample at a time.
TEST(ParallelRuns, BernoulliStretchesAcrossTheCycle) {
  ThreadCountGuard guard;
  const int n = 1000, repeats = 700;
  const double p = 0.00001;
  std::vector<double> first;
  std::uint32_t firstState = 0;
  for (const int threads : {1, 2, 4}) {
    SetThreadCount(threads);
    g_randomState = 0x2545F491u;
    std::vector<double> pv(repeats, -1.0);
    RepeatTests(pv.data(), repeats, DunmereMethod::kBernoulli, n, p, 0.5, g_randomState);
    if (threads == 1) {
      first = pv;
      firstState = g_randomState;
      continue;
    }
    for (int r = 0; r < repeats; ++r) EXPECT_TRUE(SameBits(pv[r], first[r])) << threads << " " << r;
    EXPECT_EQ(g_randomState, firstState) << threads;
  }
  EXPECT_NE(firstState, 0x2545F491u);
}

// Samples of the size that ends one at the last success of each of the
// first stretches the threads count (2048 draws at these sizes; dense trials
// on many threads count first), and one value either side of it: a block of
// samples must start right after that success, not at the next stretch.
// Blocks of one sample, on every lane set.
TEST_P(ParallelRunsOnEachTarget, BernoulliSamplesStartingWhereAStretchEnds) {
  ThreadCountGuard guard;
  constexpr int kStretchDraws = 2048;
  // Several seeds: about half the runs find too few successes in the draws
  // the mean needs, and count a second round of stretches.
  for (const double p : {0.5, 0.2, 0.9}) {
    for (const std::uint32_t seed : {1u, 0x9E3779B9u, 12345u, 0x2545F491u, 777u}) {
      const double q = 1.0 - p;
      std::uint32_t s = seed;
      int inFirst = 0;
      for (int i = 0; i < kStretchDraws; ++i) {
        s = RandomState::Step(s);
        inFirst += RandomState::Uniform(s) >= q ? 1 : 0;
      }
      for (const int n : {inFirst - 1, inFirst, inFirst + 1}) {
        const int repeats = 32;
        g_randomState = seed;
        const std::vector<double> plain = PlainRepeatTests(repeats, 0, n, p, p);
        const std::uint32_t plainState = g_randomState;
        for (const int threads : {5, 8}) {
          SetThreadCount(threads);
          g_randomState = seed;
          std::vector<double> pv(repeats, -1.0);
          RepeatTests(pv.data(), repeats, DunmereMethod::kBernoulli, n, p, p, g_randomState);
          const std::string name = std::to_string(p) + " seed " + std::to_string(seed) + " n " +
                                   std::to_string(n) + " threads " + std::to_string(threads) + " " +
                                   std::string(LaneIsaName(GetParam()));
          for (int r = 0; r < repeats; ++r) EXPECT_TRUE(SameBits(pv[r], plain[r])) << name << " " << r;
          EXPECT_EQ(g_randomState, plainState) << name;
        }
      }
    }
  }
}

TEST(ParallelRuns, CancelledBeforeStartDrawsNothing) {
  ThreadCountGuard guard;
  for (const int threads : {1, 4}) {
    for (const int method : {0, 1, 2}) {
      SetThreadCount(threads);
      RunControl control;
      control.RequestCancel();
      SeedFixed();
      Repeats r(0.5, 0.5, 0.05);
      r.Configure(100, 50, MethodOfIndex(method), 0.5, 0.5, 0.05);
      r.RunPLevels(g_randomState, &control);
      r.RunPower(g_randomState, &control);
      EXPECT_EQ(g_randomState, 1u) << threads << " " << method;
    }
  }
}

// Cancelled part way, a split run stops after a whole number of samples.
TEST(ParallelRuns, CancelledPartWayStopsBetweenSamples) {
  ThreadCountGuard guard;
  struct Row {
    int method, threads;
    double p;
  };
  // Bernoulli's joined stream, its counted stream, the exponential's blocks.
  for (const Row row : {Row{0, 3, 0.1}, Row{0, 8, 0.5}, Row{1, 3, 0.1}}) {
    SetThreadCount(row.threads);
    const int method = row.method;
    const int n = 300, repeats = 3000;
    const double p = row.p;
    SeedFixed();
    RunControl control;
    std::thread canceller([&] {
      while (control.Fraction() < 0.2) std::this_thread::yield();
      control.RequestCancel();
    });
    std::vector<double> pv(repeats);
    RepeatTests(pv.data(), repeats, MethodOfIndex(method), n, p, p, g_randomState, &control);
    canceller.join();
    const std::uint32_t stopped = g_randomState;
    SeedFixed();
    bool onBoundary = g_randomState == stopped;
    for (int r = 0; r < repeats && !onBoundary; ++r) {
      PlainValues(method, n, p);
      onBoundary = g_randomState == stopped;
    }
    EXPECT_TRUE(onBoundary) << method << " threads " << row.threads;
    EXPECT_NE(stopped, 1u) << method << " threads " << row.threads;
  }
}

// A cancel during a long sample stops inside it and the sample does not
// count: the random state stands between two samples, never inside one.
TEST(ParallelRuns, CancelInsideOneLongSampleStopsBetweenSamples) {
  ThreadCountGuard guard;
  struct Row {
    const char* name;
    int method, size, threads;
    double p;
  };
  const Row rows[] = {{"bernoulli one thread", 0, 100000, 1, kSmallestP},
                      {"inverse", 2, 20000, 2, kSmallestP}};
  for (const Row& r : rows) {
    for (const int repeats : {1, 2}) {
      SetThreadCount(r.threads);
      SeedFixed();
      RunControl control;
      std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        control.RequestCancel();
      });
      std::vector<double> pv(static_cast<std::size_t>(repeats));
      RepeatTests(pv.data(), repeats, MethodOfIndex(r.method), r.size, r.p, r.p, g_randomState, &control);
      canceller.join();
      const std::uint32_t stopped = g_randomState;
      SeedFixed();
      bool onBoundary = g_randomState == stopped;
      for (int i = 0; i < repeats && !onBoundary; ++i) {
        PlainValues(r.method, r.size, r.p);
        onBoundary = g_randomState == stopped;
      }
      EXPECT_TRUE(onBoundary) << r.name << " " << repeats;
    }
  }
}

TEST(ParallelRuns, ProgressReachesTheWhole) {
  ThreadCountGuard guard;
  for (const int method : {0, 1}) {
    SetThreadCount(4);
    RunControl control;
    Repeats r(0.5, 0.5, 0.05);
    r.Configure(100, 30, MethodOfIndex(method), 0.5, 0.5, 0.05);
    r.RunPower(g_randomState, &control);
    EXPECT_EQ(control.Fraction(), 1.0) << method;
  }
}

// Under a process limit no thread can start: the runs go on with the calling
// thread alone and give the same numbers. The parent starts this test binary
// again under the limit (a fresh process: a forked copy would inherit pool
// threads that are not there), running only the child test below.
constexpr const char* kLimitChild = "SIM_PROCESS_LIMIT_CHILD";

TEST(ParallelRuns, ThreadsRefusedByTheSystemGiveTheSameResults) {
  // The leak checker of a sanitized build needs a thread of its own at exit.
  const char* options = getenv("ASAN_OPTIONS");
  const std::string asan = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root ignores the limit, so the child gives up root first.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    const rlimit one{1, 1};
    if (setrlimit(RLIMIT_NPROC, &one) != 0) _exit(3);
    setenv(kLimitChild, "1", 1);
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    char filter[] = "--gtest_filter=ParallelRuns.UnderAProcessLimitChild";
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter, nullptr};
    execv(self, argv);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
  if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3) GTEST_SKIP() << "no process limit here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ParallelRuns, UnderAProcessLimitChild) {
  if (getenv(kLimitChild) == nullptr)
    GTEST_SKIP() << "runs only under the process limit set by the test above";
  try {
    std::thread t([] {});
    t.join();
    std::_Exit(2);  // the limit does not hold here
  } catch (const std::system_error&) {
  }
  ThreadCountGuard guard;
  SetThreadCount(8);
  for (const RunCase& c : {kRuns[0], kRuns[4], kRuns[5], kRuns[10]}) {
    SeedFixed();
    const std::vector<double> plain = Plain(c);
    const std::uint32_t plainState = g_randomState;
    SeedFixed();
    const std::vector<double> result = RunFast(c, g_randomState);
    ASSERT_EQ(result.size(), plain.size()) << c.name;
    for (std::size_t i = 0; i < plain.size(); ++i)
      EXPECT_TRUE(SameBits(result[i], plain[i])) << c.name << " " << i;
    EXPECT_EQ(g_randomState, plainState) << c.name;
  }
}

// --- Lanes ---

TEST(BernoulliThreshold, SplitsTheStatesAtOneMinusP) {
  for (const double p : {1.0, 0.999, 0.5, 0.3, 0.05, 1e-3, kSmallestP}) {
    const std::uint64_t t = BernoulliThreshold(p);
    ASSERT_LT(t, std::uint64_t{1} << 32) << p;
    const auto at = static_cast<std::uint32_t>(t);
    EXPECT_FALSE(RandomState::Uniform(at) < 1.0 - p) << p;
    if (at > 0) {
      EXPECT_TRUE(RandomState::Uniform(at - 1) < 1.0 - p) << p;
    }
  }
  EXPECT_EQ(BernoulliThreshold(1.0), 0u);
  EXPECT_EQ(BernoulliThreshold(0.0), std::uint64_t{1} << 32);  // no state succeeds
}

class ScanBernoulliOnEachTarget : public OnEveryLaneIsa {};
INSTANTIATE_ON_EVERY_LANE_ISA(ScanBernoulliOnEachTarget);

TEST_P(ScanBernoulliOnEachTarget, SameValuesAndStateAsTrialByTrial) {
  struct Row {
    double p;
    int count;
  };
  const Row rows[] = {{0.5, 1000}, {0.05, 700}, {0.93, 333}, {1.0, 65}, {0.3, 1}, {kSmallestP, 3}};
  for (const auto& row : rows) {
    for (const std::uint32_t seed : {1u, 12345u, 0xFFFFFFFFu}) {
      g_randomState = seed;
      const std::vector<int> plain = PlainValues(0, row.count, row.p);
      const std::uint32_t plainState = g_randomState;
      BernoulliScan scan{seed, 0};
      std::vector<int> values(static_cast<std::size_t>(row.count));
      const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(row.p));
      EXPECT_EQ(ScanBernoulli(scan, threshold, row.count, INT64_MAX, values.data()), row.count);
      EXPECT_EQ(values, plain) << row.p;
      EXPECT_EQ(scan.state, plainState) << row.p;
      EXPECT_EQ(scan.failures, 0) << row.p;
    }
  }
}

// Scanning a fixed number of blocks at a time, the failures of the value in
// progress carry over, and the values join up to the trial-by-trial stream.
TEST_P(ScanBernoulliOnEachTarget, BlockLimitedScansJoinUp) {
  for (const double p : {0.5, 0.02, 0.001}) {
    SeedFixed();
    const std::vector<int> plain = PlainValues(0, 300, p);
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    BernoulliScan scan{1u, 0};
    std::vector<int> values;
    std::vector<int> buffer(std::size_t{32} * 7);
    std::uint64_t draws = 0;
    while (values.size() < plain.size()) {
      const int got = ScanBernoulli(scan, threshold, 1 << 30, 7, buffer.data());
      values.insert(values.end(), buffer.begin(), buffer.begin() + got);
      draws += std::uint64_t{32} * 7;
      EXPECT_EQ(scan.state, RandomState::Advance(1u, draws));
    }
    values.resize(plain.size());
    EXPECT_EQ(values, plain) << p;
  }
}

// The odd states on either side of the threshold, the last that fails and the
// first that succeeds, met in every lane of a pair of blocks: a compare that
// is off by one state fails here (the thresholds of 0.2, 0.1, 0.7 and 0.001
// are odd, so states the generator reaches).
TEST_P(ScanBernoulliOnEachTarget, TheStatesBesideTheThresholdInEveryLane) {
  for (const double p : {0.5, 0.2, 0.1, 0.7, 0.05, 0.001}) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    const std::uint32_t succeeds = threshold | 1u;
    for (const std::uint32_t target : {succeeds, succeeds - 2u}) {
      for (int lane = 0; lane < 64; ++lane) {
        std::uint32_t start = target;
        for (int j = 0; j <= lane; ++j) start *= RandomState::kUnstep;
        g_randomState = start;
        const std::vector<int> plain = PlainValues(0, 3, p);
        BernoulliScan scan{start, 0};
        int values[3];
        ASSERT_EQ(ScanBernoulli(scan, threshold, 3, INT64_MAX, values), 3);
        for (int i = 0; i < 3; ++i)
          ASSERT_EQ(values[i], plain[i]) << p << " lane " << lane << " target " << target;
        ASSERT_EQ(scan.state, g_randomState) << p << " lane " << lane;
      }
    }
  }
}

// Dense trials fill whole vectors with successes: a scan must stop right
// after the last value asked for, and write nothing past the room that its
// limits give it, at every count and block limit around the vector widths.
TEST_P(ScanBernoulliOnEachTarget, StopsAtTheLastValueAndWritesNothingPastItsRoom) {
  for (const double p : {1.0, 0.99, 0.93}) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    // A start whose first 48 draws succeed and whose next 16 do not all:
    // a pair of blocks whose values nearly fill the room of 63.
    std::uint32_t dense = 12345u;
    for (std::uint32_t seed = 1u; p < 1.0; seed += 2u) {
      std::uint32_t s = seed;
      int run = 0;
      int hits = 0;
      for (int i = 0; i < 64; ++i) {
        s = RandomState::Step(s);
        const bool success = s >= threshold;
        hits += success ? 1 : 0;
        if (success && run == i) ++run;
      }
      if (run >= 48 && hits < 64) {
        dense = seed;
        break;
      }
    }
    for (const std::uint32_t start : {12345u, dense})
      for (int count = 1; count <= 200; ++count) {
        for (const std::int64_t blocks :
             {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{5}, INT64_MAX}) {
          const auto room =
              static_cast<int>(std::min<std::int64_t>(count, blocks == INT64_MAX ? count : 32 * blocks));
          g_randomState = start;
          const std::vector<int> plain = PlainValues(0, count, p);
          BernoulliScan scan{start, 0};
          std::vector<int> out(static_cast<std::size_t>(room) + 64, -7);
          const int got = ScanBernoulli(scan, threshold, count, blocks, out.data());
          ASSERT_LE(got, room) << p << " count " << count << " blocks " << blocks;
          for (int i = 0; i < got; ++i)
            ASSERT_EQ(out[i], plain[i]) << p << " count " << count << " blocks " << blocks;
          for (std::size_t i = static_cast<std::size_t>(room); i < out.size(); ++i)
            ASSERT_EQ(out[i], -7) << p << " count " << count << " blocks " << blocks << " at " << i;
          if (got == count) {
            ASSERT_EQ(scan.state, g_randomState) << p << " count " << count << " blocks " << blocks;
            ASSERT_EQ(scan.failures, 0) << p << " count " << count;
          }
        }
      }
  }
}

// Where the successes among the draws after `start` lie, trial by trial (the
// draw index from 0), until `successes` are found and at least `draws` made.
std::vector<std::int64_t> PlainSuccesses(std::uint32_t start, double p, int successes, std::int64_t draws) {
  std::vector<std::int64_t> at;
  std::uint32_t s = start;
  for (std::int64_t i = 0; static_cast<int>(at.size()) < successes || i < draws; ++i) {
    s = RandomState::Step(s);
    if (!(RandomState::Uniform(s) < 1.0 - p)) at.push_back(i);
  }
  return at;
}

// What a scan of at most `count` values in at most `blocks` blocks after
// `start` must give, from where the successes lie.
struct ScanWant {
  std::vector<int> values;
  std::uint32_t state = 0;
  std::int64_t failures = 0;
};
ScanWant WantFrom(const std::vector<std::int64_t>& at, std::uint32_t start, int count, std::int64_t blocks) {
  ScanWant want;
  const std::int64_t draws = blocks == INT64_MAX ? INT64_MAX : 32 * blocks;
  std::int64_t before = -1;
  for (const std::int64_t a : at) {
    if (a >= draws || static_cast<int>(want.values.size()) == count) break;
    want.values.push_back(static_cast<int>(a - before - 1));
    before = a;
  }
  if (static_cast<int>(want.values.size()) == count) {
    want.state = RandomState::Advance(start, static_cast<std::uint64_t>(before + 1));
  } else {
    want.state = RandomState::Advance(start, static_cast<std::uint64_t>(draws));
    want.failures = draws - 1 - before;
  }
  return want;
}

// A scan of `count` values and `blocks` blocks from `start` against the
// trials' successes `at`: its values, nothing written in the `past` slots
// after the room the count and blocks give, and its state and failures.
void ExpectScanAsTrials(const std::vector<std::int64_t>& at, std::uint32_t start, double p,
                        std::uint32_t threshold, int count, std::int64_t blocks, std::size_t past,
                        std::optional<ScanSteps> steps = std::nullopt) {
  const ScanWant want = WantFrom(at, start, count, blocks);
  const auto room =
      static_cast<int>(std::min<std::int64_t>(count, blocks == INT64_MAX ? count : 32 * blocks));
  std::vector<int> out(static_cast<std::size_t>(room) + past, -7);
  BernoulliScan scan{start, 0};
  const int got = steps ? ScanBernoulliIn(*steps, scan, threshold, count, blocks, out.data())
                        : ScanBernoulli(scan, threshold, count, blocks, out.data());
  ASSERT_EQ(got, static_cast<int>(want.values.size())) << p << " count " << count << " blocks " << blocks;
  ASSERT_TRUE(std::equal(want.values.begin(), want.values.end(), out.begin()))
      << p << " count " << count << " blocks " << blocks;
  for (std::size_t i = static_cast<std::size_t>(room); i < out.size(); ++i)
    ASSERT_EQ(out[i], -7) << p << " count " << count << " blocks " << blocks << " at " << i;
  ASSERT_EQ(scan.state, want.state) << p << " count " << count << " blocks " << blocks;
  ASSERT_EQ(scan.failures, want.failures) << p << " count " << count << " blocks " << blocks;
}

// The wide steps (eight blocks) and their runs of positions, for each shape of
// reading a mask (p from sparse to dense): counts that end inside a step,
// around a run's 4096 values and across several runs, block limits inside,
// at and after a step, each against the trials: the values, nothing written
// past the room, and the state and failures where the scan stops.
TEST_P(ScanBernoulliOnEachTarget, WideStepsStopAtTheirLimitsAsTheTrialsDo) {
  const int counts[] = {1, 5, 40, 300, 4095, 4096, 4097, 9000};
  const std::int64_t blockLimits[] = {7, 8, 9, 16, 17, 203, 1000, INT64_MAX};
  for (const double p : {0.001, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5}) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    for (const std::uint32_t start : {1u, 0xFFFFFFFFu}) {
      const std::vector<std::int64_t> at = PlainSuccesses(start, p, 9000, 32 * 1000);
      for (const int count : counts) {
        for (const std::int64_t blocks : blockLimits) {
          ASSERT_NO_FATAL_FAILURE(ExpectScanAsTrials(at, start, p, threshold, count, blocks, 64));
        }
      }
    }
  }
}

// The compressed steps (p above 0.04) stop where the room leaves fewer
// than sixteen slots past a step's values, and a sample may end in any of a
// step's four vectors: every count up to a few steps' values, with the room
// the count gives and with one block more or less than a step's multiple,
// against the trials; nothing written past the room.
TEST_P(ScanBernoulliOnEachTarget, CompressedStepsEndInEveryVectorAndKeepToTheirRoom) {
  for (const double p : {0.05, 0.3, 0.7}) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    for (const std::uint32_t start : {1u, 0x9E3779B9u}) {
      const std::vector<std::int64_t> at = PlainSuccesses(start, p, 400, 0);
      for (int count = 1; count <= 400; ++count) {
        for (const std::int64_t blocks : {std::int64_t{3}, std::int64_t{9}, INT64_MAX}) {
          ASSERT_NO_FATAL_FAILURE(ExpectScanAsTrials(at, start, p, threshold, count, blocks, 32));
        }
      }
    }
  }
}

// The odd states on either side of the threshold met in every lane of two
// wide steps (512 draws), with room to spare, so that the wide steps read
// them: for each shape of reading a mask, a compare off by one state, a
// lane's multiplier off by one draw or a position off by one fails here.
TEST_P(ScanBernoulliOnEachTarget, TheStatesBesideTheThresholdInEveryLaneOfAWideStep) {
  for (const double p : {0.001, 0.01, 0.02, 0.05, 0.1, 0.2}) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    const int count = 16 + static_cast<int>(800 * p);
    const std::uint32_t succeeds = threshold | 1u;
    for (const std::uint32_t target : {succeeds, succeeds - 2u}) {
      for (int lane = 0; lane < 512; ++lane) {
        std::uint32_t start = target;
        for (int j = 0; j <= lane; ++j) start *= RandomState::kUnstep;
        const ScanWant want = WantFrom(PlainSuccesses(start, p, count, 0), start, count, INT64_MAX);
        std::vector<int> out(static_cast<std::size_t>(count));
        BernoulliScan scan{start, 0};
        ASSERT_EQ(ScanBernoulli(scan, threshold, count, INT64_MAX, out.data()), count);
        ASSERT_EQ(out, want.values) << p << " lane " << lane << " target " << target;
        ASSERT_EQ(scan.state, want.state) << p << " lane " << lane << " target " << target;
      }
    }
  }
}

// A scan of more than 2^30 draws, the most one run of positions holds, at a p
// so small that a few dozen successes lie in it: the failures carried from
// run to run, and the values across a run's end.
TEST_P(ScanBernoulliOnEachTarget, FailuresCarryAcrossRunsOfPositions) {
  const double p = 3e-8;
  const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
  const std::int64_t blocks = ((std::int64_t{1} << 30) + (std::int64_t{1} << 16) + 96) / 32;
  const std::uint32_t start = 12345u;
  const std::vector<std::int64_t> at = PlainSuccesses(start, p, 0, 32 * blocks);
  ASSERT_GT(at.size(), 8u);
  const ScanWant want = WantFrom(at, start, 1 << 20, blocks);
  std::vector<int> out(want.values.size() + 64);
  BernoulliScan scan{start, 0};
  const int got = ScanBernoulli(scan, threshold, 1 << 20, blocks, out.data());
  out.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(out, want.values);
  EXPECT_EQ(scan.state, want.state);
  EXPECT_EQ(scan.failures, want.failures);
}

// Every shape of scan at every p, not only the one the plan gives the
// target: the wide steps where successes crowd their words past the slots
// they write without a branch, the dense steps where a word seldom holds one.
// Counts and block limits around a word, a wide step and a run.
TEST_P(ScanBernoulliOnEachTarget, EveryShapeGivesTheTrialsAtEveryP) {
  const int counts[] = {1, 3, 17, 64, 65, 300, 4097};
  const std::int64_t blockLimits[] = {1, 2, 7, 8, 9, 130, INT64_MAX};
  for (const ScanSteps steps : {ScanSteps::kTwoPerWord, ScanSteps::kFourPerWord, ScanSteps::kDense}) {
    for (const double p : {0.002, 0.02, 0.1, 0.5, 0.93}) {
      const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
      for (const std::uint32_t start : {1u, 0x9E3779B9u}) {
        const std::vector<std::int64_t> at = PlainSuccesses(start, p, 4097, 32 * 130);
        for (const int count : counts) {
          for (const std::int64_t blocks : blockLimits) {
            ASSERT_NO_FATAL_FAILURE(ExpectScanAsTrials(at, start, p, threshold, count, blocks, 64, steps))
                << ScanStepsName(steps);
          }
        }
      }
    }
  }
}

// A scan that starts inside a value (failures carried from the stretch
// before) adds them to its first value only, in every shape and at p 1,
// where every draw succeeds.
TEST_P(ScanBernoulliOnEachTarget, FailuresCarriedInEndTheFirstValue) {
  for (const ScanSteps steps : {ScanSteps::kTwoPerWord, ScanSteps::kFourPerWord, ScanSteps::kDense}) {
    for (const double p : {1.0, 0.5, 0.01}) {
      const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
      g_randomState = 12345u;
      std::vector<int> want = PlainValues(0, 40, p);
      want[0] += 7;
      std::vector<int> got(want.size());
      BernoulliScan scan{12345u, 7};
      ASSERT_EQ(ScanBernoulliIn(steps, scan, threshold, 40, INT64_MAX, got.data()), 40);
      EXPECT_EQ(got, want) << ScanStepsName(steps) << " " << p;
      EXPECT_EQ(scan.state, g_randomState) << ScanStepsName(steps) << " " << p;
    }
  }
}

// Successes among the draws after `state`, trial by trial.
std::int64_t PlainCount(std::uint32_t state, double p, std::int64_t draws) {
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < draws; ++i) {
    state = RandomState::Step(state);
    count += RandomState::Uniform(state) >= 1.0 - p ? 1 : 0;
  }
  return count;
}

// Block counts around each lane set's step (two blocks, eight) and tail.
class CountBernoulliOnEachTarget : public OnEveryLaneIsa {};
INSTANTIATE_ON_EVERY_LANE_ISA(CountBernoulliOnEachTarget);

TEST_P(CountBernoulliOnEachTarget, SameAsTrialByTrial) {
  const std::int64_t blockCounts[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 64, 65, 257, 1000};
  for (const double p : {1.0, 0.5, 0.2, 0.05, 0.001}) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    for (const std::uint32_t seed : {1u, 12345u, 0xFFFFFFFFu, 0x80000001u}) {
      for (const std::int64_t blocks : blockCounts) {
        EXPECT_EQ(CountBernoulli(seed, threshold, blocks), PlainCount(seed, p, 32 * blocks))
            << p << " seed " << seed << " blocks " << blocks;
      }
    }
  }
}

// The odd states on either side of the threshold in every lane of the widest
// step (256 draws) and of the tail after it: a compare off by one state, or a
// lane's multiplier off by one draw, fails here.
TEST_P(CountBernoulliOnEachTarget, TheStatesBesideTheThresholdInEveryLane) {
  for (const double p : {0.5, 0.2, 0.1, 0.7, 0.001}) {
    const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
    const std::uint32_t succeeds = threshold | 1u;
    for (const std::uint32_t target : {succeeds, succeeds - 2u}) {
      for (int lane = 0; lane < 288; ++lane) {
        std::uint32_t start = target;
        for (int j = 0; j <= lane; ++j) start *= RandomState::kUnstep;
        for (const std::int64_t blocks : {std::int64_t{9}, std::int64_t{16}}) {
          ASSERT_EQ(CountBernoulli(start, threshold, blocks), PlainCount(start, p, 32 * blocks))
              << p << " lane " << lane << " target " << target << " blocks " << blocks;
        }
      }
    }
  }
}

}  // namespace
