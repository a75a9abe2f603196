/*
 * Checks the chi-square test of geometric samples, and the faster routines behind it, against a
 * plain quadratic reference. The table checks share one path: values are tabulated into observed
 * and expected counts, the last expected count is corrected so both totals agree, neighbouring
 * cells are joined until they hold at least 5, and chi2 and pValue are compared bit for bit. The
 * raw arrays have to survive the test, since the same arrays then go to the reference. Later
 * checks reuse one counter across samples, and compare the largest value and the sum with a simple
 * loop on every lane set.
 */
#include "geometric/model/frequencies.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/uniform.h"
#include "geometric/model/draw.h"
#include "geometric/model/sample.h"
#include "geometric/model/table_counter.h"
#include "reference/geometric_reference.h"
#include "tests/lane_isa_cases.h"

namespace {

using namespace geometric_reference;

// Stricter than ==: 0.0 and -0.0 differ here, and a NaN equals another with the same bits. A sum
// added in another order fails if its last bit changes.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// One run of joined cells: e is its expected total, s its observed count.
struct Group {
  double e;
  int s;
};

// The reference test with its groups: the non-empty positions after
// grouping, in order.
struct PlainGrouped {
  std::vector<Group> groups;
  PlainOutcome outcome;
};

PlainGrouped PlainTestGroups(const std::vector<double>& observed, const std::vector<double>& expected) {
  PlainGrouped out;
  out.outcome = PlainTest(observed, expected, [&](double e, int s) { out.groups.push_back({e, s}); });
  return out;
}

// Drives GroupCells alone, without the statistic, so that a wrong run shows up as a wrong group
// and not just as a wrong chi2. Needs at least one cell, because the last one is read
// unconditionally.
std::vector<Group> OnePassGroups(const std::vector<double>& observed, const std::vector<double>& expected) {
  const int cells = static_cast<int>(observed.size());
  double d = 0.0;
  // Summed cell by cell from the front: the additions round, so another order could give other
  // bits than the reference.
  for (int k = 0; k < cells; ++k) d = d + (observed[k] - expected[k]);
  // The last cell takes up the tail beyond the table. For n = 20 and pHyp = 0.5 with six cells the
  // raw counts add up to 19.6875, so d = 0.3125 and the last cell goes from 0.3125 to 0.625.
  const double last = expected[cells - 1] + d;
  std::vector<Group> groups;
  GroupCells(
      cells, [&](int k) { return k == cells - 1 ? last : expected[k]; },
      [&](int k) { return static_cast<int>(observed[k]); },
      [&](double e, int s) {
        // A group can come out at exactly 0: a single cell with expected 5 and observed 0 has d =
        // -5. The reference list holds non-empty positions only, so such a group is left out here
        // too.
        if (e != 0) groups.push_back({e, s});
      });
  return groups;
}

// Runs three computations on one table: the groups alone, TestTable by itself, and TestTable with
// prepared runs. A failed ASSERT returns from this helper only, so a caller that wants to stop has
// to ask for the failure itself.
void ExpectSameAsPlain(const std::vector<double>& observed, const std::vector<double>& expected,
                       const std::string& name) {
  const PlainGrouped plain = PlainTestGroups(observed, expected);
  const std::vector<Group> groups = OnePassGroups(observed, expected);
  // Fatal, because the loop below indexes both lists by the same g.
  ASSERT_EQ(groups.size(), plain.groups.size()) << name;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_TRUE(SameBits(groups[g].e, plain.groups[g].e)) << name << " group " << g;
    EXPECT_EQ(groups[g].s, plain.groups[g].s) << name << " group " << g;
  }
  const TestOutcome fast = TestTable(observed.data(), expected.data(), static_cast<int>(observed.size()));
  EXPECT_TRUE(SameBits(fast.chi2, plain.outcome.chi2)) << name;
  EXPECT_EQ(fast.df, plain.outcome.df) << name;
  EXPECT_TRUE(SameBits(fast.pValue, plain.outcome.pValue)) << name;
  // With the runs taken from a longer expected table, as a reused counter has them.
  std::vector<double> longer(expected);
  // The runs now cover twice as many cells as the table being tested, so a run may reach past the
  // table's end. That must not change the result.
  longer.insert(longer.end(), expected.begin(), expected.end());
  GroupRuns runs;
  runs.Build(longer.data(), static_cast<int>(longer.size()));
  const TestOutcome withRuns =
      TestTable(observed.data(), expected.data(), static_cast<int>(observed.size()), &runs);
  EXPECT_TRUE(SameBits(withRuns.chi2, plain.outcome.chi2)) << name << " with runs";
  EXPECT_EQ(withRuns.df, plain.outcome.df) << name << " with runs";
}

