/*
 * Checks the bar series behind the charts: how its arrays are resized, how cells become frequency,
 * cumulative and probability bars, and how the largest x and height are found over several series.
 * The bar functions take a width fraction that shrinks each bar about the middle of its cell.
 * Exact comparisons are used where the same additions or divisions can be repeated, and tolerances
 * where edges are computed another way.
 */
#include "power/model/bar_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "power/model/stacks.h"

namespace {

TEST(BarSeries, SetCount) {
  BarSeries s;
  EXPECT_EQ(s.count, 0);
  EXPECT_TRUE(s.left.empty() && s.right.empty() && s.height.empty());
  s.SetCount(3);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.left.size(), 3u);
  s.height[1] = 42;
  s.SetCount(3);  // same count keeps the contents
  EXPECT_EQ(s.height[1], 42);
  s.SetCount(4);  // a new count discards them
  EXPECT_EQ(s.height, std::vector<double>(4, 0.0));
  s.SetCount(0);
  EXPECT_EQ(s.count, 0);
  EXPECT_TRUE(s.left.empty() && s.right.empty() && s.height.empty());
  // Zero capacity shows that the memory was given back, not merely that the size was set to 0.
  EXPECT_EQ(s.left.capacity(), 0u);
}

TEST(BarSeries, FrequencyBarsOfEquiprobableCells) {
  StacksQ cells(10, 5, 100);
  // The counts add up to 55, not 100, so the heights below show that the divisor is the sample
  // size: the last bar is 10 / 100 = 0.1.
  for (int i = 0; i < 10; ++i) cells.counts[i] = i + 1;
  BarSeries s;
  FrequencyBars(s, cells, 0.7);
  ASSERT_EQ(s.count, 10);
  // The first cell runs from 0 to 0.1^(1/5), about 0.630957. A width of 0.7 leaves 0.15 of the
  // cell free on either side, so the bar runs from 0.094644 to 0.536313.
  const double e1 = std::pow(0.1, 0.2);
  EXPECT_NEAR(s.left[0], 0.15 * e1, 1e-15);
  EXPECT_NEAR(s.right[0], 0.85 * e1, 1e-15);
  EXPECT_NEAR(s.left[0], 0.094644, 1e-6);
  EXPECT_NEAR(s.right[0], 0.536313, 1e-6);
  for (int i = 0; i < 10; ++i) {
    const double mid = (cells.edges[i + 1] + cells.edges[i]) * 0.5;
    EXPECT_NEAR((s.left[i] + s.right[i]) * 0.5, mid, 1e-15) << i;
    EXPECT_NEAR(s.right[i] - s.left[i], 0.7 * (cells.edges[i + 1] - cells.edges[i]), 1e-15) << i;
    EXPECT_EQ(s.height[i], (i + 1) / 100.0) << i;
  }
}

TEST(BarSeries, CumulativeAndProbabilityBars) {
  StacksH cells(10, 5, 100);
  // The merge leaves 5 of the 10 cells: the first six become one cell from 0 to 0.6, where 100 *
  // 0.6^5 = 7.776 values are expected, and the other four stay as they are.
  cells.Merge();
  cells.counts = {10, 5, 20, 25, 40};
  BarSeries c;
  CumulativeBars(c, cells, 0.9);
  EXPECT_EQ(c.count, 5);
  // The sums are written out from left to right because exact equality needs the same additions in
  // the same order; the last one need not be exactly 1.
  EXPECT_EQ(c.height, (std::vector<double>{0.1, 0.1 + 0.05, 0.1 + 0.05 + 0.2, 0.1 + 0.05 + 0.2 + 0.25,
                                           0.1 + 0.05 + 0.2 + 0.25 + 0.4}));
  EXPECT_NEAR(c.height[4], 1.0, 1e-15);
  BarSeries p;
  ProbabilityBars(p, cells, 1.0);
  EXPECT_EQ(p.height, cells.probabilities);
  EXPECT_NEAR(p.left[1], 0.6, 1e-15);  // full width: the bars meet at the edges
  EXPECT_NEAR(p.right[4], 1.0, 1e-15);
}

TEST(BarSeries, SeriesMaxima) {
  BarSeries a;
  a.SetCount(2);
  a.left = {0.1, 0.5};
  a.right = {0.2, 0.7};
  a.height = {-3, -1};
  BarSeries b;
  b.SetCount(1);
  b.left = {2.0};
  b.right = {1.5};  // left beyond right still counts
  b.height = {0.3};
  BarSeries empty;

  // Starting from -1 shows that both outputs are overwritten. The heights of the first series are
  // all negative, yet the maximum is 0, because a maximum does not go below 0.
  double x = -1, h = -1;
  SeriesMaxima(x, h, {&a});
  EXPECT_EQ(x, 0.7);
  EXPECT_EQ(h, 0.0);
  SeriesMaxima(x, h, {&a, &b, &empty});
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(h, 0.3);
  SeriesMaxima(x, h, {&empty});
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(h, 0.0);
  SeriesMaxima(x, h, {});
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(h, 0.0);
}

}  // namespace
