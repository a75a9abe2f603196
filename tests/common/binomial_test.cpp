/*
 * Compares the binomial tails, the acceptance band and the Clopper-Pearson interval with a direct
 * sum, closed forms and listed values. DirectAtMost is the reference for the tails and the band.
 * The interval test instead feeds each end it gets back into BinomialAtMost and BinomialAbove, so
 * it relies on tails that the first test has compared with the sum.
 */
#include "common/binomial.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every term on its own, summed in long double: slow, plain and independent
// of the recurrences.
long double DirectAtMost(int k, int n, double p) {
  long double sum = 0;
  // A negative k runs no step and gives 0, which the band test needs when it asks for lo - 1 with
  // lo = 0.
  for (int j = 0; j <= k && j <= n; ++j) {
    // Each term is built from logarithms, since factorials of 100000 would overflow. p must lie
    // strictly between 0 and 1: at either end a zero count times an infinite logarithm gives NaN.
    sum += std::exp(std::lgamma(n + 1.0L) - std::lgamma(j + 1.0L) - std::lgamma(n - j + 1.0L) +
                    j * std::log(static_cast<long double>(p)) +
                    (n - j) * std::log1p(-static_cast<long double>(p)));
  }
  return sum;
}

TEST(Binomial, TailsAgreeWithTheDirectSum) {
  struct Row {
    int k, n;
    double p;
  } rows[] = {{2, 10, 0.5},      {39, 100, 0.5},    {60, 100, 0.5},       {0, 100, 0.05},  {12, 100, 0.05},
              {950, 1000, 0.95}, {3, 20000, 0.001}, {49900, 100000, 0.5}, {99, 100, 0.99}, {17, 21, 0.8}};
  for (const auto& r : rows) {
    const double direct = static_cast<double>(DirectAtMost(r.k, r.n, r.p));
    // The tolerance is relative down to a tail of 1e-3; below that it stays at 1e-16 absolute.
    EXPECT_NEAR(BinomialAtMost(r.k, r.n, r.p), direct, 1e-13 * std::max(direct, 1e-3))
        << r.k << " of " << r.n << " at " << r.p;
    const double above = static_cast<double>(1.0L - DirectAtMost(r.k, r.n, r.p));
    EXPECT_NEAR(BinomialAbove(r.k, r.n, r.p), above, 1e-13 * std::max(above, 1e-3))
        << r.k << " of " << r.n << " at " << r.p;
  }
  // The terms for 0, 1 and 2 successes are 1 + 10 + 45 = 56 of 1024 outcomes.
  EXPECT_NEAR(BinomialAtMost(2, 10, 0.5), 56.0 / 1024, 1e-17);
  EXPECT_EQ(BinomialAtMost(-1, 10, 0.5), 0.0);
  EXPECT_EQ(BinomialAtMost(10, 10, 0.5), 1.0);
  EXPECT_EQ(BinomialAbove(10, 10, 0.5), 0.0);
  // A far tail keeps its digits: P(X <= 0) of 1000 trials at 0.5 is 2^-1000.
  EXPECT_NEAR(BinomialAtMost(0, 1000, 0.5) / std::ldexp(1.0, -1000), 1.0, 1e-12);
}

// The acceptance region: lo and hi are the last and first counts whose tails
// stay within 2.5 %, checked against the direct sums on both sides.
TEST(Binomial, AcceptanceRegionIsTheExactEqualTailedOne) {
  struct Row {
    int n;
    double p;
    int lo, hi;
  } rows[] = {
      {100, 0.5, 40, 60},   {100, 0.05, 1, 10}, {100, 0.0, 0, 0},
      {100, 1.0, 100, 100}, {1, 0.5, 0, 1},     {20, 0.05, 0, 3},
  };
  for (const auto& r : rows) {
    const CountInterval band = BinomialAcceptance(r.n, r.p);
    EXPECT_EQ(band.lo, r.lo) << r.n << " at " << r.p;
    EXPECT_EQ(band.hi, r.hi) << r.n << " at " << r.p;
  }
  for (const int n : {37, 100, 999, 100000}) {
    for (const double p : {0.05, 0.3, 0.5, 0.95}) {
      const CountInterval b = BinomialAcceptance(n, p);
      EXPECT_LE(DirectAtMost(b.lo - 1, n, p), 0.025L) << n << " " << p;
      EXPECT_GT(DirectAtMost(b.lo, n, p), 0.025L) << n << " " << p;
      // Subtracting from 1 loses digits, so this bound gets a slack of 1e-15.
      EXPECT_LE(1.0L - DirectAtMost(b.hi, n, p), 0.025L + 1e-15L) << n << " " << p;
      EXPECT_GT(1.0L - DirectAtMost(b.hi - 1, n, p), 0.025L) << n << " " << p;
    }
  }
}

TEST(Binomial, ClopperPearsonInterval) {
  struct Row {
    int k, n;
    double lower, upper;
  } rows[] = {
      {0, 10, 0.0, 1 - std::pow(0.025, 0.1)},   {10, 10, std::pow(0.025, 0.1), 1.0},
      {5, 100, 0.0164317, 0.1128349},           {50, 100, 0.3983211, 0.6016789},
      {0, 100, 0.0, 1 - std::pow(0.025, 0.01)},
  };
  for (const auto& r : rows) {
    const ProbabilityInterval ci = ClopperPearson(r.k, r.n);
    EXPECT_NEAR(ci.lower, r.lower, 2e-6) << r.k << " of " << r.n;
    EXPECT_NEAR(ci.upper, r.upper, 2e-6) << r.k << " of " << r.n;
    // At its ends the tails are 2.5 % each, to the last digits.
    if (r.k > 0) {
      // Skipped for k = 0, where the lower end is 0 and the tail above -1 is 1, not 2.5 %.
      EXPECT_NEAR(BinomialAbove(r.k - 1, r.n, ci.lower), 0.025, 1e-12);
    }
    if (r.k < r.n) {
      EXPECT_NEAR(BinomialAtMost(r.k, r.n, ci.upper), 0.025, 1e-12);
    }
  }
}

}  // namespace
