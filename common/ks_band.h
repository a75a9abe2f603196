// The simultaneous 95% band of a P-levels curve: under a true hypothesis the
// p-values of n tests are uniform, their empirical distribution stays within
// the 0.95 quantile of the Kolmogorov statistic D_n of the diagonal in 95% of
// runs, and so does every point of the curve. A pointwise band says nothing of
// the kind: the points are cumulative shares of the same p-values.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// P(D_n < d) for the one-sample statistic D_n = sup |F_n(x) - x| of n
// uniforms. Exact (Marsaglia, Tsang and Wang 2003, Durbin's matrix) where its
// matrix has at most kKolmogorovExactOrder rows, which covers every n up to
// about 2700 at the 0.95 quantile, and the closed forms of Ruben and Gambino
// at both ends. Elsewhere, for n > 140, the Pelz-Good series as Simard and
// L'Ecuyer (2011) use it: within 1e-8 of the exact value (2e-9 at n = 2000,
// 1e-10 at n = 10000, against the reference chain). From n d^2 >= 18 on the
// distribution is 1 to within 1e-15; Marsaglia's tail formula gives it.
double KolmogorovCdf(std::int64_t n, double d);

// The band's half-width: the smallest d with KolmogorovCdf(n, d) >= probability,
// to within a relative 1e-13 (the result itself satisfies the inequality),
// clipped to [0, 1]; 1 for n < 1. Where the series stands in for the matrix
// (n above about 2700 at 0.95) it is within 1e-9 of the exact quantile.
// Computed once per (n, probability).
double KolmogorovQuantile(std::int64_t n, double probability);

inline constexpr int kKolmogorovExactOrder = 141;
inline constexpr double kBandLevel = 0.95;

// Works out ahead the band of a completed run of n tests, which a window
// will paint: up to 50 ms (n near 2700), too long for the paint, so a run's
// thread does it; not worth it where nothing is painted.
inline void PrepareCompletedBand(std::int64_t n) { KolmogorovQuantile(n < 0 ? 0 : n, kBandLevel); }

// For a frame of a run in progress, whose n changes with every frame: the
// same two functions with the series in place of the matrix above
// kKolmogorovFrameExactTests tests, in microseconds where the matrix takes up
// to 50 ms (n near 2700). Against KolmogorovCdf the distribution is within
// 4e-6 (1e-6 from n = 300, 1e-7 from 1000, 2e-8 from 2000), the quantile
// within 2e-7 of KolmogorovQuantile (3e-8, 2e-9, 3e-10), 2e-4 of a pixel on
// a chart 1000 pixels wide; it is the smallest d where the frame's
// distribution reaches the level. Up to kKolmogorovFrameExactTests tests they are the
// exact functions. Nothing is cached.
double KolmogorovCdfForFrame(std::int64_t n, double d);
double KolmogorovQuantileForFrame(std::int64_t n, double probability);

inline constexpr std::int64_t kKolmogorovFrameExactTests = 140;

struct CurveBand {
  std::int64_t tests = 0;  // n, the number of p-values behind the curve
  double halfWidth = 1.0;  // KolmogorovQuantile(tests, 0.95), or ...ForFrame
  double statistic = 0.0;  // D = the largest |share_i - x_i| over the points
  double pValue = 1.0;     // 1 - KolmogorovCdf(tests, D), or ...ForFrame
  bool inside = true;      // every point within halfWidth of the diagonal
};

// A completed display's band is exact; the curve of a run's first tests,
// redrawn ten times a second with a new n, takes the frame's functions.
enum class BandAccuracy { kExact, kFrame };

// From the curve's bounds x_i and its shares at them (a share that is not a
// number, a point not reached yet, is left out). The counts form reads each
// share as count / tests, the exact integers the run counted.
CurveBand CurveBandOfShares(std::span<const double> bounds, std::span<const double> shares,
                            std::int64_t tests, BandAccuracy accuracy = BandAccuracy::kExact);
CurveBand CurveBandOfCounts(std::span<const double> bounds, std::span<const std::int64_t> counts,
                            std::int64_t tests, BandAccuracy accuracy = BandAccuracy::kExact);

// One sentence a student reads, e.g. "Largest distance from the diagonal D =
// 0.0123, Kolmogorov-Smirnov p = 0.612: the curve stays inside the 95% band
// (±0.0136)."
std::string CurveBandSentence(const CurveBand& band);
