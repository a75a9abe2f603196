// The counting kernels against loops written straight from the definitions:
// a virtual Draw per variate, NextUniform per draw, the cell rules by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/distributions.h"
#include "common/run_control.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "power/model/generator.h"
#include "power/model/lanes.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"

namespace {

// Expected results come from simple loops that draw one uniform at a time, and the counting
// kernels must reproduce them exactly. A case builds a generator and a set of cells. The plain
// loop runs from a seed, g_randomState is set back to that seed, and the kernel runs; then counts,
// statistics and the final state are compared. Both sides read the merged cells and probabilities
// from the same Stacks object, so these tests check counting and not the merging itself. The seed,
// thread count and lane set are shared global state, so each run must set what it relies on.
struct Case {
  const char* name;
  int method;       // 0 maximum, 1 inverse
  bool equalWidth;  // StacksH, else StacksQ
  int k, nEmp, nTh, N;
};

std::unique_ptr<Generator> MakeGenerator(const Case& s) {
  if (s.method == 0) return std::make_unique<GeneratorMax>(s.nEmp);
  return std::make_unique<GeneratorF_1>(s.nEmp);
}

std::unique_ptr<Stacks> MakeStacks(const Case& s) {
  if (s.equalWidth) return std::make_unique<StacksH>(s.k, s.nTh, s.N);
  return std::make_unique<StacksQ>(s.k, s.nTh, s.N);
}

// The first draw of the maximum method is taken before the loop, so nEmp of 0 and of 1 both use
// one uniform, while 5 uses five. The inverse method uses one uniform whatever nEmp is. The number
// and order of draws matter because the tests compare the final random state.
double PlainVariate(const Case& s) {
  if (s.method == 0) {
    double r = NextUniform();
    for (int i = 1; i < s.nEmp; ++i) {
      const double u = NextUniform();
      if (u > r) r = u;
    }
    return r;
  }
  return std::pow(NextUniform(), 1.0 / s.nEmp);
}

// With k = 10, nTh = 5 and x = 0.95, equal width gives cell 9, while the quantile rule gives
// 0.95^5 = 0.774 and so cell 7. The remainder sends a product that reaches k to cell 0. The equal
// width branch has no such wrap and needs x below 1.
int PlainCell(const Case& s, double x) {
  if (s.equalWidth) return static_cast<int>(s.k * x);
  return static_cast<int>(s.k * IntPow(x, s.nTh)) % s.k;
}

// One sample counted the plain way into merged cells described by `stacks`.
std::vector<int> PlainCount(const Case& s, const Stacks& stacks) {
  std::vector<int> counts(stacks.mergedCount, 0);
  for (int v = 0; v < s.N; ++v) ++counts[stacks.cellMap[PlainCell(s, PlainVariate(s))]];
  return counts;
}

// Sums (expected - counted)^2 / expected over the merged cells: 10 expected and 7 counted adds
// 0.9. Callers compare the result for exact equality, so regrouping the arithmetic or changing the
// order of the cells could break them through rounding alone.
double PlainStatistic(const Stacks& stacks, const std::vector<int>& counts) {
  double t = 0.0;
  for (int g = 0; g < stacks.mergedCount; ++g) {
    const double e = stacks.sampleSize * stacks.probabilities[g];
    t += (e - counts[g]) * (e - counts[g]) / e;
  }
  return t;
}

const Case kCases[] = {
    {"max equal width defaults", 0, true, 10, 5, 5, 100},
    {"max quantile defaults", 0, false, 10, 5, 5, 100},
    {"inverse equal width defaults", 1, true, 10, 5, 5, 100},
    {"inverse quantile", 1, false, 7, 3, 4, 57},
    {"max n1", 0, true, 5, 1, 1, 30},
    {"max large n against small", 0, false, 20, 40, 3, 333},
    {"max n0 draws once", 0, true, 5, 0, 1, 40},
    {"inverse many cells", 1, true, 50, 2, 2, 1000},
};

TEST(Count, SampleMatchesPlainLoop) {
  for (const Case& s : kCases) {
    auto stacks = MakeStacks(s);
    auto generator = MakeGenerator(s);
    g_randomState = 2654435769u;
    const std::vector<int> expected = PlainCount(s, *stacks);
    const std::uint32_t after = g_randomState;

    g_randomState = 2654435769u;
    stacks->counts.assign(s.k, 7);  // stale counts must be cleared
    stacks->Count(*generator);
    EXPECT_EQ(stacks->counts, expected) << s.name;
    // Equal final states show that the kernel used up exactly as many draws as the plain loop,
    // which equal counts alone would not prove.
    EXPECT_EQ(g_randomState, after) << s.name;
  }
}

TEST(Count, MergedSampleTestMatchesPlainLoop) {
  for (const Case& s : kCases) {
    auto stacks = MakeStacks(s);
    try {
      stacks->Merge();
    } catch (const MergeError&) {
      // A case whose cells cannot be merged is passed over here; its unmerged counts are still
      // compared in SampleMatchesPlainLoop.
      continue;
    }
    auto generator = MakeGenerator(s);
    g_randomState = 99u;
    const std::vector<int> expected = PlainCount(s, *stacks);
    const double t = PlainStatistic(*stacks, expected);
    const std::uint32_t after = g_randomState;

    g_randomState = 99u;
    stacks->Count(*generator);
    EXPECT_EQ(stacks->counts, expected) << s.name;
    EXPECT_EQ(stacks->Statistic(), t) << s.name;
    EXPECT_EQ(g_randomState, after) << s.name;
  }
}

struct PLevelsResult {
  std::vector<int> pvCounts;
  std::vector<int> lastCounts;
  double rejectRate = 0;
  std::uint32_t state = 0;
};

// Starts from whatever g_randomState holds, so the caller seeds it first. Samples follow one
// another in a single stream, and cycles must be above zero for the rate to be defined.
PLevelsResult PlainPLevels(const Case& s, const Stacks& cells, int kPv, int cycles, double alpha) {
  PLevelsResult r;
  r.pvCounts.assign(kPv, 0);
  int hits = 0;
  for (int c = 0; c < cycles; ++c) {
    r.lastCounts = PlainCount(s, cells);
    const double t = PlainStatistic(cells, r.lastCounts);
    // The double subtraction is not a no-op: a tail of 1e-20 becomes exactly 0. Simplifying it
    // could change p in its last bits, and with it a bin or a rejection.
    const double p = 1.0 - (1.0 - Chi2Tail(t, cells.mergedCount - 1));
    if (p < alpha) ++hits;
    // With kPv = 13, p = 0.5 falls in bin 6, and p = 1 gives 13, which wraps to bin 0.
    ++r.pvCounts[static_cast<int>(kPv * p) % kPv];
  }
  r.rejectRate = static_cast<double>(hits) / cycles;
  r.state = g_randomState;
  return r;
}

TEST(Count, PLevelsRunMatchesPlainLoop) {
  for (const Case& s : kCases) {
    auto cells = MakeStacks(s);
    try {
      cells->Merge();
    } catch (const MergeError&) {
      continue;
    }
    auto generator = MakeGenerator(s);
    g_randomState = 1u;
    const PLevelsResult expected = PlainPLevels(s, *cells, 13, 37, 0.2);

    g_randomState = 1u;
    GeneratorP_values pv(generator.get(), cells.get());
    StacksPV bins(13, 37, 0.2);
    bins.Count(pv);
    EXPECT_EQ(bins.counts, expected.pvCounts) << s.name;
    EXPECT_EQ(bins.rejectRate, expected.rejectRate) << s.name;
    // The cells are left holding the sample of the last test, not a total over the run.
    EXPECT_EQ(cells->counts, expected.lastCounts) << s.name;
    EXPECT_EQ(g_randomState, expected.state) << s.name;
  }
}

// A row's total is cycles times N: 67 times 1000 is 67,000, above 2^16 = 65,536, while 101 times
// 100 is only 10,100. Changing either number can move a row to the other side of that limit.
struct RunRow {
  Case setup;
  int kPv, cycles;
  double alpha;
  int blockSize;  // 0: chosen by the run
};

// Runs counting 2^16 variates or more use the state table.
const RunRow kRuns[] = {
    {{"max H defaults", 0, true, 10, 5, 5, 100}, 50, 101, 0.2, 7},
    {{"max Q defaults", 0, false, 10, 5, 5, 100}, 50, 101, 0.2, 3},
    {{"inverse H", 1, true, 10, 5, 5, 100}, 20, 53, 0.2, 5},
    {{"inverse Q", 1, false, 7, 3, 4, 57}, 10, 31, 0.5, 4},
    {{"max H one test per block", 0, true, 12, 33, 30, 71}, 9, 29, 0.3, 1},
    {{"max Q table", 0, false, 20, 50, 50, 1000}, 50, 67, 0.2, 9},
    {{"max H table", 0, true, 20, 50, 50, 1000}, 50, 67, 0.2, 10},
    {{"inverse H table", 1, true, 20, 3, 3, 700}, 50, 101, 0.05, 11},
    {{"inverse Q table", 1, false, 10, 5, 5, 1000}, 30, 70, 0.2, 13},
    {{"max n1 Q table", 0, false, 40, 1, 2, 1300}, 50, 60, 0.5, 7},
    {{"block larger than run", 0, true, 10, 5, 5, 100}, 50, 20, 0.2, 1000},
    {{"max chosen blocks", 0, true, 20, 50, 50, 1000}, 50, 200, 0.2, 0},
    {{"inverse chosen blocks", 1, false, 10, 5, 5, 10000}, 50, 120, 0.2, 0},
};

TEST(Count, PLevelsRunIsTheSameOnAnyThreads) {
  const LaneIsa isas[] = {LaneIsa::kPortable, LaneIsa::kAvx2};
  for (const RunRow& r : kRuns) {
    const Case& s = r.setup;
    auto cells = MakeStacks(s);
    // No MergeError is caught here, so each row of kRuns must have cells that can be merged.
    cells->Merge();
    auto generator = MakeGenerator(s);
    g_randomState = 12345u;
    // Computed once per row, since the result may not depend on the lane set, the thread count or
    // the block size.
    const PLevelsResult expected = PlainPLevels(s, *cells, r.kPv, r.cycles, r.alpha);
    for (LaneIsa isa : isas) {
      SetLaneIsa(isa);
      for (int threads : {1, 2, 3, 8}) {
        SetThreadCount(threads);
        g_randomState = 12345u;
        GeneratorP_values pv(generator.get(), cells.get());
        StacksPV bins(r.kPv, r.cycles, r.alpha);
        bins.blockSize = r.blockSize;
        RunControl control;
        bins.SetRunControl(&control);
        bins.Count(pv);
        const std::string where = std::string(s.name) + " threads " + std::to_string(threads) +
                                  (isa == LaneIsa::kAvx2 ? " avx2" : " portable");
        EXPECT_EQ(bins.counts, expected.pvCounts) << where;
        EXPECT_EQ(bins.rejectRate, expected.rejectRate) << where;
        // This must be the sample of the last test in sequence, whichever thread finishes last.
        EXPECT_EQ(cells->counts, expected.lastCounts) << where;
        EXPECT_EQ(g_randomState, expected.state) << where;
        EXPECT_EQ(control.Fraction(), 1.0) << where;
      }
    }
  }
  // The loops leave 8 threads and the last lane set in force, so both are reset for the tests that
  // follow.
  SetThreadCount(0);
  SetLaneIsa(BestLaneIsa());
}

TEST(Count, StoppedPLevelsRunIsIncomplete) {
  const Case s{"max", 0, true, 10, 5, 5, 100};
  auto cells = MakeStacks(s);
  cells->Merge();
  auto generator = MakeGenerator(s);
  for (int threads : {1, 4}) {
    SetThreadCount(threads);
    RunControl control;
    // Cancelled before Count begins, so the stop does not depend on timing.
    control.RequestCancel();
    GeneratorP_values pv(generator.get(), cells.get());
    StacksPV bins(10, 500, 0.2);
    bins.blockSize = 10;
    bins.SetRunControl(&control);
    g_randomState = 5u;
    bins.Count(pv);
    // A rate of -1 marks an unfinished run, as a real rate lies between 0 and 1.
    EXPECT_EQ(bins.rejectRate, -1.0) << threads;
    EXPECT_LT(control.Fraction(), 1.0) << threads;
    // Stopped before its first test, a run on one thread has drawn nothing.
    if (threads == 1) {
      EXPECT_EQ(g_randomState, 5u);
    }
  }
  SetThreadCount(0);
}

}  // namespace
