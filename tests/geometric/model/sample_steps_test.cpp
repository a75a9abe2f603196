// A sample drawn value by value: the values, the draws and the random state
// of the sample drawn at once by the plain definitions, for every method;
// what each value's line says agrees with how it was drawn.
#include "geometric/model/sample_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "reference/geometric_reference.h"

namespace {

struct Row {
  const char* name;
  int method;
  double p;
  int count;
};

// Small p goes with fewer values because a Bernoulli value costs 1 / p draws on average: 200
// values at p 0.01 take about 20000 draws.
const Row kRows[] = {
    {"bernoulli", 0, 0.5, 500},
    {"bernoulli small p", 0, 0.01, 200},
    {"bernoulli p 1", 0, 1.0, 50},
    {"exponential", 1, 0.3, 2000},
    {"exponential small p", 1, 0.001, 300},
    {"inverse", 2, 0.2, 2000},
    {"inverse small p", 2, 0.002, 300},
    {"inverse p 1", 2, 1.0, 40},
};

// Three copies of the state start at 977: the reference moves g_randomState, the stepper moves its
// own, and the test moves `state` by the draws each value reports. A wrong count therefore shows
// at the value that caused it, not just at the end.
TEST(SampleSteps, ValueByValueIsTheSampleDrawnAtOnce) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    g_randomState = 977u;
    const std::vector<int> plain = geometric_reference::PlainValues(r.method, r.count, r.p);
    const std::uint32_t after = g_randomState;
    std::uint64_t plainDraws = 0;
    // A Bernoulli value v is v failures and a success, the other methods read one uniform per
    // value: Bernoulli values 0 and 3 make 1 + 4 = 5 draws.
    for (const int v : plain) plainDraws += r.method == 0 ? static_cast<std::uint64_t>(v) + 1 : 1;

    SampleSteps steps(MethodOfIndex(r.method), r.count, r.p, 977u);
    std::uint32_t state = 977u;
    while (!steps.Done()) {
      const DrawnValue d = steps.Next();
      // The uniform a value reads is the next state's.
      const double u = RandomState::Uniform(RandomState::Step(state));
      // This has to follow the reading of u above, which needs the state as it stood before the
      // value.
      for (std::uint64_t i = 0; i < d.draws; ++i) state = RandomState::Step(state);
      EXPECT_EQ(state, steps.State()) << "draws of value " << steps.Drawn();
      if (r.method == 1) {
        EXPECT_EQ(d.u, u);
        EXPECT_EQ(static_cast<int>(std::floor(d.x)), d.value);
      } else if (r.method == 2) {
        EXPECT_EQ(d.u, u);
        // Together the two bounds make k the smallest with F(k) > u. At p 0.2, F(0) = 0.2 and F(1)
        // = 0.36, so u = 0.3 gives k = 1.
        EXPECT_LE(d.below, d.u) << "F(k - 1) does not pass u";
        EXPECT_GT(d.at, d.u) << "F(k) does";
        if (d.value == 0) {
          EXPECT_EQ(d.below, 0.0);
        }
      } else {
        EXPECT_EQ(d.draws, static_cast<std::uint64_t>(d.value) + 1);
      }
    }
    EXPECT_EQ(steps.Values(), plain);
    EXPECT_EQ(steps.State(), after);
    EXPECT_EQ(steps.Draws(), plainDraws);
    // Entry v counts how often v was drawn, so the table must reach the largest value.
    std::vector<double> counts(steps.Counts().size(), 0.0);
    for (const int v : plain) counts[static_cast<std::size_t>(v)] += 1.0;
    EXPECT_EQ(steps.Counts(), counts);
  }
}

TEST(SampleSteps, TheLineSaysHowTheValueWasDrawn) {
  struct Case {
    const char* name;
    int method;
    double p;
    DrawnValue value;
    std::string line;
  };
  // The braces hold value, draws, u, x, below and at. For the exponential row ln 0.3 / ln 0.5 =
  // 1.73697, and for the inverse row F(1) = 1 - 0.5^2 = 0.75.
  const Case cases[] = {
      {"bernoulli",
       0,
       0.25,
       {3, 4, 0, 0, 0, 0},
       "Bernoulli: 3 failed trials (u < 1 - p = 0.75000), then a success on trial 4: k = 3."},
      {"exponential",
       1,
       0.5,
       {1, 1, 0.3, 1.736965594166206, 0, 0},
       "Exponential: u = 0.30000, ln u / ln(1 - p) = 1.73697, k = floor(1.73697) = 1."},
      {"inverse",
       2,
       0.5,
       {2, 1, 0.8, 0, 0.75, 0.875},
       "Inverse: u = 0.80000, the smallest k with F(k) > u is 2 (F(1) = 0.75000, F(2) = 0.87500)."},
      {"inverse 0",
       2,
       0.5,
       {0, 1, 0.2, 0, 0, 0.5},
       "Inverse: u = 0.20000, the smallest k with F(k) > u is 0 (F(0) = p = 0.50000)."},
  };
  for (const Case& c : cases) EXPECT_EQ(HowDrawn(MethodOfIndex(c.method), c.p, c.value), c.line) << c.name;
}

}  // namespace