// Nothing is drawn: the given values replace the sample's own, so the table depends only on them
// and on pHyp.
Frequencies Tested(const std::vector<int>& values, double pHyp) {
  Sample_InvF sample(static_cast<int>(values.size()), pHyp);
  sample.values = values;
  Frequencies f;
  f.Tabulate(sample, pHyp);
  f.Test();
  return f;
}

// The inverse of tabulating: {2, 0, 1} gives 0, 0, 2. A zero count in the middle stays an empty
// cell, but one at the end would vanish, since the table stops at the largest value.
std::vector<int> ValuesOf(const std::vector<int>& countsPerValue) {
  std::vector<int> values;
  for (std::size_t v = 0; v < countsPerValue.size(); ++v)
    values.insert(values.end(), countsPerValue[v], int(v));
  return values;
}

TEST(ExpectedCounts, EachCountThePreviousTimesOneMinusP) {
  // The sixth slot is a guard: five counts are asked for, so its -1 has to remain.
  double out[6] = {-1, -1, -1, -1, -1, -1};
  ExpectedCounts(out, 5, 20, 0.5);
  EXPECT_EQ(out[0], 10.0);
  EXPECT_EQ(out[4], 0.625);
  EXPECT_EQ(out[5], -1.0);
  ExpectedCounts(out, 0, 20, 0.5);  // writes nothing
  EXPECT_EQ(out[0], 10.0);
  // Repeated multiplication, not a power, since the two round differently and the comparison is on
  // bits.
  double previous = 0.3 * 7;
  ExpectedCounts(out, 6, 7, 0.3);
  for (int k = 1; k < 6; ++k) {
    previous = previous * (1.0 - 0.3);
    EXPECT_TRUE(SameBits(out[k], previous)) << k;
  }
}

TEST(Frequencies, TabulateBuildsTheRawTable) {
  Frequencies f;
  EXPECT_EQ(f.sampleSize, 100);
  EXPECT_EQ(f.p, 0.5);
  Sample_Exp sample(6, 0.25);
  // The largest value, 3, gives four cells, and the value 2 that never occurs keeps its cell with
  // count 0.
  sample.values = {0, 3, 3, 1, 0, 3};
  // Stale results, which Tabulate has to reset to 0.
  f.chi2 = 9;
  f.df = 9;
  f.pValue = 9;
  f.Tabulate(sample, 0.5);
  EXPECT_EQ(f.cells, 4);
  EXPECT_EQ(f.sampleSize, 6);
  EXPECT_EQ(f.p, 0.25);
  EXPECT_EQ(f.pHyp, 0.5);
  EXPECT_EQ(f.observed, (std::vector<double>{2, 1, 0, 3}));
  // Built from pHyp, not from the sample's p: 6 * 0.5 = 3, then halved each time. The sum is 5.625
  // and not 6, because the raw table does not yet hold the tail correction.
  EXPECT_EQ(f.expected, (std::vector<double>{3, 1.5, 0.75, 0.375}));
  EXPECT_EQ(f.chi2, 0.0);
  EXPECT_EQ(f.df, 0);
  EXPECT_EQ(f.pValue, 0.0);

  sample.values = {1, 0, 0, 0, 0, 0};  // a smaller table replaces both arrays
  f.Tabulate(sample, 0.5);
  EXPECT_EQ(f.observed, (std::vector<double>{5, 1}));
  EXPECT_EQ(f.expected, (std::vector<double>{3, 1.5}));

  const Sample_Exp empty(0, 0.5);
  f.Tabulate(empty, 0.5);
  EXPECT_EQ(f.cells, 0);
  EXPECT_TRUE(f.observed.empty() && f.expected.empty());
  f.Test();  // nothing to test
  // An empty table keeps the 0 set by Tabulate, whereas a table that forms one perfect group gets
  // 1.
  EXPECT_EQ(f.pValue, 0.0);
}

