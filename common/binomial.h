// Exact binomial intervals for the 95% bands of the charts: how far a share
// of n independent tests may stray from its expected value by chance alone.
#pragma once

// Tails of the binomial distribution with n trials and success probability
// p, summed term by term from the point outward (each term from the last by
// the ratio of neighbouring probabilities), so small tails keep their digits.
double BinomialAtMost(int k, int n, double p);  // P(X <= k)
double BinomialAbove(int k, int n, double p);   // P(X > k)

// The equal-tailed acceptance region of the count: the largest lo with
// P(X < lo) <= (1 - level) / 2 and the smallest hi with P(X > hi) <= (1 -
// level) / 2, so that P(lo <= X <= hi) >= level. A share k / n of n tests
// whose expected share is p falls outside [lo / n, hi / n] with probability
// at most 1 - level.
struct CountInterval {
  int lo = 0, hi = 0;
};
CountInterval BinomialAcceptance(int n, double p, double level = 0.95);

// The exact (Clopper-Pearson) interval of the success probability after k
// successes in n trials: P(X >= k; lower) = P(X <= k; upper) = (1 - level) / 2,
// lower 0 when k = 0 and upper 1 when k = n.
struct ProbabilityInterval {
  double lower = 0.0, upper = 1.0;
};
ProbabilityInterval ClopperPearson(int k, int n, double level = 0.95);
