/*
 * Checks the cells variates are counted in, from their layout to the p-value. Building gives k
 * cells with probabilities and edges; merging joins neighbours until each group expects enough
 * variates, and from then on counts, probabilities and edges are indexed by group, with cellMap
 * leading from cell to group. The statistic and its p-value are computed on the merged cells. The
 * last tests check what the generators draw, and that counting depends on no state but the one
 * passed in.
 */
#include "power/model/stacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/distributions.h"
#include "common/uniform.h"
#include "power/model/generator.h"
#include "tests/sequence_support.h"

namespace {

// Cells with chosen probabilities, to place group sums exactly on the threshold.
class FixedStacks : public Stacks {
 public:
  // The base is initialized before p_, so p.size() is read before p is moved from. Build runs in
  // this constructor's body, not the base's, because it needs this class's overrides and a filled
  // p_.
  FixedStacks(std::vector<double> p, int N) : Stacks(static_cast<int>(p.size()), 1, N), p_(std::move(p)) {
    Build();
  }
  int CellOf(double x) const override { return static_cast<int>(cellCount * x); }
  CountShape Shape() const override { return CountShape::kOther; }
  void FillProbabilities() override { probabilities = p_; }
  // Writes by index, so edges must already hold cellCount + 1 elements when this is called.
  void FillEdges() override {
    for (int i = 0; i <= cellCount; ++i) edges[i] = static_cast<double>(i) / cellCount;
  }

 private:
  std::vector<double> p_;
};

// A bool argument matches this overload exactly, ahead of the factory of the same name that takes
// an int for the kind of cells.
std::unique_ptr<Stacks> MakeStacks(bool equalWidth, int k, int n, int N) {
  if (equalWidth) return std::make_unique<StacksH>(k, n, N);
  return std::make_unique<StacksQ>(k, n, N);
}

TEST(Stacks, EqualWidthDefaultsMergeToFiveCells) {
  StacksH s(10, 5, 100);
  // In percent, cell i holds ((i + 1)/10)^5 - (i/10)^5: the last one is 1 - 0.9^5 = 40.951 %.
  const double expected[] = {0.001, 0.031, 0.211, 0.781, 2.101, 4.651, 9.031, 15.961, 26.281, 40.951};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(100 * s.probabilities[i], expected[i], 1e-12) << i;

  s.Merge();
  EXPECT_EQ(s.mergedCount, 5);
  // With N = 100 the percentages are also the expected frequencies. Cells 0 to 4 sum to 3.125, and
  // cell 5 lifts that to 7.776, which closes the first group; each later cell exceeds 5 alone.
  EXPECT_EQ(s.cellMap, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  const double p[] = {0.07776, 0.09031, 0.15961, 0.26281, 0.40951};
  ASSERT_EQ(s.probabilities.size(), 5u);
  for (int g = 0; g < 5; ++g) EXPECT_NEAR(s.probabilities[g], p[g], 1e-15) << g;
  EXPECT_EQ(s.edges, (std::vector<double>{0, 0.6, 0.7, 0.8, 0.9, 1}));
  EXPECT_EQ(s.counts, std::vector<int>(5, 0));
  EXPECT_EQ(s.mergedCount - 1, 4);
}

TEST(Stacks, EquiprobableDefaultsStayUnmerged) {
  StacksQ s(10, 5, 100);
  s.Merge();
  EXPECT_EQ(s.mergedCount, 10);
  ASSERT_EQ(s.edges.size(), 11u);
  // The maximum of five uniforms has the distribution function x^5, so the edge below which i/10
  // of them fall is the fifth root of i/10.
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(s.edges[i], std::pow(i / 10.0, 1.0 / 5)) << i;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.cellMap[i], i);
    EXPECT_EQ(s.probabilities[i], 0.1);
  }
}

struct MergeRow {
  const char* name;
  bool equalWidth;
  int k, n, N;
  std::vector<int> cellMap;
  std::vector<double> edges;
};

// In the first row, 11 cells expect 30 * 0.55^3 = 4.99 and stay open; the twelfth makes 6.48 and
// closes the group. The tail is gathered from the end: cell 19 expects 4.28, with cell 18 it is
// 8.13. Cell 17, at 3.45, cannot close a group and joins the tail. In the second row each cell
// expects 4, so cells 3 and 4 form the tail and cell 2 is left over to join it.
TEST(Stacks, MergeGroups) {
  const MergeRow rows[] = {
      {"k20 n3 N30",
       true,
       20,
       3,
       30,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3},
       {0, 0.6, 0.75, 0.85, 1}},
      {"k5 n1 N20 tail of two cells", true, 5, 1, 20, {0, 0, 1, 1, 1}, {0, 0.4, 1}},
      {"equiprobable k5 n3 N100", false, 5, 3, 100, {0, 1, 2, 3, 4}, {}},
  };
  for (const MergeRow& r : rows) {
    auto s = MakeStacks(r.equalWidth, r.k, r.n, r.N);
    const std::vector<double> before = s->probabilities;
    s->Merge();
    EXPECT_EQ(s->cellMap, r.cellMap) << r.name;
    EXPECT_EQ(s->mergedCount, r.cellMap.back() + 1) << r.name;
    // Empty edges in a row mean that they are not compared.
    if (!r.edges.empty()) {
      EXPECT_EQ(s->edges, r.edges) << r.name;
    }
    // Every merged probability is the sum of its cells', taken in order.
    std::vector<double> sums(s->mergedCount, 0.0);
    for (int i = 0; i < r.k; ++i) sums[r.cellMap[i]] += before[i];
    EXPECT_EQ(s->probabilities, sums) << r.name;
  }
}