struct TableCase {
  const char* name;
  std::vector<int> countsPerValue;
  double pHyp;
  // One less than the number of groups in every row, so three groups give 2 and a single group
  // gives 0.
  int df;
  std::vector<double> groupExpected;  // the groups that enter the statistic
};

TEST(Frequencies, GroupingExamples) {
  const TableCase cases[] = {
      // E = 10, 5, 2.5, 1.25, 0.625, 0.625: runs {0} {1} {2..5}; exactly 5 is enough.
      {"n20 pHyp0.5", {12, 4, 1, 1, 1, 1}, 0.5, 2, {10, 5, 5}},
      // A cell that did not occur still enters the statistic.
      {"n20 empty cell", {12, 0, 5, 1, 1, 1}, 0.5, 2, {10, 5, 5}},
      // E = 9, 4.5, 2.25, 1.125, 1.125: {3, 4} ends below 5 and joins {1, 2}.
      {"n18 pHyp0.5", {10, 4, 2, 1, 1}, 0.5, 1, {9, 9}},
      // E = 54, 5.4, 0.6: the last cell stays alone below 5.
      {"n60 pHyp0.9", {55, 4, 1}, 0.9, 2, {54, 5.4, 60 - 54 - 5.4}},
      // Zeros only: one cell holding n.
      {"zeros only", {30}, 0.7, 0, {30}},
      // pHyp = 1 with three and more cells: everything joins cell 0.
      {"pHyp1 four cells", {70, 20, 5, 5}, 1.0, 0, {100}},
  };
  for (const auto& c : cases) {
    const Frequencies f = Tested(ValuesOf(c.countsPerValue), c.pHyp);
    const PlainGrouped plain = PlainTestGroups(f.observed, f.expected);
    EXPECT_EQ(f.df, c.df) << c.name;
    ASSERT_EQ(plain.groups.size(), c.groupExpected.size()) << c.name;
    for (std::size_t g = 0; g < plain.groups.size(); ++g) {
      // A tolerance is enough for the hand-written totals, as 0.6 is itself a rounded difference;
      // the statistic below is still compared bit for bit.
      EXPECT_NEAR(plain.groups[g].e, c.groupExpected[g], 1e-12) << c.name << " group " << g;
    }
    EXPECT_TRUE(SameBits(f.chi2, plain.outcome.chi2)) << c.name;
    EXPECT_TRUE(SameBits(f.pValue, plain.outcome.pValue)) << c.name;
  }
}

TEST(Frequencies, ZerosOnlyTestsAsAPerfectFit) {
  SeedFixed();
  // With p = 1 every trial succeeds at once, so all 40 values are 0.
  Sample_Bernulli sample(40, 1.0);
  sample.Generate(g_randomState);
  Frequencies f;
  f.Tabulate(sample, sample.p);
  f.Test();
  EXPECT_EQ(f.cells, 1);
  EXPECT_EQ(f.expected, std::vector<double>{40});
  EXPECT_EQ(f.chi2, 0.0);
  EXPECT_EQ(f.df, 0);
  EXPECT_EQ(f.pValue, 1.0);
}

TEST(Frequencies, HypothesisOneWithTwoCells) {
  // Nothing is grouped; the last cell's expected 0 keeps it out of the statistic.
  const Frequencies f = Tested(ValuesOf({60, 40}), 1.0);
  EXPECT_EQ(f.expected, (std::vector<double>{100, 0}));
  // Only cell 0 counts: (60 - 100)^2 / 100 = 16.
  EXPECT_EQ(f.chi2, 16.0);
  EXPECT_EQ(f.df, 0);
  // Equals exp(-chi2 / 2) although df is 0. It is written as 1 - (1 - x) because that rounding can
  // differ from plain exp(-8.0), and the comparison is exact.
  EXPECT_EQ(f.pValue, 1 - (1 - std::exp(-8.0)));
}

TEST(Frequencies, TestLeavesTheTableAsItWas) {
  SeedFixed();
  Sample_Exp sample(300, 0.2);
  sample.Generate(g_randomState);
  Frequencies f;
  f.Tabulate(sample, 0.3);
  // Copied before Test, which corrects the last expected count and joins cells; neither may reach
  // the stored arrays.
  const std::vector<double> observed = f.observed;
  const std::vector<double> expected = f.expected;
  f.Test();
  EXPECT_EQ(f.observed, observed);
  EXPECT_EQ(f.expected, expected);
  // Makes sure the table had several groups, so that joining really had a chance to alter it.
  EXPECT_GT(f.df, 0);
}

