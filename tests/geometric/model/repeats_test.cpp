/*
 * Checks simulated p-value runs, and the P-level and power curves built from them, against plain
 * reference loops and against values known in advance. The comparisons rest on one shared global,
 * g_randomState: SeedFixed puts it back to its starting value, and the runs then advance it. Two
 * computations can therefore be compared only if both start from the same state and draw in the
 * same order. A Repeats object is first configured, which sizes and clears its curve, and then
 * run. Further tests cover curve ends, progress and cancelling, an invalid parameter and the
 * counting rule of ShareAtMost.
 */
#include "geometric/model/repeats.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/run_control.h"
#include "common/uniform.h"
#include "reference/geometric_reference.h"

namespace {

using namespace geometric_reference;

// Compares bit patterns rather than values, so 0.0 and -0.0 count as different and a NaN matches a
// NaN with the same bits.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void ExpectSameCurve(const std::vector<double>& actual, const std::vector<double>& plain,
                     const std::string& name) {
  // A size mismatch leaves this helper before the loop can index past the shorter vector; the
  // calling test still goes on.
  ASSERT_EQ(actual.size(), plain.size()) << name;
  for (std::size_t i = 0; i < plain.size(); ++i)
    EXPECT_TRUE(SameBits(actual[i], plain[i])) << name << " point " << i;
}

// One parameter set for both sides: the reference loops take the method as an integer, while the
// tested code gets it through MethodOfIndex.
struct RunCase {
  const char* name;
  int method;
  int sampleSize;
  int repeats;
  double p;
  double second;  // pHyp for P-levels, alpha for Power
};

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
    // Prefilled with -1, which no p-value can be, so an entry that RepeatTests fails to write
    // shows up as a mismatch.
    std::vector<double> pv(static_cast<std::size_t>(c.repeats), -1.0);
    RepeatTests(pv.data(), c.repeats, MethodOfIndex(c.method), c.sampleSize, c.p, c.second, g_randomState);
    ExpectSameCurve(pv, plain, c.name);
    // Equal final states show that both sides used up the generator equally, which matching
    // p-values alone would not prove.
    EXPECT_EQ(g_randomState, plainState) << c.name;
  }
}

TEST(Repeats, PLevelsAndPowerMatchPlainLoopsFromStateOne) {
  for (const auto& c : kRuns) {
    SeedFixed();
    const std::vector<double> plainLevels = PlainPLevels(c.sampleSize, c.repeats, c.method, c.p, c.second);
    // Continues from the state the P-level loop left, without reseeding, so the tested runs below
    // must also go levels first, then power.
    const std::vector<double> plainPower = PlainPower(c.sampleSize, c.repeats, c.method, c.p, c.second);
    const std::uint32_t plainState = g_randomState;

    SeedFixed();
    Repeats levels(0.5, 0.5, 0.05);
    levels.Configure(c.sampleSize, c.repeats, MethodOfIndex(c.method), c.p, c.second, 0.05);
    levels.RunPLevels(g_randomState);
    ExpectSameCurve(levels.curve, plainLevels, std::string(c.name) + " p-levels");
    Repeats power(0.5, 0.5, 0.05);
    // Here the second parameter goes in as alpha, whereas the P-level run above passes it as pHyp.
    power.Configure(c.sampleSize, c.repeats, MethodOfIndex(c.method), c.p, 0.5, c.second);
    power.RunPower(g_randomState);
    ExpectSameCurve(power.curve, plainPower, std::string(c.name) + " power");
    EXPECT_EQ(g_randomState, plainState) << c.name;
  }
}

TEST(Repeats, ConstructionAndConfigure) {
  Repeats r(0.3, 0.4, 0.1);
  EXPECT_EQ(r.sampleSize, 100);
  EXPECT_EQ(r.repeats, 100);
  EXPECT_EQ(r.points, 20);
  EXPECT_EQ(r.method, DunmereMethod::kBernoulli);
  EXPECT_EQ(r.curve, std::vector<double>(20, 0.0));
  EXPECT_EQ(r.p, 0.3);
  EXPECT_EQ(r.pHyp, 0.4);
  EXPECT_EQ(r.alpha, 0.1);
  // Dirties the curve so that the all-zero check after Configure proves it was cleared as well as
  // resized from 20 to 21 points.
  r.curve[3] = 7;
  r.Configure(50, 10, DunmereMethod::kInvF, 0.6, 0.7, 0.01);
  EXPECT_EQ(r.sampleSize, 50);
  EXPECT_EQ(r.repeats, 10);
  EXPECT_EQ(r.method, DunmereMethod::kInvF);
  EXPECT_EQ(r.p, 0.6);
  EXPECT_EQ(r.pHyp, 0.7);
  EXPECT_EQ(r.alpha, 0.01);
  EXPECT_EQ(r.points, 21);
  EXPECT_EQ(r.curve, std::vector<double>(21, 0.0));
}

TEST(Repeats, CurveEnds) {
  SeedFixed();
  // The seed is set once before the loop, so each method carries on from the state the previous
  // one left; the expected ends must hold for whatever samples come.
  for (const int method : {0, 1, 2}) {
    Repeats r(0.5, 0.5, 0.05);
    r.Configure(30, 15, MethodOfIndex(method), 0.3, 0.8, 0.05);  // a false hypothesis: many p-values near 0
    r.RunPLevels(g_randomState);
    EXPECT_EQ(r.curve[0], 0.0) << method;
    EXPECT_EQ(r.curve[20], 1.0) << method;
    r.RunPower(g_randomState);
    EXPECT_EQ(r.curve[0], 1.0) << method;
    EXPECT_EQ(r.curve[20], 1.0) << method;
    r.Configure(30, 15, MethodOfIndex(method), 0.3, 0.5, 1.0);  // alpha = 1: every test rejects
    r.RunPower(g_randomState);
    EXPECT_EQ(r.curve, std::vector<double>(21, 1.0)) << method;
  }
}

