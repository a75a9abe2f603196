#include "common/ks_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reference/kolmogorov_reference.h"

namespace {

// The half-widths bracketed by reference/kolmogorov_quantiles.py: exact
// rationals for small n, its own floating-point chain for the larger.
TEST(KolmogorovQuantile, FallsInsideTheIndependentBrackets) {
  std::ifstream in(KS_QUANTILES_CSV);
  ASSERT_TRUE(in) << KS_QUANTILES_CSV;
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string n, lower, upper, arithmetic;
    std::getline(fields, n, ',');
    std::getline(fields, lower, ',');
    std::getline(fields, upper, ',');
    std::getline(fields, arithmetic, ',');
    const double q = KolmogorovQuantile(std::stoll(n), 0.95);
    // The exact rows are 1e-14 wide, the float ones 1e-12 (plus their own
    // rounding). Beyond Durbin's matrix (n > 2700 at this level) the Pelz-Good
    // series puts the quantile within 1e-9.
    const double slack = arithmetic == "exact" ? 1e-13 * q : std::stoll(n) > 2700 ? 1e-9 : 1e-12;
    EXPECT_GE(q, std::stod(lower) - slack) << "n = " << n;
    EXPECT_LE(q, std::stod(upper) + slack) << "n = " << n;
    ++rows;
  }
  EXPECT_GE(rows, 10);
}

// The distribution against the Markov chain of the reference, across the
// ranges of every method: the closed forms at both ends, Durbin's matrix, and
// the Pelz-Good series beyond the matrix's order (n = 3000, 5000).
TEST(KolmogorovCdf, AgreesWithTheReferenceChain) {
  struct Row {
    std::int64_t n;
    double d, tolerance;
  } rows[] = {
      {1, 0.75, 1e-15},      {7, 0.1, 1e-15},      {7, 0.14, 1e-15},     {7, 0.9, 2e-15},
      {10, 0.05, 0},         {10, 0.3, 1e-14},     {40, 0.15, 1e-14},    {140, 0.05, 1e-13},
      {140, 0.2, 1e-13},     {141, 0.11, 1e-13},   {1000, 0.02, 1e-12},  {1000, 0.043, 1e-12},
      {2000, 0.0354, 1e-12}, {2000, 0.0355, 1e-8}, {3000, 0.0247, 1e-8}, {3000, 0.03, 1e-8},
      {5000, 0.012, 1e-8},   {5000, 0.0192, 1e-8}, {100, 0.45, 1e-15},
  };
  for (const auto& r : rows) {
    const double reference = ReferenceKolmogorovCdf(r.n, r.d);
    EXPECT_NEAR(KolmogorovCdf(r.n, r.d), reference, r.tolerance) << "n = " << r.n << ", d = " << r.d;
  }
  EXPECT_EQ(KolmogorovCdf(5, 0.1), 0.0);  // below 1/(2n) nothing is possible
  EXPECT_EQ(KolmogorovCdf(5, 1.0), 1.0);
  EXPECT_EQ(KolmogorovCdf(0, 0.5), 0.0);
  // n = 1: D = max(U, 1 - U), so P(D < d) = 2d - 1.
  EXPECT_DOUBLE_EQ(KolmogorovCdf(1, 0.8), 0.6);
}

// The smallest d whose probability reaches the level: just below it the
// probability falls short, and the band narrows as n grows.
TEST(KolmogorovQuantile, IsTheSmallestDReachingTheLevel) {
  double previous = 1.0;
  for (const std::int64_t n : {1, 2, 9, 64, 140, 141, 1500, 2700, 2701, 20000, 100000}) {
    const double q = KolmogorovQuantile(n, 0.95);
    EXPECT_GE(KolmogorovCdf(n, q), 0.95) << n;
    EXPECT_LT(KolmogorovCdf(n, q * (1 - 1e-12)), 0.95) << n;
    EXPECT_LT(q, previous) << n;
    previous = q;
  }
  // The limit: sqrt(n) q tends to 1.3581 (Kolmogorov's distribution).
  EXPECT_NEAR(KolmogorovQuantile(100000, 0.95) * std::sqrt(100000.0), 1.3581, 2e-3);
  EXPECT_EQ(KolmogorovQuantile(0, 0.95), 1.0);
  EXPECT_EQ(KolmogorovQuantile(10, 1.0), 1.0);
  EXPECT_EQ(KolmogorovQuantile(10, 0.0), 0.0);
  EXPECT_EQ(KolmogorovQuantile(10, std::nan("")), 0.0);
}

