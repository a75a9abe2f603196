// P(D_n < d) by another road than Durbin's matrix: the number N(t) of n
// uniforms at or below t is a Markov chain over the sorted bounds of the
// event {i/n - d < U_(i) < (i-1)/n + d for every i} (Noé 1972), each step a
// binomial share of the points still above. Slow (n times the band's width
// squared) and plain; the tests hold the fast distribution to it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

inline double ReferenceKolmogorovCdf(std::int64_t n, double d) {
  if (n < 1 || !(d > 0)) return 0.0;
  if (d >= 1) return 1.0;
  const double nn = static_cast<double>(n);
  struct Bound {
    double t;
    bool upper;  // a lower end a_i = i/n - d (caps N) or an upper end b_i = (i-1)/n + d (floors N)
  };
  std::vector<Bound> grid;
  std::int64_t caps = 0;  // the lower ends a_i below t: N(t) may not exceed their number
  for (std::int64_t i = 1; i <= n; ++i) {
    const double a = static_cast<double>(i) / nn - d, b = static_cast<double>(i - 1) / nn + d;
    if (a <= 0) ++caps;
    if (a > 0 && a < 1) grid.push_back({a, false});
    if (b > 0 && b < 1) grid.push_back({b, true});
    if (b <= 0) return 0.0;
  }
  std::stable_sort(grid.begin(), grid.end(), [](const Bound& x, const Bound& y) { return x.t < y.t; });
  grid.push_back({1.0, true});
  // prob[k] = P(N(t) = k and every bound so far held).
  std::vector<double> prob(static_cast<std::size_t>(n) + 1, 0.0), next(prob.size());
  prob[0] = 1.0;
  std::int64_t lo = 0, hi = 0;  // the support of prob
  std::int64_t floors = 0;      // the upper ends b_i at or below t: N(t) must reach their number
  double last = 0.0;
  for (const Bound& g : grid) {
    const bool end = !(g.t < 1);
    const std::int64_t floor = end ? n : floors + (g.upper ? 1 : 0);
    const std::int64_t cap = end ? n : std::min(caps, n);
    const double q = end ? 1.0 : (g.t - last) / (1 - last);
    std::fill(next.begin(), next.end(), 0.0);
    for (std::int64_t l = lo; l <= hi; ++l) {
      if (prob[l] == 0) continue;
      const std::int64_t rest = n - l;
      const std::int64_t k0 = std::max(l, floor), k1 = cap;
      if (k0 > k1) continue;
      if (q >= 1 || q <= 0) {  // all the rest land here, or none (two bounds at one place)
        const std::int64_t k = q >= 1 ? n : l;
        if (k0 <= k && k <= k1) next[k] += prob[l];
        continue;
      }
      std::int64_t r = k0 - l;
      double term =
          std::exp(std::lgamma(rest + 1.0) - std::lgamma(r + 1.0) - std::lgamma(rest - r + 1.0) +
                   static_cast<double>(r) * std::log(q) + static_cast<double>(rest - r) * std::log1p(-q));
      for (std::int64_t k = k0; k <= k1 && r <= rest; ++k, ++r) {
        next[k] += prob[l] * term;
        term *= static_cast<double>(rest - r) / static_cast<double>(r + 1) * q / (1 - q);
      }
    }
    std::swap(prob, next);
    lo = n + 1;
    hi = -1;
    for (std::int64_t k = 0; k <= n; ++k)
      if (prob[k] != 0) lo = std::min(lo, k), hi = std::max(hi, k);
    if (hi < 0) return 0.0;
    if (g.upper)
      ++floors;
    else
      ++caps;
    last = g.t;
  }
  return prob[n];
}
