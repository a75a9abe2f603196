/*
 * Turns a chi-squared statistic into an upper-tail probability. A large df goes through a
 * cube-root transform to the normal tail; a smaller one uses a finite series, which for odd df
 * itself starts from the normal tail.
 */
#include "common/distributions.h"

#include <cmath>

namespace {
constexpr double kTolerance = 1e-15;
constexpr double kD1 = 0.049867347;
constexpr double kD2 = 0.0211410061;
constexpr double kD3 = 0.0032776263;
constexpr double kD4 = 0.0000380036;
constexpr double kD5 = 0.0000488906;
constexpr double kD6 = 0.000005383;
constexpr double kNormalCutOff = 7.0;
constexpr double kLargeDf = 40.0;
constexpr double kCubeRoot = 0.3333333333;
constexpr double kNormalDensity = 0.3989422804;
}  // namespace

bool NearlyEqual(double a, double b) { return std::fabs(a - b) < kTolerance; }

double NormalTail(double q) {
  const double x = std::fabs(q);
  double tail = 0.0;
  // Negated so that a NaN enters the polynomial and comes out as NaN; a plain x <= cut-off would
  // give it a tail of 0.
  if (!(x > kNormalCutOff)) {
    const double w = ((((((kD6 * x + kD5) * x + kD4) * x + kD3) * x + kD2) * x + kD1) * x) + 1.0;
    const double w2 = w * w;
    const double w4 = w2 * w2;
    const double w8 = w4 * w4;
    const double w16 = w8 * w8;
    tail = 0.5 / w16;
  }
  return q < 0 ? 1.0 - tail : tail;
}

double Chi2Tail(double x, double df) {
  if (NearlyEqual(x, 0.0)) return 1.0;
  if (df > kLargeDf) {
    // Wilson-Hilferty: (X/df)^(1/3) is nearly normal.
    const double t = 2.0 / (9.0 * df);
    const double s = std::pow(x / df, kCubeRoot) - 1.0 + t;
    const double z = s / std::sqrt(t);
    return NormalTail(z);
  }
  const int n = static_cast<int>(df);
  const double r = std::sqrt(x);
  const double e = std::exp(-x / 2.0);
  double p;
  double term;
  int i;
  if (n % 2 != 0) {
    p = 2.0 * NormalTail(r);
    term = e * kNormalDensity / r;
    i = 1;
  } else {
    p = e;
    term = 0.5 * e;
    i = 2;
  }
  // With df = 4 the loop runs once, at i = 2: term becomes e * x / 4 and p ends as e * (1 + x /
  // 2).
  while (i < n) {
    term = term * x / i;
    p = p + 2.0 * term;
    i += 2;
  }
  return p;
}
