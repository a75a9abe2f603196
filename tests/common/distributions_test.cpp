/*
 * Pins the normal and chi-square tails, the small numeric helpers and the random generator to
 * known values and identities. The chi-square checks for one degree of freedom go through
 * NormalTail. The Uniform tests share g_randomState, so a test that expects particular draws has
 * to set the state first.
 */
#include "common/distributions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/uniform.h"

TEST(NormalTail, EdgeValues) {
  EXPECT_EQ(NormalTail(0.0), 0.5);
  EXPECT_NEAR(NormalTail(1.96), 0.024998, 1e-6);
  EXPECT_NEAR(NormalTail(-1.96), 0.975002, 1e-6);
  EXPECT_GT(NormalTail(7.0), 0.0);  // exactly 7 still takes the polynomial
  EXPECT_NEAR(NormalTail(7.0), 2.7e-12, 0.3e-12);
  EXPECT_EQ(NormalTail(7.0001), 0.0);
  EXPECT_EQ(NormalTail(-8.0), 1.0);
}

TEST(Chi2Tail, ZeroStatisticGivesOne) {
  for (double df : {0.0, 1.0, 2.0, 3.0, 10.0, 40.0, 41.0, 100.0}) {
    EXPECT_EQ(Chi2Tail(0.0, df), 1.0) << df;
    // A statistic this close to zero must give exactly 1 too, not merely a value near it.
    EXPECT_EQ(Chi2Tail(1e-16, df), 1.0) << df;
  }
}

TEST(Chi2Tail, ClosedFormsForOneAndTwoDegrees) {
  for (double x : {0.01, 0.5, 1.0, 3.0, 10.0, 50.0}) {
    EXPECT_EQ(Chi2Tail(x, 2.0), std::exp(-x / 2.0)) << x;
    // Zero degrees of freedom are expected to give the same result as two.
    EXPECT_EQ(Chi2Tail(x, 0.0), std::exp(-x / 2.0)) << x;
    EXPECT_EQ(Chi2Tail(x, 1.0), 2.0 * NormalTail(std::sqrt(x))) << x;
  }
}

struct CriticalCase {
  const char* name;
  double x, df, expected, tolerance;
};

TEST(Chi2Tail, CriticalValuesNearFivePercent) {
  const CriticalCase cases[] = {
      {"df1", 3.841459, 1, 0.0500002, 5e-7},
      {"df3", 7.814728, 3, 0.0499997, 5e-7},
      {"df10", 18.307038, 10, 0.0500000, 5e-7},
      {"df40 series", 55.758479, 40, 0.0500000, 5e-7},
      {"df41 cube root", 56.942417, 41, 0.049954, 5e-6},
  };
  for (const auto& c : cases) EXPECT_NEAR(Chi2Tail(c.x, c.df), c.expected, c.tolerance) << c.name;
}

TEST(NearlyEqual, Tolerance) {
  // The two sides differ by about 5.6e-17, while the 1e-14 of the next check must already count as
  // different.
  EXPECT_TRUE(NearlyEqual(0.1 + 0.2, 0.3));
  EXPECT_FALSE(NearlyEqual(1.0, 1.0 + 1e-14));
  EXPECT_FALSE(NearlyEqual(NAN, 0.0));
}

TEST(IntPow, MatchesRepeatedMultiplication) {
  for (int n = 0; n <= 40; ++n) {
    double plain = 1.0;
    for (int i = 0; i < n; ++i) plain *= 0.9;
    EXPECT_NEAR(IntPow(0.9, n), plain, 1e-15) << n;
  }
  EXPECT_EQ(IntPow(0.5, 10), 1.0 / 1024.0);
}

TEST(Uniform, FirstValuesFromStateOne) {
  g_randomState = 1;
  const double values[] = {0.1545084968675793, 0.9817387110093518, 0.35125617426839767, 0.825832311297298,
                           0.5432753704956981};
  const std::uint32_t states[] = {663608941u, 4216535657u, 1508633781u, 3546922769u, 2333349949u};
  for (int i = 0; i < 5; ++i) {
    // The draw comes first because it advances the state that the next line reads.
    EXPECT_EQ(NextUniform(), values[i]) << i;
    EXPECT_EQ(g_randomState, states[i]) << i;
  }
}

TEST(Uniform, JumpEqualsStepping) {
  for (std::uint64_t k : {0ull, 1ull, 2ull, 3ull, 17ull, 1000ull, 65537ull, 1234567ull}) {
    std::uint32_t s = 12345u;
    for (std::uint64_t i = 0; i < k; ++i) s = RandomState::Step(s);
    EXPECT_EQ(RandomState::Advance(12345u, k), s) << k;
  }
  // The odd states run through a cycle of 2^30.
  EXPECT_EQ(RandomState::Advance(1u, 1ull << 30), 1u);
  // The cycle length divides 2^30, so it is a power of two; if 2^29 steps do not return to the
  // start, no shorter cycle does.
  EXPECT_NE(RandomState::Advance(1u, 1ull << 29), 1u);
}

TEST(Uniform, SeedsAreOddAndDrawsStayInside) {
  EXPECT_EQ(OddSeed(10u), 11u);
  EXPECT_EQ(OddSeed(11u), 11u);
  SeedFromClock();
  // The clock's seed is unpredictable, so only its oddness can be checked. SeedFixed then makes
  // the loop below repeatable.
  EXPECT_EQ(g_randomState % 2u, 1u);
  SeedFixed();
  EXPECT_EQ(g_randomState, 1u);
  EXPECT_EQ(RandomState::Uniform(1u), 2.32830643654e-10);
  EXPECT_LT(RandomState::Uniform(0xFFFFFFFFu), 1.0);
  for (int i = 0; i < 100000; ++i) {
    const double u = NextUniform();
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    ASSERT_EQ(g_randomState % 2u, 1u);
  }
}
