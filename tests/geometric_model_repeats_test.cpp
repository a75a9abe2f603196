/*
 * Runs the repeated-test experiments and compares p-values, P-level curves and power curves with
 * plain loops kept beside the tests. Samples become p-values, and these are reduced to the share
 * at or below a level. P-levels vary the level over one set of p-values, while power varies the
 * hypothesis and draws new samples for each inner point. Both sides use the global g_randomState,
 * so they agree only when they start from the same state and draw in the same order. Further tests
 * cover configuration, curve ends, cancelling and the share rule.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/distributions.h"
#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/model/repeats.h"

namespace {

// Ordinary equality would treat 0.0 and -0.0 as the same and a NaN as different from itself;
// comparing bits does neither.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// --- The experiments written out from their definitions: one NextUniform per
// draw, a fresh table per repetition, the quadratic grouping. ---

std::vector<int> PlainValues(int method, int count, double p) {
  std::vector<int> values(static_cast<std::size_t>(count));
  for (int& value : values) {
    if (method == 0) {
      // Drawing in the loop condition uses up the closing success as well: failure, failure,
      // success is the value 2 and three draws.
      int k = 0;
      while (NextUniform() < 1.0 - p) ++k;
      value = k;
    } else if (method == 1) {
      // For p = 0.5 a draw above 0.5 gives 0 and one from above 0.25 up to 0.5 gives 1, which
      // matches the probabilities 1/2 and 1/4.
      value = static_cast<int>(std::floor(std::log(NextUniform()) / std::log(1.0 - p)));
    } else {
      const double u = NextUniform();
      int k = 0;
      // term is the probability of exactly k and cum that of at most k. Building them by repeated
      // multiplication and addition fixes the rounding, which can decide the value when u lies
      // close to a boundary.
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

// Tabulates the sample up to its largest value, merges thin cells and returns the upper chi-square
// tail. When a single group is left, for example because all values are 0, Chi2Tail is called with
// df = 0.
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
  double d = 0.0;
  // Summed as differences, cell by cell. Taking n minus the expected total is equal on paper but
  // may round differently and break the bitwise match.
  for (int k = 0; k < cells; ++k) d = d + (observed[k] - expected[k]);
  E[cells - 1] = E[cells - 1] + d;
  // Traced for {1, 1, 1}: i = 0 gathers 3 and runs out of cells, and with no left neighbour the
  // table stays {3, 0, 0}. The next i finds only zeros to move, so nothing changes.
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
    if (E[k] != 0) {
      df = df + 1;
      chi2 = chi2 + (S[k] - E[k]) * (S[k] - E[k]) / E[k];
    }
  }
  // One degree of freedom is lost because the last cell was adjusted to make the expected total
  // equal the observed one.
  df = df - 1;
  return 1 - (1 - Chi2Tail(chi2, df));
}

std::vector<double> PlainRepeatTests(int repeats, int method, int n, double p, double pHyp) {
  std::vector<double> pv;
  pv.reserve(static_cast<std::size_t>(repeats));
  for (int r = 0; r < repeats; ++r) pv.push_back(PlainPValue(PlainValues(method, n, p), pHyp));
  return pv;
}

// Levels 0 and 1 are answered without counting. A p-value of exactly 0 therefore does not lift the
// left end of a curve, and the right end is 1 whatever the values hold.
double PlainShare(const std::vector<double>& values, double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  int hits = 0;
  for (const double v : values) hits += v <= x ? 1 : 0;
  return static_cast<double>(hits) / static_cast<double>(values.size());
}

std::vector<double> PlainPLevels(int n, int repeats, int method, double p, double pHyp) {
  // One set of p-values serves all 21 levels, so the number of points has no effect on how many
  // draws are used.
  const std::vector<double> pv = PlainRepeatTests(repeats, method, n, p, pHyp);
  std::vector<double> curve(21);
  for (int i = 0; i < 21; ++i) curve[i] = PlainShare(pv, static_cast<double>(i) / 20.0);
  return curve;
}

std::vector<double> PlainPower(int n, int repeats, int method, double p, double alpha) {
  std::vector<double> curve(21);
  curve[0] = 1;
  curve[20] = 1;
  // The ends, hypotheses 0 and 1, are never sampled. The inner points must be visited in ascending
  // order, since each continues the random sequence where the previous one stopped.
  for (int i = 1; i <= 19; ++i)
    curve[i] = PlainShare(PlainRepeatTests(repeats, method, n, p, i / 20.0), alpha);
  return curve;
}

void ExpectSameCurve(const std::vector<double>& actual, const std::vector<double>& plain,
                     const std::string& name) {
  // A failed ASSERT leaves only this helper, so the caller goes on with its other cases, and the
  // loop below never indexes a curve of the wrong length.
  ASSERT_EQ(actual.size(), plain.size()) << name;
  for (std::size_t i = 0; i < plain.size(); ++i)
    EXPECT_TRUE(SameBits(actual[i], plain[i])) << name << " point " << i;
}

struct RunCase {
  const char* name;
  int method;
  int sampleSize;
  int repeats;
  double p;
  double second;  // pHyp for P-levels, alpha for Power
};

// One test runs each row through both experiments, so the last number serves first as pHyp and
// then as alpha.
const RunCase kRuns[] = {
    {"bernoulli default", 0, 100, 40, 0.5, 0.5},    {"bernoulli sparse", 0, 60, 25, 0.05, 0.1},
    {"bernoulli tiny samples", 0, 3, 30, 0.4, 0.6}, {"exp default", 1, 100, 40, 0.5, 0.5},
    {"exp other hypothesis", 1, 200, 20, 0.3, 0.2}, {"invf default", 2, 100, 40, 0.5, 0.05},
    {"invf method 5", 5, 50, 20, 0.8, 0.9},         {"exp p one", 1, 20, 10, 1.0, 1.0},
};

TEST(RepeatTests, WholeRunsMatchPlainLoopsFromStateOne) {
  for (const auto& c : kRuns) {
    SeedFixed();
    const std::vector<double> plain = PlainRepeatTests(c.repeats, c.method, c.sampleSize, c.p, c.second);
    const std::uint32_t plainState = g_randomState;
    SeedFixed();
    // Filled with -1, which is no p-value, so that a repetition which is skipped cannot pass
    // unnoticed.
    std::vector<double> pv(static_cast<std::size_t>(c.repeats), -1.0);
    RepeatTests(pv.data(), c.repeats, c.method, c.sampleSize, c.p, c.second);
    ExpectSameCurve(pv, plain, c.name);
    EXPECT_EQ(g_randomState, plainState) << c.name;
  }
}

TEST(Repeats, PLevelsAndPowerMatchPlainLoopsFromStateOne) {
  for (const auto& c : kRuns) {
    SeedFixed();
    const std::vector<double> plainLevels = PlainPLevels(c.sampleSize, c.repeats, c.method, c.p, c.second);
    // Nothing is seeded between the two plain runs, so power starts where the P-levels stopped.
    // The library runs below must keep this order for the final states to match.
    const std::vector<double> plainPower = PlainPower(c.sampleSize, c.repeats, c.method, c.p, c.second);
    const std::uint32_t plainState = g_randomState;

    SeedFixed();
    Repeats levels(0.5, 0.5, 0.05);
    levels.Configure(c.sampleSize, c.repeats, c.method, c.p, c.second, 0.05);
    levels.RunPLevels();
    ExpectSameCurve(levels.curve, plainLevels, std::string(c.name) + " p-levels");
    Repeats power(0.5, 0.5, 0.05);
    power.Configure(c.sampleSize, c.repeats, c.method, c.p, 0.5, c.second);
    power.RunPower();
    ExpectSameCurve(power.curve, plainPower, std::string(c.name) + " power");
    EXPECT_EQ(g_randomState, plainState) << c.name;
  }
}

TEST(Repeats, ConstructionAndConfigure) {
  Repeats r(0.3, 0.4, 0.1);
  EXPECT_EQ(r.sampleSize, 100);
  EXPECT_EQ(r.repeats, 100);
  // The constructor sets up 20 points and Configure 21, so only a configured object has room for
  // both ends of the curve.
  EXPECT_EQ(r.points, 20);
  EXPECT_EQ(r.method, 0);
  EXPECT_EQ(r.curve, std::vector<double>(20, 0.0));
  EXPECT_EQ(r.p, 0.3);
  EXPECT_EQ(r.pHyp, 0.4);
  EXPECT_EQ(r.alpha, 0.1);
  // Marks one point, so that Configure has to clear the old curve and not merely lengthen it.
  r.curve[3] = 7;
  r.Configure(50, 10, 2, 0.6, 0.7, 0.01);
  EXPECT_EQ(r.sampleSize, 50);
  EXPECT_EQ(r.repeats, 10);
  EXPECT_EQ(r.method, 2);
  EXPECT_EQ(r.p, 0.6);
  EXPECT_EQ(r.pHyp, 0.7);
  EXPECT_EQ(r.alpha, 0.01);
  EXPECT_EQ(r.points, 21);
  EXPECT_EQ(r.curve, std::vector<double>(21, 0.0));
}

TEST(Repeats, CurveEnds) {
  // Seeded once for all methods, since the ends must hold wherever in the random sequence a run
  // begins.
  SeedFixed();
  for (const int method : {0, 1, 2}) {
    Repeats r(0.5, 0.5, 0.05);
    r.Configure(30, 15, method, 0.3, 0.8, 0.05);  // a false hypothesis: many p-values near 0
    r.RunPLevels();
    EXPECT_EQ(r.curve[0], 0.0) << method;
    EXPECT_EQ(r.curve[20], 1.0) << method;
    r.RunPower();
    EXPECT_EQ(r.curve[0], 1.0) << method;
    EXPECT_EQ(r.curve[20], 1.0) << method;
    r.Configure(30, 15, method, 0.3, 0.5, 1.0);  // alpha = 1: every test rejects
    r.RunPower();
    EXPECT_EQ(r.curve, std::vector<double>(21, 1.0)) << method;
  }
}

TEST(Repeats, HypothesisAndParameterOne) {
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  // With p = 1 all 20 values are 0, leaving one cell with 20 observed and 20 expected, so chi2 is
  // 0. No level below 1 then counts a p-value.
  r.Configure(20, 12, 0, 1.0, 1.0, 0.05);
  r.RunPLevels();
  std::vector<double> expected(21, 0.0);
  expected[20] = 1.0;  // every p-value is 1
  EXPECT_EQ(r.curve, expected);
}

TEST(Repeats, OneRepeatJumpsAtItsPValue) {
  SeedFixed();
  std::vector<double> pv(1);
  RepeatTests(pv.data(), 1, 1, 100, 0.5, 0.5);
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  r.Configure(100, 1, 1, 0.5, 0.5, 0.05);
  r.RunPLevels();
  // The share of a single p-value is either 0 or 1: a p-value of 0.32 would give 0 up to i = 6 and
  // 1 from i = 7. The two ends are skipped because they do not depend on it.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(r.curve[i], pv[0] <= i / 20.0 ? 1.0 : 0.0) << i;
}

TEST(Repeats, RunsContinueTheRandomSequence) {
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  r.Configure(100, 50, 0, 0.5, 0.5, 0.05);
  r.RunPLevels();
  const std::vector<double> first = r.curve;
  r.Configure(100, 50, 0, 0.5, 0.5, 0.05);
  r.RunPLevels();
  // Configure resets the curve but not the random state, so equal settings draw new samples until
  // SeedFixed is called again.
  EXPECT_NE(r.curve, first);
  SeedFixed();
  r.Configure(100, 50, 0, 0.5, 0.5, 0.05);
  r.RunPLevels();
  EXPECT_EQ(r.curve, first);
}

TEST(Repeats, ProgressAndCancel) {
  SeedFixed();
  RunControl control;
  Repeats r(0.5, 0.5, 0.05);
  r.Configure(50, 30, 1, 0.5, 0.5, 0.05);
  r.RunPLevels(&control);
  EXPECT_EQ(control.Fraction(), 1.0);
  // Power gets its own control, since the first already stands at 1.0 and would hide a run that
  // reported no progress.
  RunControl powerControl;
  r.RunPower(&powerControl);
  EXPECT_EQ(powerControl.Fraction(), 1.0);

  RunControl cancelled;
  cancelled.RequestCancel();
  const std::uint32_t before = g_randomState;
  r.Configure(50, 30, 0, 0.5, 0.5, 0.05);
  r.RunPLevels(&cancelled);
  r.RunPower(&cancelled);
  EXPECT_EQ(g_randomState, before);  // stopped before the first sample
  EXPECT_EQ(cancelled.Fraction(), 0.0);
}

TEST(RepeatTests, InvalidSamplerGivesUntestedZeros) {
  SeedFixed();
  std::vector<double> pv(4, -1.0);
  // With a success probability of 0 no trial could end a value, so nothing may be drawn. The
  // entries are still overwritten, from -1 to 0.
  RepeatTests(pv.data(), 4, 0, 100, 0.0, 0.5);
  EXPECT_EQ(pv, std::vector<double>(4, 0.0));
  EXPECT_EQ(g_randomState, 1u);
}

TEST(ShareAtMost, Rules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Unsorted on purpose of the rule: order must not matter. NaN fails each <= comparison, so it
  // adds no hit but stays in the divisor of 8. At 0.6 the values 0, 0.05, 0.05 and 0.5 count,
  // which gives 4/8.
  const double values[] = {0.0, 0.05, 0.05, 0.5, 1.0, nan, 2.0, 0.7};
  struct Row {
    const char* name;
    double x;
    double share;
  };
  const Row rows[] = {
      {"zero is 0 even with zeros", 0.0, 0.0}, {"one is 1 even with NaN and larger values", 1.0, 1.0},
      {"equal counts", 0.05, 3 / 8.0},         {"between", 0.6, 4 / 8.0},
      {"NaN never counts", 1.5, 6 / 8.0},      {"all but NaN", 2.0, 7 / 8.0},
  };
  for (const auto& row : rows) EXPECT_EQ(ShareAtMost(values, 8, row.x), row.share) << row.name;
  // A count of 0 has to be caught before dividing, as 0.0 / 0 would give NaN.
  EXPECT_EQ(ShareAtMost(values, 0, 0.5), 0.0);  // no values, no share
}

}  // namespace
