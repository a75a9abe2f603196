#include "common/ks_band.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "common/number_format.h"

namespace {

// Marsaglia, Tsang and Wang (2003), "Evaluating Kolmogorov's distribution",
// J. Stat. Software 8(18): P(D_n < d) = n!/n^n (H^n)_{kk} for the m x m
// matrix H of Durbin (1973), k = floor(nd) + 1, m = 2k - 1, h = k - nd. The
// powers are kept as a mantissa matrix and a power of two, so nothing
// overflows on the way.
class ScaledMatrix {
 public:
  explicit ScaledMatrix(int m) : m_(m), a_(static_cast<std::size_t>(m) * m, 0.0) {}
  double& at(int i, int j) { return a_[static_cast<std::size_t>(i) * m_ + j]; }
  double at(int i, int j) const { return a_[static_cast<std::size_t>(i) * m_ + j]; }
  int exponent = 0;

  static void Multiply(const ScaledMatrix& x, const ScaledMatrix& y, ScaledMatrix& out) {
    const int m = x.m_;
    std::fill(out.a_.begin(), out.a_.end(), 0.0);
    for (int i = 0; i < m; ++i) {
      double* row = &out.a_[static_cast<std::size_t>(i) * m];
      for (int l = 0; l < m; ++l) {
        const double xil = x.at(i, l);
        if (xil == 0.0) continue;
        const double* yl = &y.a_[static_cast<std::size_t>(l) * m];
        for (int j = 0; j < m; ++j) row[j] += xil * yl[j];
      }
    }
    out.exponent = x.exponent + y.exponent;
  }

  // Keeps the centre element, the one the result reads, in range.
  void Rescale(int centre) {
    int e = 0;
    std::frexp(at(centre, centre), &e);
    if (e > 512 || e < -512) {
      for (double& v : a_) v = std::ldexp(v, -e);
      exponent += e;
    }
  }

 private:
  int m_;
  std::vector<double> a_;
};

double DurbinMatrixCdf(std::int64_t n, double d) {
  const double nd = static_cast<double>(n) * d;
  const int k = static_cast<int>(std::floor(nd)) + 1;
  const int m = 2 * k - 1;
  const double h = k - nd;
  ScaledMatrix hm(m);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) hm.at(i, j) = i - j + 1 >= 0 ? 1.0 : 0.0;
  for (int i = 0; i < m; ++i) {
    hm.at(i, 0) -= std::pow(h, i + 1);
    hm.at(m - 1, i) -= std::pow(h, m - i);
  }
  if (2 * h - 1 > 0) hm.at(m - 1, 0) += std::pow(2 * h - 1, m);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j <= i + 1 && j < m; ++j)
      for (int g = 2; g <= i - j + 1; ++g) hm.at(i, j) /= g;

  // Square and multiply from the lowest bit of n.
  ScaledMatrix power = hm, result(m), scratch(m);
  for (int i = 0; i < m; ++i) result.at(i, i) = 1.0;
  bool first = true;
  for (std::int64_t e = n; e > 0; e >>= 1) {
    if (e & 1) {
      if (first) {
        result = power;
        first = false;
      } else {
        ScaledMatrix::Multiply(result, power, scratch);
        std::swap(result, scratch);
        result.Rescale(k - 1);
      }
    }
    if (e > 1) {
      ScaledMatrix::Multiply(power, power, scratch);
      std::swap(power, scratch);
      power.Rescale(k - 1);
    }
  }
  double s = result.at(k - 1, k - 1);
  int exponent = result.exponent;
  for (std::int64_t i = 1; i <= n; ++i) {
    s = s * static_cast<double>(i) / static_cast<double>(n);
    if (s < 0x1p-500) {
      s = std::ldexp(s, 500);
      exponent -= 500;
    }
  }
  return std::ldexp(s, exponent);
}