// Mended: a table whose whole expected total is below 5 would make the
// reference grouping reach before the start of the arrays. It forms one group.
TEST(Frequencies, WholeTableBelowFiveIsOneGroup) {
  const TableCase cases[] = {
      {"n1", {1}, 0.5, 0, {1}},
      {"n3 three cells", {1, 1, 1}, 0.5, 0, {3}},
      {"n4 sparse", {2, 0, 0, 1, 0, 1}, 0.3, 0, {4}},
      {"n4 pHyp1", {1, 2, 1}, 1.0, 0, {4}},
  };
  for (const auto& c : cases) {
    const Frequencies f = Tested(ValuesOf(c.countsPerValue), c.pHyp);
    EXPECT_EQ(f.df, 0) << c.name;
    // The corrected total equals n only up to rounding, so chi2 may miss 0 by a few last bits.
    EXPECT_NEAR(f.chi2, 0.0, 1e-15) << c.name;
    EXPECT_EQ(f.pValue, 1.0) << c.name;
    const std::vector<Group> groups = OnePassGroups(f.observed, f.expected);
    ASSERT_EQ(groups.size(), 1u) << c.name;
    EXPECT_NEAR(groups[0].e, c.groupExpected[0], 1e-12) << c.name;
  }
  // Sizes up to 5 whatever the values: one group whenever the total stays below 5.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 5);
    std::vector<int> values(static_cast<std::size_t>(n));
    for (int& v : values) v = static_cast<int>(rng() % 6);
    // Runs from 0.05 to 1, so a hypothesis of 0 never arises.
    const double pHyp = 0.05 + 0.95 * static_cast<double>(rng() % 1000) / 999.0;
    const Frequencies f = Tested(values, pHyp);
    ExpectSameAsPlain(f.observed, f.expected, "small " + std::to_string(trial));
    // At n = 5 the total reaches the limit itself, so only the comparison with the reference
    // applies.
    if (n < 5) {
      EXPECT_EQ(f.df, 0) << trial;
    }
  }
}

// One pass gives the runs, the additions and the statistic of the quadratic
// procedure, bit for bit, on tables built to reach every branch.
TEST(GroupCells, SameAsTheQuadraticProcedureOnRandomTables) {
  std::mt19937 rng(20240601);
  // Picked to land on the limit of 5 and just beside it: 2.5 + 1.25 + 0.625 + 0.625 is exactly 5.
  // The 1e-300 is not zero, yet vanishes when added to any of the larger pieces.
  const double pieces[] = {0.0, 5.0, 2.5, 1.25, 0.625, 4.999999999, 5.000000001, 1e-300, 0.1, 7.0, 12.5};
  for (int trial = 0; trial < 20000; ++trial) {
    const int cells = 1 + static_cast<int>(rng() % 24);
    std::vector<double> observed(static_cast<std::size_t>(cells));
    std::vector<double> expected(static_cast<std::size_t>(cells));
    for (int k = 0; k < cells; ++k) {
      observed[k] = static_cast<double>(rng() % 9);
      const unsigned pick = rng() % 16;
      // Eleven picks in sixteen take a piece, the rest any value up to 9. Observed and expected
      // totals are unrelated here, so the corrected last cell may even be negative.
      expected[k] = pick < 11 ? pieces[pick] : std::uniform_real_distribution<double>(0.0, 9.0)(rng);
    }
    ExpectSameAsPlain(observed, expected, "random " + std::to_string(trial));
    // Stops at the first table whose group count differs, instead of repeating the failure for
    // thousands more.
    if (HasFatalFailure()) return;
  }
}

