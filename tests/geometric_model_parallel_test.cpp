/*
 * Checks that sampling split over threads, or done many trials at a time, gives the same numbers
 * bit for bit as a plain loop that draws one uniform after another. A comparison seeds
 * g_randomState, runs the plain version, keeps its results and final state, then seeds again and
 * runs the library version. The final state matters as much as the results, because the next run
 * continues from it. The tests share that global and the thread settings, so both have to be set
 * before the run that depends on them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/distributions.h"
#include "common/run_control.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/repeats.h"
#include "geometric/model/run_split.h"
#include "geometric/model/sample.h"

namespace {

// Compares bit patterns, so 0.0 and -0.0 differ and even a last-bit change from a reordered sum
// counts as a mismatch.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// --- The plain sequential evaluation, from the definitions. ---

std::vector<int> PlainValues(int method, int count, double p) {
  std::vector<int> values(static_cast<std::size_t>(count));
  for (int& value : values) {
    if (method == 0) {
      // A value of k costs k + 1 draws, since the successful trial draws too. How much of the
      // sequence a sample uses is therefore unknown until it has been drawn.
      int k = 0;
      while (NextUniform() < 1.0 - p) ++k;
      value = k;
    } else if (method == 1) {
      // One draw per value: with p = 0.5 and a draw of 0.2 the quotient is about 2.32 and the
      // value 2. With p = 1 the divisor is minus infinity and the value is 0.
      value = static_cast<int>(std::floor(std::log(NextUniform()) / std::log(1.0 - p)));
    } else {
      // Any method other than 0 and 1 lands here. One draw is held against a running sum: with p =
      // 0.5 and u = 0.8 the sum goes 0.5, 0.75, 0.875 and k ends at 2.
      const double u = NextUniform();
      int k = 0;
      double term = p;
      double cum = p;
      while (u >= cum) {
        term = term * (1.0 - p);
        cum = cum + term;
        ++k;
      }
      value = k;
    }
  }
  return values;
}

// Chi-square test of the values against a geometric distribution with parameter pHyp. The order of
// the arithmetic is part of the reference: results are compared by bits, and an algebraically
// equal formula could round differently.
double PlainPValue(const std::vector<int>& values, double pHyp) {
  const int n = static_cast<int>(values.size());
  int largest = 0;
  for (const int v : values) largest = v > largest ? v : largest;
  const int cells = largest + 1;
  std::vector<double> expected(static_cast<std::size_t>(cells));
  expected[0] = pHyp * n;
  for (int k = 1; k < cells; ++k) expected[k] = expected[k - 1] * (1.0 - pHyp);
  std::vector<double> observed(static_cast<std::size_t>(cells), 0.0);
  for (const int v : values) observed[v] += 1;
  std::vector<int> S(observed.size());
  std::vector<double> E(expected);
  for (int k = 0; k < cells; ++k) S[k] = static_cast<int>(observed[k]);
  // The expected counts stop at the largest value seen, so the tail beyond it is missing and the
  // last cell takes it. For n = 100, pHyp = 0.5 and four cells they sum to 93.75, and the last one
  // rises from 6.25 to 12.5.
  double d = 0.0;
  for (int k = 0; k < cells; ++k) d = d + (observed[k] - expected[k]);
  E[cells - 1] = E[cells - 1] + d;
  // A cell below 5 absorbs its right neighbours until it reaches 5, so {6, 4, 3} becomes {6, 7,
  // 0}. If the cells run out first, the group joins the cell on its left, so {6, 3, 1} becomes
  // {10, 0, 0}. The observed counts in S move in step.
  for (int i = 0; i <= cells - 2; ++i) {
    if (E[i] < 5) {
      int j = i + 1;
      for (;;) {
        if (j >= cells) {
          if (i > 0) {  // a whole table below 5 stays one group
            E[i - 1] = E[i - 1] + E[i];
            E[i] = 0;
            S[i - 1] = S[i - 1] + S[i];
            S[i] = 0;
          }
          break;
        }
        E[i] = E[i] + E[j];
        E[j] = 0;
        S[i] = S[i] + S[j];
        S[j] = 0;
        j = j + 1;
        if (E[i] >= 5) break;
      }
    }
  }
  double chi2 = 0.0;
  int df = 0;
  for (int k = 0; k < cells; ++k) {
    // Absorbed cells were set to exactly 0, so the comparison picks out the groups that remain.
    if (E[k] != 0) {
      df = df + 1;
      chi2 = chi2 + (S[k] - E[k]) * (S[k] - E[k]) / E[k];
    }
  }
  df = df - 1;
  // Not reduced to the tail alone, because 1 - (1 - x) drops the low bits of a small x: a tail of
  // 1e-20 comes out as exactly 0.
  return 1 - (1 - Chi2Tail(chi2, df));
}

std::vector<double> PlainRepeatTests(int repeats, int method, int n, double p, double pHyp) {
  std::vector<double> pv;
  pv.reserve(static_cast<std::size_t>(repeats));
  // Sample r begins where sample r - 1 stopped in the random sequence. A split run has to find
  // that position before another thread can make sample r.
  for (int r = 0; r < repeats; ++r) pv.push_back(PlainPValue(PlainValues(method, n, p), pHyp));
  return pv;
}

// The ends are fixed without counting; between them the share is hits over all values, so 3 hits
// among 40 give 0.075.
double PlainShare(const std::vector<double>& values, double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  int hits = 0;
  for (const double v : values) hits += v <= x ? 1 : 0;
  return static_cast<double>(hits) / static_cast<double>(values.size());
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

// No repeat count here is a multiple of 3 or 8, so whole samples cannot be shared out equally
// among that many threads. Method 9 takes the same branch as method 2.
const RunCase kRuns[] = {
    {"tests bernoulli", Experiment::kRepeatTests, 0, 150, 37, 0.3, 0.3},
    {"tests bernoulli sparse", Experiment::kRepeatTests, 0, 40, 29, 0.01, 0.02},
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
};

std::vector<double> Plain(const RunCase& c) {
  switch (c.experiment) {
    case Experiment::kRepeatTests:
      return PlainRepeatTests(c.repeats, c.method, c.sampleSize, c.p, c.second);
    case Experiment::kPLevels: {
      const std::vector<double> pv = PlainRepeatTests(c.repeats, c.method, c.sampleSize, c.p, c.second);
      std::vector<double> curve(21);
      for (int i = 0; i < 21; ++i) curve[i] = PlainShare(pv, static_cast<double>(i) / 20.0);
      return curve;
    }
    case Experiment::kPower: {
      // Both ends stay 1 without drawing. The inner points take fresh samples in ascending order
      // of i, so 13 repeats use 19 * 13 = 247 samples.
      std::vector<double> curve(21, 1.0);
      for (int i = 1; i <= 19; ++i) {
        curve[i] = PlainShare(PlainRepeatTests(c.repeats, c.method, c.sampleSize, c.p, i / 20.0), c.second);
      }
      return curve;
    }
  }
  return {};
}

std::vector<double> RunFast(const RunCase& c) {
  if (c.experiment == Experiment::kRepeatTests) {
    // No p-value is -1, so an entry that is left unwritten fails the comparison.
    std::vector<double> pv(static_cast<std::size_t>(c.repeats), -1.0);
    RepeatTests(pv.data(), c.repeats, c.method, c.sampleSize, c.p, c.second);
    return pv;
  }
  Repeats r(0.5, 0.5, 0.05);
  if (c.experiment == Experiment::kPLevels) {
    r.Configure(c.sampleSize, c.repeats, c.method, c.p, c.second, 0.05);
    r.RunPLevels();
  } else {
    r.Configure(c.sampleSize, c.repeats, c.method, c.p, 0.5, c.second);
    r.RunPower();
  }
  return r.curve;
}

// Splits every run, however small, and restores the defaults afterwards.
class ThreadCountGuard {
 public:
  ThreadCountGuard() : work_(MinimumWorkPerThread()) { SetMinimumWorkPerThread(0); }
  // Also runs when a failed ASSERT returns from the test early, so the settings do not leak into
  // the next test.
  ~ThreadCountGuard() {
    SetThreadCount(0);
    SetMinimumWorkPerThread(work_);
  }

 private:
  std::int64_t work_;
};

TEST(ParallelRuns, IdenticalForEveryThreadCount) {
  ThreadCountGuard guard;
  for (const auto& c : kRuns) {
    // Start somewhere other than 1 too, so the jumps do not start from the seed.
    for (const std::uint32_t seed : {1u, 0x9E3779B9u}) {
      g_randomState = seed;
      const std::vector<double> plain = Plain(c);
      // Equal final states show that a split run advanced the sequence by exactly the draws the
      // plain run used, whichever thread finished last.
      const std::uint32_t plainState = g_randomState;
      for (const int threads : {1, 2, 3, 8}) {
        SetThreadCount(threads);
        g_randomState = seed;
        const std::vector<double> result = RunFast(c);
        const std::string name = std::string(c.name) + " threads " + std::to_string(threads);
        ASSERT_EQ(result.size(), plain.size()) << name;
        for (std::size_t i = 0; i < plain.size(); ++i)
          EXPECT_TRUE(SameBits(result[i], plain[i])) << name << " " << i;
        EXPECT_EQ(g_randomState, plainState) << name;
      }
    }
  }
}

// A Bernoulli run many times longer than the window of stretches it scans
// at once, so stretches are released and their storage taken again.
TEST(ParallelRuns, BernoulliLongerThanTheWindow) {
  ThreadCountGuard guard;
  // 4.6 million values at p = 0.6 take about 4.6 / 0.6 = 7.7 million draws.
  const int n = 20000, repeats = 230;
  SeedFixed();
  const std::vector<double> plain = PlainRepeatTests(repeats, 0, n, 0.6, 0.6);
  const std::uint32_t plainState = g_randomState;
  for (const int threads : {1, 3}) {
    SetThreadCount(threads);
    SeedFixed();
    std::vector<double> pv(repeats);
    RepeatTests(pv.data(), repeats, 0, n, 0.6, 0.6);
    for (int r = 0; r < repeats; ++r) EXPECT_TRUE(SameBits(pv[r], plain[r])) << threads << " " << r;
    EXPECT_EQ(g_randomState, plainState) << threads;
  }
}

// The request is made before either run, and both must see it ahead of their first draw. SeedFixed
// leaves the state at 1, so a state that is still 1 means nothing was drawn.
TEST(ParallelRuns, CancelledBeforeStartDrawsNothing) {
  ThreadCountGuard guard;
  for (const int threads : {1, 4}) {
    for (const int method : {0, 1, 2}) {
      SetThreadCount(threads);
      RunControl control;
      control.RequestCancel();
      SeedFixed();
      Repeats r(0.5, 0.5, 0.05);
      r.Configure(100, 50, method, 0.5, 0.5, 0.05);
      r.RunPLevels(&control);
      r.RunPower(&control);
      EXPECT_EQ(g_randomState, 1u) << threads << " " << method;
    }
  }
}

// Cancelled part way, a split run stops after a whole number of samples.
TEST(ParallelRuns, CancelledPartWayStopsBetweenSamples) {
  ThreadCountGuard guard;
  SetThreadCount(3);
  for (const int method : {0, 1}) {
    const int n = 300, repeats = 3000;
    const double p = 0.1;
    SeedFixed();
    RunControl control;
    // The request comes from a second thread once a fifth of the work is reported, so the stopping
    // point varies from run to run. The loop ends only if RepeatTests reports progress, and join
    // waits for it.
    std::thread canceller([&] {
      while (control.Fraction() < 0.2) std::this_thread::yield();
      control.RequestCancel();
    });
    std::vector<double> pv(repeats);
    RepeatTests(pv.data(), repeats, method, n, p, p, &control);
    canceller.join();
    const std::uint32_t stopped = g_randomState;
    SeedFixed();
    // Replaying whole samples from the same seed must reach the stored state. Bernoulli samples
    // differ in how many draws they use, so the boundary cannot be computed from n. A run that
    // finished before the request took effect passes as well.
    bool onBoundary = g_randomState == stopped;
    for (int r = 0; r < repeats && !onBoundary; ++r) {
      PlainValues(method, n, p);
      onBoundary = g_randomState == stopped;
    }
    EXPECT_TRUE(onBoundary) << method;
    // Rules out a run that stopped before its first sample, which the boundary check alone would
    // accept.
    EXPECT_NE(stopped, 1u) << method;
  }
}

TEST(ParallelRuns, ProgressReachesTheWhole) {
  ThreadCountGuard guard;
  for (const int method : {0, 1}) {
    SetThreadCount(4);
    RunControl control;
    Repeats r(0.5, 0.5, 0.05);
    r.Configure(100, 30, method, 0.5, 0.5, 0.05);
    r.RunPower(&control);
    // Compared exactly, so the reported work has to add up to the full total over all hypotheses.
    EXPECT_EQ(control.Fraction(), 1.0) << method;
  }
}

// --- Lanes ---

TEST(BernoulliThreshold, SplitsTheStatesAtOneMinusP) {
  for (const double p : {1.0, 0.999, 0.5, 0.3, 0.05, 1e-3, kSmallestP}) {
    // The threshold is the lowest state whose uniform is no longer below 1 - p: states under it
    // are failures and the rest successes, so a trial can be decided by comparing integers.
    const std::uint64_t t = BernoulliThreshold(p);
    // Fitting below 2^32 makes the narrowing to 32 bits lossless. Only p = 0 among the values
    // tested needs 2^32 itself, hence the 64-bit result.
    ASSERT_LT(t, std::uint64_t{1} << 32) << p;
    const auto at = static_cast<std::uint32_t>(t);
    EXPECT_FALSE(UniformOf(at) < 1.0 - p) << p;
    // With p = 1 the threshold is 0, and at - 1 would wrap round to the largest state.
    if (at > 0) {
      EXPECT_TRUE(UniformOf(at - 1) < 1.0 - p) << p;
    }
  }
  EXPECT_EQ(BernoulliThreshold(1.0), 0u);
  EXPECT_EQ(BernoulliThreshold(0.0), std::uint64_t{1} << 32);  // no state succeeds
}

// AVX2 is added only where BestLanes reports it, so the portable lanes are tested on every machine
// and AVX2 is not requested on one that lacks it.
std::vector<Lanes> AllLanes() {
  std::vector<Lanes> lanes{Lanes::kPortable};
  if (BestLanes() == Lanes::kAvx2) lanes.push_back(Lanes::kAvx2);
  return lanes;
}

TEST(ScanBernoulli, SameValuesAndStateAsTrialByTrial) {
  struct Row {
    double p;
    int count;
  };
  const Row rows[] = {{0.5, 1000}, {0.05, 700}, {0.93, 333}, {1.0, 65}, {0.3, 1}, {kSmallestP, 3}};
  for (const Lanes lanes : AllLanes()) {
    for (const auto& row : rows) {
      for (const std::uint32_t seed : {1u, 12345u, 0xFFFFFFFFu}) {
        g_randomState = seed;
        const std::vector<int> plain = PlainValues(0, row.count, row.p);
        const std::uint32_t plainState = g_randomState;
        BernoulliScan scan{seed, 0};
        std::vector<int> values(static_cast<std::size_t>(row.count));
        const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(row.p));
        // INT64_MAX lifts the block limit, so the value count is what ends this scan.
        EXPECT_EQ(ScanBernoulli(scan, threshold, row.count, INT64_MAX, values.data(), lanes), row.count);
        EXPECT_EQ(values, plain) << row.p;
        // The state must stand right after the last wanted success, not at the end of the block of
        // trials in which it fell.
        EXPECT_EQ(scan.state, plainState) << row.p;
        EXPECT_EQ(scan.failures, 0) << row.p;
      }
    }
  }
}

// Scanning a fixed number of blocks at a time, the failures of the value in
// progress carry over, and the values join up to the trial-by-trial stream.
TEST(ScanBernoulli, BlockLimitedScansJoinUp) {
  for (const Lanes lanes : AllLanes()) {
    for (const double p : {0.5, 0.02, 0.001}) {
      SeedFixed();
      const std::vector<int> plain = PlainValues(0, 300, p);
      const auto threshold = static_cast<std::uint32_t>(BernoulliThreshold(p));
      BernoulliScan scan{1u, 0};
      std::vector<int> values;
      // Seven blocks of 32 trials hold at most 224 successes, so the buffer is large enough even
      // if each trial succeeds.
      std::vector<int> buffer(std::size_t{32} * 7);
      std::uint64_t draws = 0;
      while (values.size() < plain.size()) {
        // At p = 0.001 most scans of 224 trials find no success and return 0; scan then has to
        // carry the failures on until a later call completes the value.
        const int got = ScanBernoulli(scan, threshold, 1 << 30, 7, buffer.data(), lanes);
        values.insert(values.end(), buffer.begin(), buffer.begin() + got);
        draws += std::uint64_t{32} * 7;
        // A scan ended by the block limit moves the state by whole blocks, 224 draws a call,
        // whether or not its last trial completed a value.
        EXPECT_EQ(scan.state, Advance(1u, draws));
      }
      // The last scan may complete more values than were asked for, so the surplus is cut before
      // comparing.
      values.resize(plain.size());
      EXPECT_EQ(values, plain) << p;
    }
  }
}

}  // namespace