// Pelz and Good (1976), in the form of Simard and L'Ecuyer (2011), eq. 10:
// P(D_n <= z / sqrt(n)) ~ K0(z) + K1(z)/sqrt(n) + K2(z)/n + K3(z)/n^(3/2).
double PelzGoodCdf(std::int64_t n, double d) {
  const double sn = std::sqrt(static_cast<double>(n));
  const double z = d * sn;
  const double z2 = z * z, z3 = z2 * z, z4 = z2 * z2, z6 = z4 * z2, z8 = z4 * z4, z10 = z8 * z2;
  const double pi2 = std::numbers::pi * std::numbers::pi, pi4 = pi2 * pi2, pi6 = pi4 * pi2;
  const double w = pi2 / (2 * z2);
  // Sums over h = (k + 1/2)^2, k >= 0, and over j = k^2, k >= 1.
  double k0 = 0, k1 = 0, k2 = 0, k3 = 0;
  for (int k = 0; k < 200; ++k) {
    const double h = (k + 0.5) * (k + 0.5);
    const double e = std::exp(-w * h);
    if (e < 1e-300) break;
    k0 += e;
    k1 += (pi2 * h - z2) * e;
    k2 += ((6 * z6 + 2 * z4) + pi2 * (2 * z4 - 5 * z2) * h + pi4 * (1 - 2 * z2) * h * h) * e;
    k3 += (-1 / (36 * z2) - 1 / (108 * z4) + pi2 * (1 / (24 * z6) - 4 / (135 * z4)) * h +
           pi4 * (53 / (810 * z6) - 1 / (54 * z8)) * h * h +
           pi6 * (1 / (648 * z10) - 1 / (108 * z8)) * h * h * h) *
          e;
    if (e < 1e-18 * k0) break;
  }
  double j2 = 0, j3 = 0;
  for (int k = 1; k < 200; ++k) {
    const double j = static_cast<double>(k) * k;
    const double e = std::exp(-w * j);
    if (e < 1e-300) break;
    j2 += pi2 * j * e;
    j3 += (pi2 * j / (36 * z4) - pi4 * j * j / (108 * z6)) * e;
    if (e * j * j < 1e-18) break;
  }
  const double r = std::sqrt(std::numbers::pi / 2);
  const double v0 = r * 2 / z * k0;
  const double v1 = r / (3 * z4) * k1;
  const double v2 = r / (36 * z * z6) * k2 - r / (18 * z3) * j2;
  const double v3 = r * (k3 + j3);
  return std::clamp(v0 + v1 / sn + v2 / static_cast<double>(n) + v3 / (static_cast<double>(n) * sn), 0.0,
                    1.0);
}

// Values already computed, by (n, argument): a paint asks again for the
// band and the p-value of the curve on display, and the matrix takes up to
// about 10 ms.
class Memo {
 public:
  template <class Compute>
  double Get(std::int64_t n, double x, Compute compute) {
    {
      std::lock_guard lock(mutex_);
      if (const auto it = known_.find({n, x}); it != known_.end()) return it->second;
    }
    const double value = compute();
    std::lock_guard lock(mutex_);
    if (known_.size() >= 256) known_.clear();
    known_[{n, x}] = value;
    return value;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::int64_t, double>, double> known_;
};

Memo& DurbinMemo() {
  static Memo memo;
  return memo;
}

// Durbin's matrix where `matrix` allows and its order is small enough, the
// series elsewhere for n > 140.
double CdfOf(std::int64_t n, double d, bool matrix) {
  if (n < 1 || !(d > 0)) return 0.0;
  if (d >= 1) return 1.0;
  const double nn = static_cast<double>(n);
  const double nd = nn * d;
  // Ruben and Gambino (1982): the exact ends.
  if (nd <= 0.5) return 0.0;
  if (nd <= 1) {
    double s = 1.0;
    const double t = 2 * d - 1 / nn;
    for (std::int64_t i = 1; i <= n; ++i) s *= static_cast<double>(i) * t;
    return s;
  }
  if (nd >= nn - 1) return 1 - 2 * std::pow(1 - d, nn);
  const double s = nd * d;
  if (s >= 18) return 1 - 2 * std::exp(-(2.000071 + 0.331 / std::sqrt(nn) + 1.409 / nn) * s);
  if (matrix && 2 * (std::floor(nd) + 1) - 1 <= kKolmogorovExactOrder) {
    return DurbinMemo().Get(n, d, [n, d] { return DurbinMatrixCdf(n, d); });
  }
  return PelzGoodCdf(n, d);
}

}  // namespace

double KolmogorovCdf(std::int64_t n, double d) { return CdfOf(n, d, true); }

double KolmogorovCdfForFrame(std::int64_t n, double d) {
  return CdfOf(n, d, n <= kKolmogorovFrameExactTests);
}

