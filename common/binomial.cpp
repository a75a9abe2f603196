#include "common/binomial.h"

#include <algorithm>
#include <cmath>

namespace {

// In long double: the log-gammas of a large n cancel to a small difference,
// whose error would otherwise be the whole tail's.
long double LogPmf(int k, int n, double p) {
  return std::lgamma(n + 1.0L) - std::lgamma(k + 1.0L) - std::lgamma(n - k + 1.0L) +
         k * std::log(static_cast<long double>(p)) + (n - k) * std::log1p(-static_cast<long double>(p));
}

// The most probable count.
int Mode(int n, double p) { return std::clamp(static_cast<int>(std::floor((n + 1.0) * p)), 0, n); }

// Terms below this share of the sum no longer change it.
constexpr double kNegligible = 1e-17;

// P(X <= k) for k at or below the mode: the terms fall from k down to 0.
double LowerSum(int k, int n, double p) {
  double term = static_cast<double>(std::exp(LogPmf(k, n, p))), sum = 0.0;
  const double ratio = (1.0 - p) / p;
  for (int j = k; j >= 0 && term > 0.0; --j) {
    sum += term;
    if (term < sum * kNegligible) break;
    term *= j / (n - j + 1.0) * ratio;
  }
  return sum;
}

// P(X >= k) for k at or above the mode: the terms fall from k up to n.
double UpperSum(int k, int n, double p) {
  double term = static_cast<double>(std::exp(LogPmf(k, n, p))), sum = 0.0;
  const double ratio = p / (1.0 - p);
  for (int j = k; j <= n && term > 0.0; ++j) {
    sum += term;
    if (term < sum * kNegligible) break;
    term *= (n - j) / (j + 1.0) * ratio;
  }
  return sum;
}

}  // namespace

double BinomialAtMost(int k, int n, double p) {
  if (k < 0) return 0.0;
  if (k >= n || p <= 0.0) return 1.0;
  if (p >= 1.0) return 0.0;
  return k <= Mode(n, p) ? std::min(LowerSum(k, n, p), 1.0) : std::max(1.0 - UpperSum(k + 1, n, p), 0.0);
}

double BinomialAbove(int k, int n, double p) {
  if (k >= n) return 0.0;
  if (k < 0 || p >= 1.0) return 1.0;
  if (p <= 0.0) return 0.0;
  return k + 1 >= Mode(n, p) ? std::min(UpperSum(k + 1, n, p), 1.0) : std::max(1.0 - LowerSum(k, n, p), 0.0);
}

CountInterval BinomialAcceptance(int n, double p, double level) {
  if (n <= 0) return {};
  const double tail = (1.0 - level) / 2;
  // P(X < lo) = P(X <= lo - 1) grows with lo: the last lo within the tail.
  int a = 0, b = n;
  while (a < b) {
    const int mid = a + (b - a + 1) / 2;
    if (BinomialAtMost(mid - 1, n, p) <= tail) {
      a = mid;
    } else {
      b = mid - 1;
    }
  }
  const int lo = a;
  // P(X > hi) falls with hi: the first hi within the tail.
  a = 0, b = n;
  while (a < b) {
    const int mid = a + (b - a) / 2;
    if (BinomialAbove(mid, n, p) <= tail) {
      b = mid;
    } else {
      a = mid + 1;
    }
  }
  return {lo, a};
}

ProbabilityInterval ClopperPearson(int k, int n, double level) {
  ProbabilityInterval interval;
  if (n <= 0) return interval;
  k = std::clamp(k, 0, n);
  const double tail = (1.0 - level) / 2;
  // Bisection to the last bit: both tails are monotone in p.
  const auto solve = [](auto tooLow) {
    double a = 0.0, b = 1.0;
    for (int i = 0; i < 200 && a < b; ++i) {
      const double mid = a + (b - a) / 2;
      if (mid <= a || mid >= b) break;
      if (tooLow(mid)) {
        a = mid;
      } else {
        b = mid;
      }
    }
    return a + (b - a) / 2;
  };
  if (k > 0) interval.lower = solve([&](double p) { return BinomialAbove(k - 1, n, p) < tail; });
  if (k < n) interval.upper = solve([&](double p) { return BinomialAtMost(k, n, p) > tail; });
  return interval;
}