// Real tables: samples of every method tested against other hypotheses.
TEST(GroupCells, SameAsTheQuadraticProcedureOnSampleTables) {
  std::mt19937 rng(99);
  SeedFixed();
  for (int trial = 0; trial < 3000; ++trial) {
    const int method = static_cast<int>(rng() % 3);
    const int n = 1 + static_cast<int>(rng() % 400);
    const double p = 0.02 + 0.98 * static_cast<double>(rng() % 1000) / 999.0;
    const double pHyp = 0.02 + 0.98 * static_cast<double>(rng() % 1000) / 999.0;
    const auto sample = MakeSample(MethodOfIndex(method), n, p);
    sample->Generate(g_randomState);
    Frequencies f;
    f.Tabulate(*sample, pHyp);
    f.Test();
    // Reads the arrays after Test has run, which is valid only because Test leaves them raw.
    const PlainOutcome plain = PlainTest(f.observed, f.expected);
    EXPECT_TRUE(SameBits(f.chi2, plain.chi2)) << trial;
    EXPECT_EQ(f.df, plain.df) << trial;
    EXPECT_TRUE(SameBits(f.pValue, plain.pValue)) << trial;
  }
}

}  // namespace

namespace {

// One counter reused across samples of very different table sizes and
// hypotheses, each sample counted in two pieces, against a fresh record.
TEST(TableCounter, SameAsAFreshRecordAcrossSamplesAndHypotheses) {
  struct Round {
    double p;
    double pHyp;
  };
  // Long and short tables alternate, with pHyp kept or changed between them. In the last round
  // expected counts start at 1000 and halve, reaching 0 near cell 1085, while values at p = 0.002
  // can go well beyond that.
  const Round rounds[] = {{0.001, 0.001},   {0.3, 0.001}, {0.001, 0.0012}, {0.01, 0.0012},
                          {0.0005, 0.0012}, {0.5, 0.5},   {0.002, 0.5}};
  const int n = 2000;
  TableCounter counter(n, rounds[0].pHyp);
  std::uint32_t state = 1u;
  int round = 0;
  for (const Round& r : rounds) {
    // Called between samples, when the counter is empty, and also with an unchanged pHyp.
    counter.SetHypothesis(r.pHyp);
    for (int rep = 0; rep < 3; ++rep) {
      std::vector<int> values;
      DrawValues(DunmereMethod::kInvF, state, r.p, n, [&values](int v) { values.push_back(v); });
      // 666 values, then the other 1334: counts have to add up across the two calls.
      counter.AddAll(values.data(), n / 3);
      counter.AddAll(values.data() + n / 3, n - n / 3);
      // Must also empty the counter, or the next repetition would include this sample's counts.
      const double got = counter.TestAndClear();
      Sample_InvF sample(n, r.p);
      sample.values = values;
      Frequencies f;
      f.Tabulate(sample, r.pHyp);
      f.Test();
      EXPECT_TRUE(SameBits(got, f.pValue)) << "round " << round << " rep " << rep;
    }
    ++round;
  }
}

// The largest value and the sum on every lane set, at lengths around each
// vector width, with the largest value in every position and a running
// maximum above all of them.
class LargestAndSumOnEachTarget : public OnEveryLaneIsa {};
INSTANTIATE_ON_EVERY_LANE_ISA(LargestAndSumOnEachTarget);

TEST_P(LargestAndSumOnEachTarget, EveryLaneSetGivesTheLoopsAnswer) {
  std::mt19937 rng(7);
  for (const int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1000}) {
    // The max lets length 0 run once, with no value to place.
    for (int top = 0; top < std::max(n, 1); ++top) {
      std::vector<int> v(static_cast<std::size_t>(n));
      for (int& x : v) x = static_cast<int>(rng() % 2000000u);
      // Above all the random values, which stay below 2000000, so a lane that is skipped gives a
      // wrong maximum.
      if (n > 0) v[static_cast<std::size_t>(top)] = 2100000000;
      // The second start is the largest int, which no value can exceed, so it has to come back
      // unchanged.
      for (const int start : {0, 2147483647}) {
        int most = start;
        // Needs 64 bits: 2100000000 plus 64 values averaging a million already passes the int
        // limit of 2147483647.
        std::int64_t sum = 0;
        for (const int x : v) {
          most = std::max(most, x);
          sum += x;
        }
        int largest = start;
        // The starting maximum is not part of the sum. This call also updates largest, which the
        // next line checks.
        ASSERT_EQ(LargestAndSum(v.data(), n, largest), sum) << n << " " << top;
        ASSERT_EQ(largest, most) << n << " " << top;
      }
    }
  }
}

}  // namespace