namespace {

// The smallest d with cdf(d) >= p within a relative 1e-13, by regula falsi
// with the Illinois step from a bracket cdf(lo) < p <= cdf(hi): the answer is
// the bracket's upper end.
template <class Cdf>
double RootOf(Cdf cdf, double p, double lo, double hi, double flo, double fhi) {
  int side = 0;
  for (int i = 0; i < 300 && hi - lo > 1e-13 * hi; ++i) {
    double x = hi - fhi * (hi - lo) / (fhi - flo);
    // Halve when the secant stalls at an end.
    if (!(x > lo && x < hi) || i % 8 == 7) x = lo + (hi - lo) / 2;
    const double f = cdf(x) - p;
    if (f >= 0) {
      hi = x;
      fhi = f;
      if (side == 1) flo /= 2;
      side = 1;
    } else {
      lo = x;
      flo = f;
      if (side == -1) fhi /= 2;
      side = -1;
    }
  }
  return hi;
}

double QuantileOf(std::int64_t n, double probability) {
  const double nn = static_cast<double>(n);
  const auto cdf = [n](double d) { return KolmogorovCdf(n, d); };
  double lo = 0.5 / nn, hi = 1.0;
  double flo = -probability, fhi = 1.0 - probability;
  // Where the series is close (n > 140), its own quantile brackets the exact
  // one tightly, and each step of the matrix is dear: a few steps do.
  if (n > 140) {
    const auto series = [n](double d) { return PelzGoodCdf(n, d); };
    const double q = RootOf(series, probability, lo, hi, flo, fhi);
    const double a = q * (1 - 1e-6), b = q * (1 + 1e-6);
    const double fa = cdf(a) - probability, fb = cdf(b) - probability;
    if (fa < 0 && fb >= 0) return std::clamp(RootOf(cdf, probability, a, b, fa, fb), 0.0, 1.0);
  }
  const double guess = std::sqrt(-std::log((1 - probability) / 2) / (2 * nn));
  if (guess > lo && guess < hi) {
    const double f = cdf(guess) - probability;
    (f >= 0 ? hi : lo) = guess;
    (f >= 0 ? fhi : flo) = f;
  }
  return std::clamp(RootOf(cdf, probability, lo, hi, flo, fhi), 0.0, 1.0);
}

}  // namespace

double KolmogorovQuantile(std::int64_t n, double probability) {
  if (n < 1 || probability >= 1) return 1.0;
  if (!(probability > 0)) return 0.0;
  static Memo memo;
  return memo.Get(n, probability, [n, probability] { return QuantileOf(n, probability); });
}

double KolmogorovQuantileForFrame(std::int64_t n, double probability) {
  if (n <= kKolmogorovFrameExactTests) return KolmogorovQuantile(n, probability);
  if (probability >= 1) return 1.0;
  if (!(probability > 0)) return 0.0;
  const double lo = 0.5 / static_cast<double>(n);
  const auto cdf = [n](double d) { return KolmogorovCdfForFrame(n, d); };
  return std::clamp(RootOf(cdf, probability, lo, 1.0, -probability, 1.0 - probability), 0.0, 1.0);
}

namespace {

template <class ShareOf>
CurveBand BuildBand(std::span<const double> bounds, std::size_t points, std::int64_t tests,
                    BandAccuracy accuracy, ShareOf share) {
  const bool exact = accuracy == BandAccuracy::kExact;
  CurveBand band;
  band.tests = tests;
  band.halfWidth =
      exact ? KolmogorovQuantile(tests, kBandLevel) : KolmogorovQuantileForFrame(tests, kBandLevel);
  const std::size_t count = std::min(bounds.size(), points);
  for (std::size_t i = 0; i < count; ++i) {
    // A point a run in progress has not reached yet.
    if (!std::isfinite(share(i))) continue;
    const double gap = std::fabs(share(i) - bounds[i]);
    band.statistic = std::max(band.statistic, gap);
    if (!(gap <= band.halfWidth)) band.inside = false;
  }
  const double below =
      exact ? KolmogorovCdf(tests, band.statistic) : KolmogorovCdfForFrame(tests, band.statistic);
  band.pValue = tests >= 1 ? 1 - below : 1.0;
  return band;
}

}  // namespace

CurveBand CurveBandOfShares(std::span<const double> bounds, std::span<const double> shares,
                            std::int64_t tests, BandAccuracy accuracy) {
  return BuildBand(bounds, shares.size(), tests, accuracy, [&](std::size_t i) { return shares[i]; });
}

CurveBand CurveBandOfCounts(std::span<const double> bounds, std::span<const std::int64_t> counts,
                            std::int64_t tests, BandAccuracy accuracy) {
  const double n = tests >= 1 ? static_cast<double>(tests) : 1.0;
  return BuildBand(bounds, counts.size(), tests, accuracy,
                   [&](std::size_t i) { return static_cast<double>(counts[i]) / n; });
}

std::string CurveBandSentence(const CurveBand& band) {
  const std::string p = band.pValue < 0.001 ? "p < 0.001" : "p = " + FormatFixed(band.pValue, 3);
  return "Largest distance from the diagonal D = " + FormatFixed(band.statistic, 4) +
         ", Kolmogorov-Smirnov " + p + (band.inside ? ": the curve stays inside" : ": the curve leaves") +
         " the 95% band (±" + FormatFixed(band.halfWidth, 4) + ").";
}
