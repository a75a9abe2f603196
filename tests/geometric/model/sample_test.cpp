/*
 * Checks that a sampler fills its sample with the values the plain reference draws and leaves the
 * random state where those draws end. The usual path is to seed, make a sample by method index,
 * call Generate on a state passed by reference and compare values and state. The reference works
 * on the process's g_randomState, while Generate moves the state it is handed, which in some tests
 * is g_randomState itself. SeedFixed puts that state at 1, so it must come before any sequence
 * compared with a count of draws from 1. Further tests cover refused arguments, the choice of
 * sampler and the extreme uniforms.
 */
#include "geometric/model/sample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "common/uniform.h"
#include "reference/geometric_reference.h"

namespace {

using geometric_reference::PlainValues;

// The state just before `state`: the multiplier has order 2^30.
std::uint32_t StateBefore(std::uint32_t state) { return state * RandomState::JumpMultiplier((1u << 30) - 1); }

struct SamplerCase {
  const char* name;
  int method;
  int count;
  double p;
};

// Method 7 stands for an index outside 0 to 2, which is drawn by the inverse method. The smallest
// p has few values, since a single Bernoulli value there takes a very long run of trials.
const SamplerCase kCases[] = {
    {"bernoulli p0.5", 0, 200, 0.5},
    {"bernoulli p0.05", 0, 300, 0.05},
    {"bernoulli p0.93", 0, 50, 0.93},
    {"exp p0.5", 1, 200, 0.5},
    {"exp p0.01", 1, 500, 0.01},
    {"exp p0.999", 1, 40, 0.999},
    {"invf p0.5", 2, 200, 0.5},
    {"invf p0.02", 2, 400, 0.02},
    {"invf method 7", 7, 60, 0.3},
    {"bernoulli smallest p", 0, 3, kSmallestP},
    {"exp smallest p", 1, 50, kSmallestP},
    {"invf smallest p", 2, 20, kSmallestP},
};

// Two reference samples are drawn back to back before the sampler runs, so the second Generate
// matches only if the first left the state exactly after its last draw and the second overwrote
// the old values.
TEST(GeometricSample, RepeatedGenerateMatchesPlainDrawsFromStateOne) {
  for (const auto& c : kCases) {
    SeedFixed();
    const std::vector<int> first = PlainValues(c.method, c.count, c.p);
    const std::vector<int> second = PlainValues(c.method, c.count, c.p);
    const std::uint32_t plainState = g_randomState;

    g_randomState = 3u;  // the process's state, which Generate leaves alone
    std::uint32_t state = 1u;
    const auto sample = MakeSample(MethodOfIndex(c.method), c.count, c.p);
    ASSERT_EQ(sample->count, c.count) << c.name;
    sample->Generate(state);
    EXPECT_EQ(sample->values, first) << c.name;
    sample->Generate(state);  // continues the sequence
    EXPECT_EQ(sample->values, second) << c.name;
    EXPECT_EQ(state, plainState) << c.name;
    EXPECT_EQ(g_randomState, 3u) << c.name;
  }
}

// The expected state is reached by a jump of the counted draws from state 1, independent of the
// reference: Bernoulli values 2, 0 and 1 would count 3 + 1 + 2 = 6 draws.
TEST(GeometricSample, DrawsPerValue) {
  for (const int method : {0, 1, 2}) {
    SeedFixed();
    const auto sample = MakeSample(MethodOfIndex(method), 500, 0.2);
    sample->Generate(g_randomState);
    std::uint64_t draws = 500;  // one per value by the exponential and inverse methods
    if (method == 0) {
      draws = 0;
      for (const int k : sample->values)
        draws += static_cast<std::uint64_t>(k) + 1;  // k failures and a success
    }
    EXPECT_EQ(g_randomState, RandomState::Advance(1u, draws)) << method;
  }
}

// At p 1 the outcome is certain, yet a uniform is still used up for each value. A shortcut that
// only writes zeros must advance the state by the count, or whatever is drawn next would shift.
TEST(GeometricSample, ParameterOneGivesZerosWithOneDrawEach) {
  for (const int method : {0, 1, 2}) {
    SeedFixed();
    const auto sample = MakeSample(MethodOfIndex(method), 100, 1.0);
    sample->Generate(g_randomState);
    EXPECT_EQ(sample->values, std::vector<int>(100, 0)) << method;
    EXPECT_EQ(g_randomState, RandomState::Advance(1u, 100)) << method;
  }
}

// A refused p or count clears all three fields together, so the later Generate has nothing to draw
// and the state stays at 1. NaN needs its own row because each ordered comparison with it is
// false.
TEST(GeometricSample, InvalidArgumentsGiveTheEmptySample) {
  struct Row {
    const char* name;
    int count;
    double p;
  };
  const Row rows[] = {
      {"p zero", 10, 0.0},
      {"p negative", 10, -0.5},
      {"p above one", 10, 1.5},
      {"p NaN", 10, std::numeric_limits<double>::quiet_NaN()},
      {"p below the smallest", 10, kSmallestP * 0.5},
      {"p tiny", 10, 1e-12},
      {"count zero", 0, 0.5},
      {"count negative", -3, 0.5},
  };
  for (const auto& row : rows) {
    for (const int method : {0, 1, 2}) {
      SeedFixed();
      const auto sample = MakeSample(MethodOfIndex(method), row.count, row.p);
      EXPECT_EQ(sample->count, 0) << row.name;
      EXPECT_TRUE(sample->values.empty()) << row.name;
      EXPECT_EQ(sample->p, 0.0) << row.name;
      sample->Generate(g_randomState);
      EXPECT_EQ(g_randomState, 1u) << row.name;
    }
  }
}

// The smallest p itself is accepted, while half of it is refused above. The values are zeros
// before any Generate, which the test of a changed parameter relies on.
TEST(GeometricSample, ValidConstructionHoldsZeros) {
  const Sample_Exp sample(7, kSmallestP);
  EXPECT_EQ(sample.count, 7);
  EXPECT_EQ(sample.p, kSmallestP);
  EXPECT_EQ(sample.values, std::vector<int>(7, 0));
}

TEST(GeometricSample, MethodIndexChoosesTheSampler) {
  EXPECT_NE(dynamic_cast<Sample_Bernulli*>(MakeSample(DunmereMethod::kBernoulli, 5, 0.5).get()), nullptr);
  EXPECT_NE(dynamic_cast<Sample_Exp*>(MakeSample(DunmereMethod::kExp, 5, 0.5).get()), nullptr);
  // An index other than 0 and 1 falls through to the inverse sampler, negative ones included.
  for (const int other : {2, 3, -1, 100}) {
    EXPECT_NE(dynamic_cast<Sample_InvF*>(MakeSample(MethodOfIndex(other), 5, 0.5).get()), nullptr) << other;
  }
}

// A parameter broken after construction must not start an endless search.
TEST(GeometricSample, ParameterChangedBelowTheSmallestDrawsNothing) {
  for (const int method : {0, 1, 2}) {
    const auto sample = MakeSample(MethodOfIndex(method), 5, 0.5);
    // The field is written directly, past the check made at construction, so Generate has to test
    // p again. The sample keeps its count of 5 and its initial zeros.
    sample->p = 1e-300;
    SeedFixed();
    sample->Generate(g_randomState);
    EXPECT_EQ(g_randomState, 1u) << method;
    EXPECT_EQ(sample->values, std::vector<int>(5, 0)) << method;
  }
}

// The extreme uniforms at the smallest parameter: every method still ends and
// the value fits an int (about 2.2 million). The search is longest for the
// largest u, the logarithm largest for the smallest.
TEST(GeometricSample, ExtremeUniformsAtTheSmallestParameter) {
  // Both classes of states hold Bernoulli successes at this parameter.
  EXPECT_GE(RandomState::Uniform(0xFFFFFFFFu), 1.0 - kSmallestP);
  EXPECT_GE(RandomState::Uniform(0xFFFFFFFDu), 1.0 - kSmallestP);
  struct Row {
    int method;
    std::uint32_t state;
  };
  const Row rows[] = {{2, 0xFFFFFFFFu}, {2, 0xFFFFFFFDu}, {1, 1u}, {1, 3u}};
  for (const auto& row : rows) {
    // One step from here lands on row.state, so the single value is drawn from exactly that
    // uniform. The state is set back again below because the reference has moved it.
    g_randomState = StateBefore(row.state);
    const std::vector<int> plain = PlainValues(row.method, 1, kSmallestP);
    g_randomState = StateBefore(row.state);
    const auto sample = MakeSample(MethodOfIndex(row.method), 1, kSmallestP);
    sample->Generate(g_randomState);
    EXPECT_EQ(g_randomState, row.state);
    EXPECT_EQ(sample->values, plain) << row.method << " " << row.state;
    EXPECT_GT(sample->values[0], 2000000) << row.method << " " << row.state;
    EXPECT_LT(sample->values[0], 2300000) << row.method << " " << row.state;
  }
}

// Equal states at the end show that both methods read one uniform per value. The same uniform
// gives different values: at p 0.3, u = 0.9 gives floor(0.295) = 0 by the logarithm, but 6 by the
// search, as F(5) = 0.882 and F(6) = 0.918.
TEST(GeometricSample, ExpAndInvFSeeTheSameUniforms) {
  SeedFixed();
  const auto e = MakeSample(DunmereMethod::kExp, 1000, 0.3);
  e->Generate(g_randomState);
  const std::uint32_t afterExp = g_randomState;
  SeedFixed();
  const auto f = MakeSample(DunmereMethod::kInvF, 1000, 0.3);
  f->Generate(g_randomState);
  EXPECT_EQ(g_randomState, afterExp);
  EXPECT_NE(e->values, f->values);  // flooring the logarithm is not the summed search
}

}  // namespace
