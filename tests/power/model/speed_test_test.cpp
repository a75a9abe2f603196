/*
 * Checks the speed series by what does not vary from run to run: the ten sample sizes, the
 * rounding of the heights, the variates taken from the caller's state, and stopping on request.
 */
#include "power/model/speed_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "common/run_control.h"
#include "common/uniform.h"

namespace {

struct SpeedRow {
  const char* name;
  int method;
  int step;
  int draws;
};

TEST(SpeedTest, PointsAndDraws) {
  const SpeedRow rows[] = {
      {"max step 3", 0, 3, 200},
      {"inverse step 3", 1, 3, 500},
      {"max step 1", 0, 1, 100},
      {"no draws", 1, 2, 0},
  };
  for (const SpeedRow& r : rows) {
    g_randomState = 5u;  // the process's state, which the run leaves alone
    std::uint32_t state = 77u;
    // The sink is global and keeps its value between runs, so each row compares with the value
    // before its own run.
    const double sink = g_speedSink;
    BarSeries s;
    SpeedTest(s, r.draws, r.method, r.step, state);
    ASSERT_EQ(s.count, 10) << r.name;
    std::uint64_t draws = 0;
    for (int i = 0; i < 10; ++i) {
      const int n = (i + 1) * r.step;
      EXPECT_EQ(s.right[i], n) << r.name;
      EXPECT_EQ(s.left[i], n) << r.name;
      EXPECT_GE(s.height[i], 0.0) << r.name;
      EXPECT_EQ(s.height[i], std::round(s.height[i] * 1000.0) / 1000.0) << r.name;
      // The maximum takes n uniforms a variate, the inverse one: 200 draws at step 3 use 200 * (3
      // + 6 + ... + 30) = 33000 steps, 500 inverse draws 500 * 10 = 5000.
      draws += static_cast<std::uint64_t>(r.draws) * (r.method == 0 ? n : 1);
    }
    EXPECT_EQ(state, RandomState::Advance(77u, draws)) << r.name;
    EXPECT_EQ(g_randomState, 5u) << r.name;
    if (r.draws == 0) {
      EXPECT_EQ(g_speedSink, sink) << r.name;
    } else {
      EXPECT_GT(g_speedSink, sink) << r.name;
    }
  }
}

TEST(SpeedTest, StopsBetweenPoints) {
  RunControl control;
  BarSeries s;
  SpeedTest(s, 10, 0, 1, g_randomState, &control);
  EXPECT_EQ(control.Fraction(), 0.0);  // the caller sets the total
  control.SetTotal(10);
  EXPECT_EQ(control.Fraction(), 1.0);

  RunControl cancelled;
  cancelled.RequestCancel();
  // Cancelled before its first point, the run must draw nothing.
  const std::uint32_t before = g_randomState;
  SpeedTest(s, 10, 0, 1, g_randomState, &cancelled);
  EXPECT_EQ(g_randomState, before);
}

}  // namespace