// The probabilities are multiples of 1/32 and N is 32, so the expected frequencies are exact in
// binary and a sum of 5 really equals the limit.
TEST(Stacks, ForwardGroupNeedsMoreThanFiveTailAtLeastFive) {
  // Expected frequencies 3, 3, 3, 3, 5 with N = 32: a forward pair makes 6 and
  // closes, the last cell alone makes exactly 5 and forms the tail.
  FixedStacks a({3 / 32.0, 3 / 32.0, 3 / 32.0, 3 / 32.0, 5 / 32.0}, 32);
  a.Merge();
  EXPECT_EQ(a.cellMap, (std::vector<int>{0, 0, 1, 1, 2}));

  // Forward groups of exactly 5 stay open and run into the tail.
  FixedStacks b({5 / 32.0, 5 / 32.0, 5 / 32.0, 5 / 32.0}, 32);
  // Cells 0 and 1 close at 10. Cell 3 alone is the tail with 5, and cell 2, also at 5, is not
  // above the limit and joins it.
  b.Merge();
  EXPECT_EQ(b.cellMap, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(b.edges, (std::vector<double>{0, 0.5, 1}));
}

TEST(Stacks, NoDegreeOfFreedomLeavesUnmergedArrays) {
  StacksH s(5, 5, 10);
  // Nonzero counts, so that clearing them would show.
  s.counts = {1, 0, 2, 3, 4};
  const auto p = s.probabilities;
  const auto e = s.edges;
  try {
    s.Merge();
    FAIL() << "no exception";
  } catch (const MergeError& error) {
    EXPECT_STREQ(error.what(), "d.f. == 0!");
  }
  // Cells 0 to 3 expect only 3.28 together and run into the tail, leaving one group. When this
  // error is thrown, mergedCount and cellMap already describe that group while the other arrays
  // still have five cells, so they must not be used together until Build has run.
  EXPECT_EQ(s.mergedCount, 1);
  EXPECT_EQ(s.cellMap, std::vector<int>(5, 0));
  EXPECT_EQ(s.probabilities, p);
  EXPECT_EQ(s.edges, e);
  EXPECT_EQ(s.counts, (std::vector<int>{1, 0, 2, 3, 4}));
}

TEST(Stacks, TailReachingCellOneChangesNothing) {
  // Six expected variates spread over five cells: the tail needs all but cell 0.
  StacksH s(5, 1, 6);
  const auto p = s.probabilities;
  try {
    s.Merge();
    FAIL() << "no exception";
  } catch (const MergeError& error) {
    // Each cell expects 1.2, so cells 4 down to 1 reach only 4.8, short of 5. This message has no
    // exclamation mark, which tells it from the other failure, and here mergedCount and cellMap
    // keep their unmerged values too.
    EXPECT_STREQ(error.what(), "d.f. == 0");
  }
  EXPECT_EQ(s.mergedCount, 5);
  EXPECT_EQ(s.cellMap, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(s.probabilities, p);
  EXPECT_EQ(s.edges.size(), 6u);
}

TEST(Stacks, BuildRestoresUnmergedCells) {
  StacksH s(10, 5, 100);
  s.Merge();
  s.Build();
  EXPECT_EQ(s.mergedCount, 10);
  EXPECT_EQ(s.probabilities.size(), 10u);
  EXPECT_EQ(s.edges.size(), 11u);
  EXPECT_EQ(s.counts, std::vector<int>(10, 0));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.cellMap[i], i);
}

struct CellRow {
  const char* name;
  bool equalWidth;
  int k, n;
  double x;
  int cell;
};

// For Q the cell is the whole part of k * x^n, so 0.9 with n = 5 gives 10 * 0.59049, cell 5. The
// two kinds differ at x = 1: Q wraps to cell 0, H stays in the last cell.
TEST(Stacks, CellOf) {
  const CellRow rows[] = {
      {"Q n1 below one", false, 10, 1, 0.999, 9},
      {"Q n1 one wraps to first", false, 10, 1, 1.0, 0},
      {"Q n1 zero", false, 10, 1, 0.0, 0},
      {"Q n5 just below first edge", false, 10, 5, std::pow(0.1, 0.2) * (1 - 1e-9), 0},
      {"Q n5 middle", false, 10, 5, 0.9, static_cast<int>(10 * IntPow(0.9, 5))},
      {"H zero", true, 10, 5, 0.0, 0},
      {"H truncates", true, 10, 5, 0.59999, 5},
      {"H on an edge", true, 10, 5, 0.5, 5},
      {"H last", true, 10, 5, 0.99999, 9},
      {"H one stays in the last cell", true, 10, 5, 1.0, 9},
  };
  for (const CellRow& r : rows) {
    auto s = MakeStacks(r.equalWidth, r.k, r.n, 100);
    EXPECT_EQ(s->CellOf(r.x), r.cell) << r.name;
  }
}

TEST(Stacks, StatisticAndPValue) {
  StacksH s(10, 5, 100);
  s.Merge();
  // One count for each merged group, adding up to N = 100.
  s.counts = {6, 10, 15, 30, 39};
  double t = 0;
  for (int g = 0; g < 5; ++g) {
    const double e = 100 * s.probabilities[g];
    t += (e - s.counts[g]) * (e - s.counts[g]) / e;
  }
  EXPECT_DOUBLE_EQ(s.Statistic(), t);
  // Written as 1 - (1 - tail) to repeat the rounding of the result, since the comparison is exact;
  // the bare tail could differ in its last bits.
  EXPECT_EQ(s.PValue(s.Statistic()), 1.0 - (1.0 - Chi2Tail(s.Statistic(), 4.0)));
  // A negative argument makes PValue use the cells' own statistic.
  EXPECT_EQ(s.PValue(-1.0), s.PValue(s.Statistic()));
  // A tail below the resolution of 1 - tail comes out exactly 0.
  EXPECT_GT(Chi2Tail(200.0, 4.0), 0.0);
  EXPECT_EQ(s.PValue(200.0), 0.0);
}

struct DrawRow {
  const char* name;
  int method;  // 0 maximum, 1 inverse
  int n;
  std::uint64_t draws;
};

TEST(Generator, DrawsAndValues) {
  const DrawRow rows[] = {
      {"max n1", 0, 1, 1},     {"max n5", 0, 5, 5},     {"max n0 draws once", 0, 0, 1},
      {"inverse n1", 1, 1, 1}, {"inverse n7", 1, 7, 1},
  };
  for (const DrawRow& r : rows) {
    g_randomState = 12345u;
    std::vector<double> u;
    // The same uniforms are drawn beforehand from the same seed, so both the value and the state
    // after it can be compared exactly. The maximum for n = 0 still takes one uniform, and the
    // inverse takes one whatever n is.
    for (std::uint64_t i = 0; i < r.draws; ++i) u.push_back(NextUniform());
    double expected = u[0];
    if (r.method == 0) {
      for (double v : u) expected = v > expected ? v : expected;
    } else {
      expected = std::pow(u[0], 1.0 / r.n);
    }
    const std::uint32_t after = g_randomState;
    g_randomState = 99u;  // the process's state, which Draw leaves alone
    std::uint32_t state = 12345u;
    std::unique_ptr<Generator> g;
    if (r.method == 0) {
      g = std::make_unique<GeneratorMax>(r.n);
    } else {
      g = std::make_unique<GeneratorF_1>(r.n);
    }
    EXPECT_EQ(g->Draw(state), expected) << r.name;
    EXPECT_EQ(state, after) << r.name;
    EXPECT_EQ(g_randomState, 99u) << r.name;
    if (r.n == 1) {
      EXPECT_EQ(expected, u[0]) << r.name;
    }
  }
}

// A kind no kernel knows: counted by the plain loop of Draw.
class UnknownKind final : public Generator {
 public:
  explicit UnknownKind(int n) : inner_(n) {}
  double Draw(std::uint32_t& state) override { return inner_.Draw(state); }
  DrawShape Shape() const override { return {}; }

 private:
  GeneratorMax inner_;
};

TEST(Stacks, CountDrawsOnlyFromTheStateHanded) {
  struct Row {
    const char* name;
    std::function<std::unique_ptr<Generator>()> generator;
    std::function<std::unique_ptr<Stacks>()> cells;
  };
  // The first two rows are counted by kernels; the other two have a generator or cells of a kind
  // no kernel handles.
  const Row rows[] = {
      {"maximum, equal widths, by kernel", [] { return MakeGenerator(kMethodMax, 5); },
       [] { return MakeStacks(true, 10, 5, 1000); }},
      {"inverse, equal probabilities, by kernel", [] { return MakeGenerator(kMethodInverse, 3); },
       [] { return MakeStacks(false, 20, 3, 700); }},
      {"a generator kind of its own", [] { return std::make_unique<UnknownKind>(4); },
       [] { return MakeStacks(true, 10, 4, 300); }},
      {"a cell kind of its own", [] { return MakeGenerator(kMethodMax, 1); },
       [] { return std::make_unique<FixedStacks>(std::vector<double>(8, 0.125), 400); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ExpectDrawsOnlyFromTheStateHanded(4242u, [&](std::uint32_t& state) {
      // Both objects are built afresh inside the callback, so no counts or generator state carry
      // over from one call to another.
      const auto generator = r.generator();
      const auto cells = r.cells();
      cells->Count(*generator, state);
      return cells->counts;
    });
  }
}

}  // namespace