// A frame of a run in progress: the series stands in for the matrix above
// 140 tests, within the bounds the header gives, and below them the frame's
// functions are the exact ones. The quantile is still the smallest d the
// frame's distribution takes to the level.
TEST(KolmogorovForFrame, StaysWithinItsBoundsOfTheExactFunctions) {
  struct Row {
    std::int64_t n;
    double cdf, quantile;  // the stated bounds from this n on
  } rows[] = {
      {141, 4e-6, 2e-7},   {300, 1e-6, 3e-8},   {1000, 1e-7, 2e-9},  {1999, 1e-7, 2e-9},
      {2000, 2e-8, 3e-10}, {2700, 2e-8, 3e-10}, {2701, 2e-8, 3e-10}, {5000, 2e-8, 3e-10},
  };
  for (const auto& r : rows) {
    for (int i = 1; i <= 200; ++i) {
      const double d = i * 0.02 / std::sqrt(static_cast<double>(r.n));
      EXPECT_NEAR(KolmogorovCdfForFrame(r.n, d), KolmogorovCdf(r.n, d), r.cdf)
          << "n = " << r.n << ", d = " << d;
    }
    const double q = KolmogorovQuantileForFrame(r.n, 0.95);
    EXPECT_NEAR(q, KolmogorovQuantile(r.n, 0.95), r.quantile) << "n = " << r.n;
    EXPECT_GE(KolmogorovCdfForFrame(r.n, q), 0.95) << r.n;
    EXPECT_LT(KolmogorovCdfForFrame(r.n, q * (1 - 1e-12)), 0.95) << r.n;
  }
  for (const std::int64_t n : {1, 2, 9, 64, 140}) {
    EXPECT_EQ(KolmogorovQuantileForFrame(n, 0.95), KolmogorovQuantile(n, 0.95)) << n;
    for (const double d : {0.05, 0.1, 0.3, 0.6})
      EXPECT_EQ(KolmogorovCdfForFrame(n, d), KolmogorovCdf(n, d)) << "n = " << n << ", d = " << d;
  }
  EXPECT_EQ(KolmogorovQuantileForFrame(1000, 1.0), 1.0);
  EXPECT_EQ(KolmogorovQuantileForFrame(1000, 0.0), 0.0);
  EXPECT_EQ(KolmogorovQuantileForFrame(1000, std::nan("")), 0.0);
  EXPECT_EQ(KolmogorovCdfForFrame(1000, 0.0), 0.0);
  EXPECT_EQ(KolmogorovCdfForFrame(1000, 1.0), 1.0);
}

// The band of a frame is built of the frame's functions, the same points.
TEST(CurveBand, OfAFrame) {
  const std::vector<double> bounds{0.0, 0.25, 0.5, 0.75, 1.0};
  const std::vector<std::int64_t> counts{0, 260, 530, 760, 1000};
  const CurveBand exact = CurveBandOfCounts(bounds, counts, 1000);
  const CurveBand frame = CurveBandOfCounts(bounds, counts, 1000, BandAccuracy::kFrame);
  EXPECT_EQ(frame.statistic, exact.statistic);
  EXPECT_EQ(frame.halfWidth, KolmogorovQuantileForFrame(1000, 0.95));
  EXPECT_EQ(frame.pValue, 1 - KolmogorovCdfForFrame(1000, frame.statistic));
  EXPECT_EQ(exact.halfWidth, KolmogorovQuantile(1000, 0.95));
  EXPECT_EQ(exact.pValue, 1 - KolmogorovCdf(1000, exact.statistic));
  EXPECT_EQ(frame.inside, exact.inside);
}

TEST(CurveBand, StatisticPValueAndInside) {
  std::vector<double> bounds;
  for (int i = 0; i <= 20; ++i) bounds.push_back(i / 20.0);
  const double h = KolmogorovQuantile(10000, 0.95);
  struct Row {
    const char* name;
    std::vector<double> shares;
    double statistic;
    bool inside;
  } rows[] = {
      {"on the diagonal", bounds, 0.0, true},
      {"within 0.01 everywhere",
       {0,    0.0506, 0.097, 0.16, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.5,
        0.55, 0.6,    0.65,  0.7,  0.75, 0.8,  0.85, 0.9,  0.95, 1},
       0.01,
       true},
      {"one point outside",
       {0,    0.05, 0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.53,
        0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  0.95, 1},
       0.03,
       false},
  };
  for (const auto& r : rows) {
    const CurveBand band = CurveBandOfShares(bounds, r.shares, 10000);
    EXPECT_EQ(band.tests, 10000) << r.name;
    EXPECT_EQ(band.halfWidth, h) << r.name;
    EXPECT_NEAR(band.statistic, r.statistic, 1e-12) << r.name;
    EXPECT_EQ(band.pValue, 1 - KolmogorovCdf(10000, band.statistic)) << r.name;
    EXPECT_EQ(band.inside, r.inside) << r.name;
  }
  // A point exactly on the band's edge is inside.
  const std::vector<double> zero = {0.0}, edge = {h};
  EXPECT_TRUE(CurveBandOfShares(zero, edge, 10000).inside);
  const std::vector<double> beyond = {std::nextafter(h, 1.0)};
  EXPECT_FALSE(CurveBandOfShares(zero, beyond, 10000).inside);
}

// Counts read as count / tests, whatever float sums the shares came from.
TEST(CurveBand, CountsAreExactShares) {
  const std::vector<double> bounds = {0.0, 0.25, 0.5, 0.75, 1.0};
  const std::vector<std::int64_t> counts = {0, 30, 50, 70, 100};
  const CurveBand band = CurveBandOfCounts(bounds, counts, 100);
  EXPECT_NEAR(band.statistic, 0.05, 1e-16);
  EXPECT_EQ(band.halfWidth, KolmogorovQuantile(100, 0.95));
  EXPECT_TRUE(band.inside);
  const std::vector<std::int64_t> far = {0, 10, 50, 70, 100};
  EXPECT_FALSE(CurveBandOfCounts(bounds, far, 100).inside);
  EXPECT_NEAR(CurveBandOfCounts(bounds, far, 100).statistic, 0.15, 1e-15);
}

TEST(CurveBand, SentenceSaysDPAndWhetherTheCurveStaysInside) {
  CurveBand band{10000, 0.0135642, 0.0123, 0.0972, true};
  EXPECT_EQ(CurveBandSentence(band),
            "Largest distance from the diagonal D = 0.0123, Kolmogorov-Smirnov p = 0.097: the curve stays "
            "inside the 95% band (±0.0136).");
  band = {100, 0.134, 0.3, 1e-9, false};
  EXPECT_EQ(CurveBandSentence(band),
            "Largest distance from the diagonal D = 0.3000, Kolmogorov-Smirnov p < 0.001: the curve leaves "
            "the 95% band (±0.1340).");
}

}  // namespace
