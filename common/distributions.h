// Distribution functions that turn a chi-squared statistic into a p-value.
// Constants, thresholds and the order of evaluation are fixed: both programs
// must give the same p-value for the same statistic, bit for bit.
#pragma once

// |a - b| < 1e-15; false for a NaN operand.
bool NearlyEqual(double a, double b);

// Upper tail P(Z > q) of the standard normal distribution.
// Abramowitz and Stegun 26.2.19, zero beyond |q| = 7.
double NormalTail(double q);

// Upper tail P(X > x) of the chi-squared distribution with df degrees of freedom.
// Exact finite series for df <= 40, Wilson-Hilferty cube root above.
double Chi2Tail(double x, double df);

// The p-value of a chi-squared statistic as both programs compute it. The
// two subtractions round the tail, so results keep exactly this expression.
inline double Chi2PValue(double x, double df) { return 1.0 - (1.0 - Chi2Tail(x, df)); }

// x^n for a whole exponent n >= 0 by repeated squaring.
inline double IntPow(double x, int n) {
  double result = 1.0;
  unsigned k = n < 0 ? 0u : static_cast<unsigned>(n);
  for (;;) {
    if (k & 1u) result *= x;
    k >>= 1;
    if (k == 0) return result;
    x *= x;
  }
}
