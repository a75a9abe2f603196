/*
 * Checks the maximum helper and the timing run that measures three samplers at kTimePoints
 * probabilities. A clock passed in as a plain function stands in for real time, either frozen or
 * stepping by known amounts, so the scaled results can be compared exactly. The stepping clock
 * keeps its state in two globals, which a test resets before its run. Where the real clock is
 * used, the random state left behind shows which samples were drawn and in what order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/model/sample.h"
#include "geometric/model/timing.h"

namespace {

TEST(ArrayMax, StartsFromZeroAndSkipsNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    double values[4];
    int count;
    double max;
  };
  // The 9s past a count of 2 and the 5s past a count of 0 must not reach the result.
  const Row rows[] = {
      {"plain", {1, 3, 2, 0}, 4, 3},        {"negative only", {-1, -3, -2, -7}, 4, 0},
      {"NaN first", {nan, 2, 1, 0}, 4, 2},  {"NaN later", {1, nan, 0.5, 0}, 4, 1},
      {"count limits", {1, 2, 9, 9}, 2, 2}, {"none", {5, 5, 5, 5}, 0, 0},
  };
  for (const auto& row : rows) EXPECT_EQ(ArrayMax(row.values, row.count), row.max) << row.name;
}

long FrozenClock() { return 42; }

// t1 - t0 of the j-th measurement is j + 1 milliseconds.
int g_calls = 0;
long g_now = 0;
long SteppingClock() {
  // An even count opens a measurement and leaves the time alone; an odd one closes it. Call 3 adds
  // 3 / 2 + 1 = 2, the length of measurement 1.
  if (g_calls % 2 == 1) g_now += g_calls / 2 + 1;
  ++g_calls;
  return g_now;
}

TEST(RunTimes, ScalesByTheLongestTime) {
  g_calls = 0;
  g_now = 1000;
  TimingResult out;
  SeedFixed();
  RunTimesOnClock(10, 0.1, 0.3, out, SteppingClock);
  EXPECT_EQ(out.timeMax, 63);
  // Multiplying by the reciprocal and dividing by 63 can differ in the last bit, and the
  // comparisons below are exact.
  const double s = 1.0 / 63;
  for (int i = 0; i < kTimePoints; ++i) {
    EXPECT_EQ(out.bernulli[i], (3 * i + 1) * s) << i;
    EXPECT_EQ(out.exp[i], (3 * i + 2) * s) << i;
    EXPECT_EQ(out.invF[i], (3 * i + 3) * s) << i;
  }
  EXPECT_EQ(out.invF[20], 1.0);
}

// Mended: when every time is 0 the scale 1 / 0 is undefined; the times stay 0.
TEST(RunTimes, AllTimesZeroStoreZeros) {
  TimingResult out;
  // A leftover value shows that the run overwrites old results even when there is nothing to
  // scale.
  out.exp[3] = 0.5;
  RunTimesOnClock(10, 0.01, 0.2, out, FrozenClock);
  EXPECT_EQ(out.timeMax, 0);
  for (int i = 0; i < kTimePoints; ++i) {
    EXPECT_EQ(out.bernulli[i], 0.0) << i;
    EXPECT_EQ(out.exp[i], 0.0) << i;
    EXPECT_EQ(out.invF[i], 0.0) << i;
  }
}

TEST(RunTimes, SamplersRunBackToBackAtEachPoint) {
  struct Row {
    const char* name;
    int size;
    double a, b;
  };
  const Row rows[] = {{"segment", 50, 0.01, 0.2}, {"one point", 30, 0.4, 0.4}, {"wide", 20, 0.01, 0.99}};
  for (const auto& row : rows) {
    SeedFixed();
    for (int i = 0; i < kTimePoints; ++i) {
      // p goes from a at i = 0 to b at i = 20. Another grouping of the product could round
      // differently and change the draws.
      const double p = ((row.b - row.a) * i) * 0.05 + row.a;
      for (const int method : {0, 1, 2}) MakeSample(method, row.size, p)->Generate();
    }
    const std::uint32_t expected = g_randomState;
    SeedFixed();
    TimingResult out;
    RunTimes(row.size, row.a, row.b, out);
    EXPECT_EQ(g_randomState, expected) << row.name;
    double largest = 0;
    for (int i = 0; i < kTimePoints; ++i) {
      for (const double t : {out.bernulli[i], out.exp[i], out.invF[i]}) {
        EXPECT_TRUE(std::isfinite(t) && t >= 0.0 && t <= 1.0) << row.name;
        largest = t > largest ? t : largest;
      }
    }
    EXPECT_EQ(largest, out.timeMax == 0 ? 0.0 : 1.0) << row.name;
  }
}

TEST(RunTimes, ProgressAndCancel) {
  TimingResult out;
  RunControl control;
  RunTimesOnClock(5, 0.1, 0.2, out, FrozenClock, &control);
  EXPECT_EQ(control.Fraction(), 1.0);
  RunControl cancelled;
  cancelled.RequestCancel();
  SeedFixed();
  RunTimesOnClock(5, 0.1, 0.2, out, FrozenClock, &cancelled);
  // The state is still the one SeedFixed sets, so a run cancelled beforehand draws nothing.
  EXPECT_EQ(g_randomState, 1u);
}

}  // namespace
