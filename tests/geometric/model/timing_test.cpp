#include "geometric/model/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/model/sample.h"

namespace {

TEST(ArrayMax, StartsFromZeroAndSkipsNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    double values[4];
    int count;
    double max;
  };
  const Row rows[] = {
      {"plain", {1, 3, 2, 0}, 4, 3},        {"negative only", {-1, -3, -2, -7}, 4, 0},
      {"NaN first", {nan, 2, 1, 0}, 4, 2},  {"NaN later", {1, nan, 0.5, 0}, 4, 1},
      {"count limits", {1, 2, 9, 9}, 2, 2}, {"none", {5, 5, 5, 5}, 0, 0},
  };
  for (const auto& row : rows) EXPECT_EQ(ArrayMax(row.values, row.count), row.max) << row.name;
}

std::int64_t FrozenClock() { return 42; }

// t1 - t0 of the j-th measurement is (j + 1) * g_step nanoseconds.
int g_calls = 0;
std::int64_t g_now = 0;
std::int64_t g_step = 1;
std::int64_t SteppingClock() {
  if (g_calls % 2 == 1) g_now += (g_calls / 2 + 1) * g_step;
  ++g_calls;
  return g_now;
}

// Whole milliseconds would make the shorter times of these runs one value,
// or 0; each time is kept to the nanosecond and divided by the exact longest.
TEST(RunTimes, ScalesByTheExactLongestTime) {
  struct Row {
    const char* name;
    std::int64_t step;  // nanoseconds
    double timeMax;     // milliseconds
  } rows[] = {
      {"below a millisecond", 13'000, 63 * 13'000 / 1e6},
      {"between milliseconds", 181'337, 63 * 181'337 / 1e6},
      {"one nanosecond apart", 1, 63 / 1e6},
  };
  for (const auto& row : rows) {
    g_calls = 0;
    g_now = 1'000'000'007;
    g_step = row.step;
    TimingResult out;
    SeedFixed();
    RunTimesOnClock(10, 0.1, 0.3, out, SteppingClock, g_randomState);
    EXPECT_EQ(out.timeMax, row.timeMax) << row.name;
    const double longest = 63.0 * static_cast<double>(row.step);
    for (int i = 0; i < kTimePoints; ++i) {
      EXPECT_EQ(out.bernulli[i], (3 * i + 1) * static_cast<double>(row.step) / longest) << row.name << i;
      EXPECT_EQ(out.exp[i], (3 * i + 2) * static_cast<double>(row.step) / longest) << row.name << i;
      EXPECT_EQ(out.invF[i], (3 * i + 3) * static_cast<double>(row.step) / longest) << row.name << i;
    }
    EXPECT_EQ(out.invF[20], 1.0) << row.name;
    // The shortest time is not rounded to the clock's millisecond tick.
    EXPECT_GT(out.bernulli[0], 0.0) << row.name;
  }
}

// The real clock: a sample of 1000 values takes well under a millisecond,
// yet no time comes out 0 and each of the 63 has a value of its own scale.
TEST(RunTimes, TheSteadyClockResolvesSmallSamples) {
  SeedFixed();
  TimingResult out;
  RunTimes(1000, 0.05, 0.5, out, g_randomState);
  EXPECT_GT(out.timeMax, 0.0);
  int zeros = 0;
  for (int i = 0; i < kTimePoints; ++i) {
    for (const double t : {out.bernulli[i], out.exp[i], out.invF[i]}) zeros += t == 0.0;
  }
  EXPECT_EQ(zeros, 0);
}

TEST(TimeText, TheDigitsTheLongestTimeNeeds) {
  struct Row {
    double ms;
    const char* text;
  } rows[] = {
      {11.4123, "11.4 ms"},    {0.83, "0.83 ms"},           {0.8301, "0.83 ms"}, {250.0, "250 ms"},
      {999.4, "999 ms"},       {1523.0, "1.52 s"},          {1000.0, "1 s"},     {0.0123, "0.0123 ms"},
      {0.0083, "8.3 \u00b5s"}, {0.000042, "0.042 \u00b5s"}, {5.0, "5 ms"},       {0.0, "0 ms"},
  };
  for (const auto& row : rows) EXPECT_EQ(TimeText(row.ms), row.text) << row.ms;
}

// Mended: when every time is 0 the scale 1 / 0 is undefined; the times stay 0.
TEST(RunTimes, AllTimesZeroStoreZeros) {
  TimingResult out;
  out.exp[3] = 0.5;
  RunTimesOnClock(10, 0.01, 0.2, out, FrozenClock, g_randomState);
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
      const double p = ((row.b - row.a) * i) * 0.05 + row.a;
      for (const int method : {0, 1, 2})
        MakeSample(MethodOfIndex(method), row.size, p)->Generate(g_randomState);
    }
    const std::uint32_t expected = g_randomState;
    g_randomState = 3u;  // the process's state, which the run leaves alone
    std::uint32_t state = 1u;
    TimingResult out;
    RunTimes(row.size, row.a, row.b, out, state);
    EXPECT_EQ(state, expected) << row.name;
    EXPECT_EQ(g_randomState, 3u) << row.name;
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
  RunTimesOnClock(5, 0.1, 0.2, out, FrozenClock, g_randomState, &control);
  EXPECT_EQ(control.Fraction(), 1.0);
  RunControl cancelled;
  cancelled.RequestCancel();
  SeedFixed();
  RunTimesOnClock(5, 0.1, 0.2, out, FrozenClock, g_randomState, &cancelled);
  EXPECT_EQ(g_randomState, 1u);
}

}  // namespace
