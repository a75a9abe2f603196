// The counting kernels against loops written straight from the definitions:
// a virtual Draw per variate, NextUniform per draw, the cell rules by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/distributions.h"
#include "common/uniform.h"
#include "power/model/generator.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"

namespace {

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
    EXPECT_EQ(g_randomState, after) << s.name;
  }
}

TEST(Count, MergedSampleTestMatchesPlainLoop) {
  for (const Case& s : kCases) {
    auto stacks = MakeStacks(s);
    try {
      stacks->Merge();
    } catch (const MergeError&) {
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

PLevelsResult PlainPLevels(const Case& s, const Stacks& cells, int kPv, int cycles, double alpha) {
  PLevelsResult r;
  r.pvCounts.assign(kPv, 0);
  int hits = 0;
  for (int c = 0; c < cycles; ++c) {
    r.lastCounts = PlainCount(s, cells);
    const double t = PlainStatistic(cells, r.lastCounts);
    const double p = 1.0 - (1.0 - Chi2Tail(t, cells.mergedCount - 1));
    if (p < alpha) ++hits;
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
    EXPECT_EQ(cells->counts, expected.lastCounts) << s.name;
    EXPECT_EQ(g_randomState, expected.state) << s.name;
  }
}

}  // namespace