TEST(Repeats, HypothesisAndParameterOne) {
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  r.Configure(20, 12, DunmereMethod::kBernoulli, 1.0, 1.0, 0.05);
  r.RunPLevels(g_randomState);
  std::vector<double> expected(21, 0.0);
  // Point i stands for the level i / 20, so even point 19, at 0.95, lies below a p-value of 1 and
  // stays 0.
  expected[20] = 1.0;  // every p-value is 1
  EXPECT_EQ(r.curve, expected);
}

TEST(Repeats, OneRepeatJumpsAtItsPValue) {
  SeedFixed();
  std::vector<double> pv(1);
  // Draws the single p-value with the same seed and parameters as the run below, so it predicts
  // where that curve jumps.
  RepeatTests(pv.data(), 1, DunmereMethod::kExp, 100, 0.5, 0.5, g_randomState);
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  r.Configure(100, 1, DunmereMethod::kExp, 0.5, 0.5, 0.05);
  r.RunPLevels(g_randomState);
  // With one repeat the share is either 0 or 1. A p-value of 0.32, for example, gives 0 at i = 6
  // (0.30) and 1 at i = 7 (0.35). The two ends are left out because CurveEnds checks them.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(r.curve[i], pv[0] <= i / 20.0 ? 1.0 : 0.0) << i;
}

TEST(Repeats, RunsContinueTheRandomSequence) {
  SeedFixed();
  Repeats r(0.5, 0.5, 0.05);
  r.Configure(100, 50, DunmereMethod::kBernoulli, 0.5, 0.5, 0.05);
  r.RunPLevels(g_randomState);
  // A copy is needed because the next Configure zeroes r.curve.
  const std::vector<double> first = r.curve;
  r.Configure(100, 50, DunmereMethod::kBernoulli, 0.5, 0.5, 0.05);
  r.RunPLevels(g_randomState);
  // Configure does not reseed, so the second run draws new samples; after SeedFixed the first
  // curve comes back exactly.
  EXPECT_NE(r.curve, first);
  SeedFixed();
  r.Configure(100, 50, DunmereMethod::kBernoulli, 0.5, 0.5, 0.05);
  r.RunPLevels(g_randomState);
  EXPECT_EQ(r.curve, first);
}

TEST(Repeats, ProgressAndCancel) {
  SeedFixed();
  RunControl control;
  Repeats r(0.5, 0.5, 0.05);
  r.Configure(50, 30, DunmereMethod::kExp, 0.5, 0.5, 0.05);
  r.RunPLevels(g_randomState, &control);
  EXPECT_EQ(control.Fraction(), 1.0);
  RunControl powerControl;
  r.RunPower(g_randomState, &powerControl);
  EXPECT_EQ(powerControl.Fraction(), 1.0);

  RunControl cancelled;
  // The request is made before either run starts, and both runs share this control, so neither may
  // draw a number or report progress.
  cancelled.RequestCancel();
  const std::uint32_t before = g_randomState;
  r.Configure(50, 30, DunmereMethod::kBernoulli, 0.5, 0.5, 0.05);
  r.RunPLevels(g_randomState, &cancelled);
  r.RunPower(g_randomState, &cancelled);
  EXPECT_EQ(g_randomState, before);  // stopped before the first sample
  EXPECT_EQ(cancelled.Fraction(), 0.0);
}

TEST(RepeatTests, InvalidSamplerGivesUntestedZeros) {
  SeedFixed();
  std::vector<double> pv(4, -1.0);
  // With p = 0.0 the -1 prefill must be overwritten by zeros, and the state must stay at its seed
  // value of 1, meaning nothing was drawn.
  RepeatTests(pv.data(), 4, DunmereMethod::kBernoulli, 100, 0.0, 0.5, g_randomState);
  EXPECT_EQ(pv, std::vector<double>(4, 0.0));
  EXPECT_EQ(g_randomState, 1u);
}

TEST(ShareAtMost, Rules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Deliberately unsorted, with a duplicate, a NaN and a value above 1, so the count cannot rely
  // on order or on the range 0 to 1.
  const double values[] = {0.0, 0.05, 0.05, 0.5, 1.0, nan, 2.0, 0.7};
  struct Row {
    const char* name;
    double x;
    double share;
  };
  // Shares are taken over all 8 values, NaN included: at 0.05 the values 0.0, 0.05 and 0.05 give
  // 3/8. The ends 0 and 1 are fixed instead of counted, since counting would give 1/8 and 6/8.
  // Eighths are exact in binary, so plain equality is enough.
  const Row rows[] = {
      {"zero is 0 even with zeros", 0.0, 0.0}, {"one is 1 even with NaN and larger values", 1.0, 1.0},
      {"equal counts", 0.05, 3 / 8.0},         {"between", 0.6, 4 / 8.0},
      {"NaN never counts", 1.5, 6 / 8.0},      {"all but NaN", 2.0, 7 / 8.0},
  };
  for (const auto& row : rows) EXPECT_EQ(ShareAtMost(values, 8, row.x), row.share) << row.name;
  EXPECT_EQ(ShareAtMost(values, 0, 0.5), 0.0);  // no values, no share
}

}  // namespace
