/*
 * Checks the geometry of a chart: its fixed margins, the rounding of its axis maxima and the
 * mapping of data values to pixels. The constructor and SetMaxima both round the maxima up as
 * NiceCeiling does. X grows rightwards from the left margin and Y grows upwards from the bottom
 * one, so a larger y gives a smaller pixel row.
 */
#include "power/document/chart_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/chart_frame_support.h"

TEST(ChartFrame, ConstantFields) {
  const ChartFrame frame(1, 1);
  EXPECT_EQ(frame.marginLeft, 45);
  EXPECT_EQ(frame.marginTop, 80);
  EXPECT_EQ(frame.marginRight, 200);
  EXPECT_EQ(frame.marginBottom, 25);
  EXPECT_EQ(frame.xShift, 0.0);
  EXPECT_EQ(frame.yShift, 0.0);
  EXPECT_EQ(frame.arrowLength, 5);
  EXPECT_EQ(frame.arrowHalfWidth, 3);
  EXPECT_EQ(frame.yTickLength, 4);
  EXPECT_EQ(frame.xTickLength, 4);
  EXPECT_EQ(frame.xAxisOverhang, 10);
  EXPECT_EQ(frame.yAxisOverhang, 10);
  EXPECT_EQ(frame.charWidth, 10);
  EXPECT_EQ(frame.lineUnit, 7);
  EXPECT_EQ(frame.captionOffset, 180);
  EXPECT_EQ(frame.captionTop, 100);
}

// Rounds up to a multiple of the value's own power of ten: 123 goes to 200 and 0.055 to 0.06,
// while 7 and 10 stay.
TEST(ChartFrame, NiceCeiling) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double x, expected;
  } cases[] = {
      {"one", 1, 1},
      {"seven tenths", 0.7, 0.7},
      {"ten stays", 10, 10},
      {"just above ten", 10.000001, 20},
      {"ten and a half", 10.5, 20},
      {"hundreds", 123, 200},
      {"just below one", 0.99, 1},
      {"hundredths", 0.055, 0.06},
      {"tenths", 0.165, 0.2},
      {"small", 0.0123, 0.02},
      {"whole number stays", 7, 7},
      {"large", 12345678, 20000000},
      // No caller passes these; they must neither hang nor give a zero maximum.
      {"zero", 0, 1},
      {"negative", -5, 1},
      {"infinite", inf, 1},
      {"not a number", std::nan(""), 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ChartFrame::NiceCeiling(c.x), c.expected) << c.name;
}

TEST(ChartFrame, MaximaAreRoundedUp) {
  ChartFrame frame(0.055, 123);
  EXPECT_DOUBLE_EQ(frame.xMax, 0.06);
  EXPECT_DOUBLE_EQ(frame.yMax, 200);
  // A size set beforehand shows that new maxima leave the window alone.
  frame.clientWidth = 745;
  frame.SetMaxima(10.5, 0.165);
  EXPECT_DOUBLE_EQ(frame.xMax, 20);
  EXPECT_DOUBLE_EQ(frame.yMax, 0.2);
  EXPECT_EQ(frame.clientWidth, 745);
}

// A 745 by 405 window leaves a plot of 500 by 300 pixels inside the margins, so x = 5 of 20 lands
// at 45 + 125 = 170.
TEST(ChartFrame, Mapping) {
  struct Case {
    const char* name;
    int width, height;
    double xMax, yMax, x, y;
    int X, Y;
  } cases[] = {
      {"origin", 745, 405, 1, 1, 0, 0, 45, 380},
      {"far corner", 745, 405, 1, 1, 1, 1, 545, 80},
      {"middle", 745, 405, 1, 1, 0.5, 0.5, 295, 230},
      {"scaled maxima", 745, 405, 20, 0.2, 5, 0.05, 170, 305},
      // 45 + 500 * 0.102 / 0.3 is 215 exactly; 500 * (0.102 / 0.3) falls just short.
      {"product before division x", 745, 405, 0.3, 1, 0.102, 0, 215, 380},
      {"product before division y", 745, 405, 1, 0.3, 0, 0.132, 45, 248},
      // A window narrower than the margins mirrors the plot; -27.5 truncates to -27.
      {"truncation toward zero", 100, 405, 1, 1, 0.5, 0, -27, 380},
  };
  for (const auto& c : cases) {
    ChartFrame frame(1, 1);
    frame.clientWidth = c.width;
    frame.clientHeight = c.height;
    // The maxima are written directly, which tests the mapping apart from the rounding.
    frame.xMax = c.xMax;
    frame.yMax = c.yMax;
    EXPECT_EQ(frame.X(c.x), c.X) << c.name;
    EXPECT_EQ(frame.Y(c.y), c.Y) << c.name;
  }
}

// Converting NaN or an out-of-range double to int is undefined in C++, so the mapping must settle
// these values before it converts.
TEST(ChartFrame, MappingOfValuesNoWindowHolds) {
  const ChartFrame frame = Frame745();
  EXPECT_EQ(frame.X(std::nan("")), 0);
  EXPECT_GT(frame.X(1e300), 1000000);
  EXPECT_LT(frame.Y(1e300), -1000000);
}
