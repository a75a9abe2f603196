/*
 * Checks the chart's drawing functions by running them on a recording surface and comparing the
 * recorded calls with exact pixels. Most tests take a frame for a 745 by 405 client area, whose
 * origin is at (45, 380), with the x maximum at 545 and the y maximum at 80. With both maxima at
 * 1, a point (x, y) therefore lands at (45 + 500x, 380 - 300y), which gives the expected
 * coordinates below. A test that draws more than once on a surface clears it in between, so each
 * expectation sees one drawing only. The last test covers the rule shared by the drawing
 * functions: they change no pen, font or alignment of the caller.
 */
#include "power/ui/chart_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/recording_surface.h"
#include "power/model/bar_series.h"
#include "tests/chart_frame_support.h"
#include "tests/series_support.h"

namespace {

// Keeps the strings in drawing order and drops their positions, for tests that check labels as a
// sequence.
std::vector<std::string> TextsOf(const RecordingSurface& surface) {
  std::vector<std::string> result;
  for (const auto& text : surface.Texts()) result.push_back(text.text);
  return result;
}

}  // namespace

// Both axes run 10 pixels past the maxima, to y = 70 and x = 555, which leaves room for the
// arrowheads. The six segments are the two axes and two strokes for each arrowhead.
TEST(ChartFrame, AxesOf745By405) {
  const ChartFrame frame = Frame745();
  RecordingSurface surface({745, 405});
  DrawAxes(surface, frame);
  const std::vector<RecordedSegment> expected = {
      {{45, 380}, {45, 70}, kDefaultPen},    {{45, 380}, {555, 380}, kDefaultPen},
      {{45, 70}, {42, 75}, kDefaultPen},     {{45, 70}, {48, 75}, kDefaultPen},
      {{555, 380}, {550, 377}, kDefaultPen}, {{555, 380}, {550, 383}, kDefaultPen},
  };
  EXPECT_EQ(surface.Segments(), expected);
  // Each line is a move to its first point and a line to its second.
  EXPECT_EQ(surface.CallsOf(CallKind::MoveTo).size(), 6u);
  // The origin has a single "0" that serves both axes, 10 pixels left of it and 7 below. The tick
  // functions start at the first step, so they do not write it again.
  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "0");
  EXPECT_EQ(texts[0].at, (DevicePoint{35, 387}));
}

// Ten ticks divide the x range evenly: 500 pixels give one every 50, from 95 to 545. Each label
// starts 10 pixels left of its tick.
TEST(ChartFrame, XTicks) {
  const ChartFrame frame = Frame745();
  RecordingSurface surface({745, 405});
  DrawXTicks(surface, frame);
  const auto segments = surface.Segments();
  ASSERT_EQ(segments.size(), 10u);
  EXPECT_EQ(segments[0], (RecordedSegment{{95, 382}, {95, 377}, kDefaultPen}));
  EXPECT_EQ(segments[9], (RecordedSegment{{545, 382}, {545, 377}, kDefaultPen}));
  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[0].at, (DevicePoint{85, 387}));
  EXPECT_EQ(TextsOf(surface),
            (std::vector<std::string>{"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"}));

  // With a maximum of 20 the ticks stay in place and only the labels scale, by 20 / 10 = 2 a tick.
  // One decimal is kept even for whole numbers.
  const ChartFrame wide = Frame745(20, 1);
  surface.Clear();
  DrawXTicks(surface, wide);
  EXPECT_EQ(TextsOf(surface), (std::vector<std::string>{"2.0", "4.0", "6.0", "8.0", "10.0", "12.0", "14.0",
                                                        "16.0", "18.0", "20.0"}));
}

// The y axis has five ticks, 300 / 5 = 60 pixels apart, so the first is at 380 - 60 = 320 and the
// last at 80. A maximum of 0.2 makes the step 0.04, and the labels need two decimals to tell the
// steps apart.
TEST(ChartFrame, YTicks) {
  const ChartFrame frame = Frame745(1, 0.2);
  RecordingSurface surface({745, 405});
  DrawYTicks(surface, frame);
  const auto segments = surface.Segments();
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(segments[0], (RecordedSegment{{47, 320}, {42, 320}, kDefaultPen}));
  EXPECT_EQ(segments[4], (RecordedSegment{{47, 80}, {42, 80}, kDefaultPen}));
  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0].at, (DevicePoint{5, 313}));
  EXPECT_EQ(TextsOf(surface), (std::vector<std::string>{"0.04", "0.08", "0.12", "0.16", "0.20"}));
}

// The heading comes first and then the x title before the y title. The texts are compared by
// index, so a change in drawing order fails here even if every position is right.
TEST(ChartFrame, HeadingAndAxisTitles) {
  const ChartFrame frame = Frame745();
  RecordingSurface surface({745, 405});
  DrawHeading(surface, frame);
  DrawAxisTitles(surface, frame, " x", "P(x1 < w < x2)");
  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "Power distribution:");
  EXPECT_EQ(texts[0].at, (DevicePoint{100, 7}));
  EXPECT_EQ(texts[1].text, " x");
  EXPECT_EQ(texts[1].at, (DevicePoint{595, 387}));
  EXPECT_EQ(texts[2].text, "P(x1 < w < x2)");
  EXPECT_EQ(texts[2].at, (DevicePoint{15, 33}));
}

// The base of a bar is y = 381, one below the axis at 380. The top follows the height: 0.5 gives
// 380 - 150 = 230 and 0.7 gives 380 - 210 = 170 if used as a height, but here 0.7 is a right edge,
// at x = 45 + 350 = 395.
TEST(ChartFrame, BarsRunFromOneRowBelowTheAxis) {
  const ChartFrame frame = Frame745();
  RecordingSurface surface({745, 405});
  DrawBars(surface, frame, Series({0.0, 0.5}, {0.1, 0.7}, {0.5, 1.0}));
  const auto calls = surface.CallsOf(CallKind::Rectangle);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].at, (DevicePoint{45, 381}));
  EXPECT_EQ(calls[0].end, (DevicePoint{95, 230}));
  EXPECT_EQ(calls[1].at, (DevicePoint{295, 381}));
  EXPECT_EQ(calls[1].end, (DevicePoint{395, 80}));

  // An empty series must make no call at all, not even a rectangle of zero size.
  surface.Clear();
  DrawBars(surface, frame, BarSeries{});
  EXPECT_TRUE(surface.Calls().empty());
}

// Each bar adds its left and its right end at the bar's height, and the line joins them in order.
// One bar gives one move and one line; n bars give 2n - 1 segments.
TEST(ChartFrame, Polyline) {
  const ChartFrame frame = Frame745();
  RecordingSurface surface({745, 405});
  DrawPolyline(surface, frame, Series({0.2}, {0.4}, {0.5}));
  ASSERT_EQ(surface.Calls().size(), 2u);
  EXPECT_EQ(surface.Calls()[0].kind, CallKind::MoveTo);
  EXPECT_EQ(surface.Segments(), (std::vector<RecordedSegment>{{{145, 230}, {245, 230}, kDefaultPen}}));

  surface.Clear();
  // Bars with equal left and right edges stand for single points. They still add two ends each,
  // hence the zero-length segments before and after the real one from (45, 380) to (295, 80).
  DrawPolyline(surface, frame, Series({0.0, 0.5}, {0.0, 0.5}, {0.0, 1.0}));
  EXPECT_EQ(surface.Segments(), (std::vector<RecordedSegment>{{{45, 380}, {45, 380}, kDefaultPen},
                                                              {{45, 380}, {295, 80}, kDefaultPen},
                                                              {{295, 80}, {295, 80}, kDefaultPen}}));

  surface.Clear();
  DrawPolyline(surface, frame, BarSeries{});
  EXPECT_TRUE(surface.Calls().empty());
}

TEST(ChartFrame, SeriesShorterThanItsCountDrawsOnlyWhatItHolds) {
  const ChartFrame frame = Frame745();
  BarSeries series = Series({0.1}, {0.2}, {0.3});
  // The count now claims five bars while the vectors hold one. Drawing has to stop at the shorter
  // of the two, or it would read past the end of the vectors.
  series.count = 5;
  RecordingSurface surface({745, 405});
  DrawBars(surface, frame, series);
  DrawPolyline(surface, frame, series);
  EXPECT_EQ(surface.CallsOf(CallKind::Rectangle).size(), 1u);
  EXPECT_EQ(surface.Segments().size(), 1u);
}

// Runs from (0, 0) to (1, 1) in chart units, so it ends at the maxima and not at the tips of the
// axes.
TEST(ChartFrame, Diagonal) {
  const ChartFrame frame = Frame745();
  RecordingSurface surface({745, 405});
  DrawDiagonal(surface, frame);
  EXPECT_EQ(surface.Segments(), (std::vector<RecordedSegment>{{{45, 380}, {545, 80}, kDefaultPen}}));
}

// Captions share the column at x = 565, 20 pixels right of the x maximum, and their rows are 28
// pixels apart. The exponents start at y = 16 and the other captions at 100, so both fit on one
// chart.
TEST(ChartFrame, CaptionRows) {
  const ChartFrame frame = Frame745();
  struct Case {
    const char* name;
    std::function<void(RecordingSurface&)> draw;
    // Position and text are compared as pairs in drawing order. Real values are rounded to five
    // decimals, 12.3456789 to 12.34568, and the counts are padded on the left, so 100 and 1000 end
    // in the same place.
    std::vector<std::pair<DevicePoint, std::string>> expected;
  } cases[] = {
      {"test caption",
       [&](RecordingSurface& s) { DrawTestCaption(s, frame, 1000, 7, 12.3456789, 0.05); },
       {{{565, 100}, "Chi^2 = 12.34568"},
        {{565, 128}, "d.f. =  7"},
        {{565, 156}, "p-value = 0.05000"},
        {{565, 184}, "sample size:  1000"}}},
      {"p-level caption",
       [&](RecordingSurface& s) { DrawPLevelCaption(s, frame, 100, 1000, 0.2, 0.213); },
       {{{565, 100}, "alpha = 0.20000"},
        {{565, 128}, "power = 0.21300"},
        {{565, 156}, "sample size:   100"},
        {{565, 184}, "p-value cicles:  1000"}}},
      {"exponents",
       [&](RecordingSurface& s) { DrawExponents(s, frame, 5, 12); },
       {{{565, 16}, "n_th = 5"}, {{565, 44}, "n_sim = 12"}}},
  };
  for (const auto& c : cases) {
    RecordingSurface surface({745, 405});
    c.draw(surface);
    std::vector<std::pair<DevicePoint, std::string>> texts;
    for (const auto& text : surface.Texts()) texts.emplace_back(text.at, text.text);
    EXPECT_EQ(texts, c.expected) << c.name;
  }
}

// 1e300 has 301 digits before the point, followed by a point and five decimals, which makes the
// 301 + 6 below. A fixed buffer of ordinary length would cut such a text short.
TEST(ChartFrame, LargeStatisticIsWrittenInFull) {
  const ChartFrame frame = Frame745();
  RecordingSurface surface({745, 405});
  DrawTestCaption(surface, frame, 10, 1, 1e300, 0);
  const std::string text = surface.Texts()[0].text;
  EXPECT_EQ(text.size(), std::string("Chi^2 = ").size() + 301 + 6);
  EXPECT_EQ(text.substr(text.size() - 6), ".00000");
}

// Two squares of 20 pixels carry on the caption column's 28 pixel rows at 228 and 256. Each label
// starts at its square's right edge, 585, and the leading space in the text makes the gap.
TEST(ChartFrame, Legend) {
  const ChartFrame frame = Frame745();
  RecordingSurface surface({745, 405});
  DrawLegend(surface, frame, {200, 0, 0}, {0, 200, 0}, " - theoretical", " - simulated");
  EXPECT_EQ(surface.Boxes(), (std::vector<RecordedBox>{{565, 228, 585, 248, kDefaultPen, {{200, 0, 0}}},
                                                       {565, 256, 585, 276, kDefaultPen, {{0, 200, 0}}}}));
  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, " - theoretical");
  EXPECT_EQ(texts[0].at, (DevicePoint{585, 228}));
  EXPECT_EQ(texts[1].text, " - simulated");
  EXPECT_EQ(texts[1].at, (DevicePoint{585, 256}));
}

// Every operation draws with the objects it finds and leaves them selected.
TEST(ChartFrame, OperationsLeaveTheSurfaceAsTheyFoundIt) {
  const ChartFrame frame = Frame745();
  const BarSeries series = Series({0.0, 0.5}, {0.5, 1.0}, {0.3, 0.6});
  // The pen, brush and font differ from the surface's defaults, so a function that put back the
  // defaults instead of the caller's objects would fail.
  const Pen pen{PenStyle::Solid, 2, {0, 0, 200}};
  const Brush brush{{0, 255, 0}};
  const Font font{"Arial", 15};
  struct Case {
    const char* name;
    std::function<void(Surface&)> draw;
  } cases[] = {
      {"axes", [&](Surface& s) { DrawAxes(s, frame); }},
      {"x ticks", [&](Surface& s) { DrawXTicks(s, frame); }},
      {"y ticks", [&](Surface& s) { DrawYTicks(s, frame); }},
      {"heading", [&](Surface& s) { DrawHeading(s, frame); }},
      {"axis titles", [&](Surface& s) { DrawAxisTitles(s, frame, "x", "y"); }},
      {"bars", [&](Surface& s) { DrawBars(s, frame, series); }},
      {"polyline", [&](Surface& s) { DrawPolyline(s, frame, series); }},
      {"diagonal", [&](Surface& s) { DrawDiagonal(s, frame); }},
      {"test caption", [&](Surface& s) { DrawTestCaption(s, frame, 1, 2, 3, 4); }},
      {"p-level caption", [&](Surface& s) { DrawPLevelCaption(s, frame, 1, 2, 3, 4); }},
      {"exponents", [&](Surface& s) { DrawExponents(s, frame, 1, 2); }},
      {"legend",
       [&](Surface& s) {
         DrawLegend(s, frame, {1, 2, 3}, {4, 5, 6}, "a", "b");
       }},
  };
  for (const auto& c : cases) {
    RecordingSurface surface({745, 405});
    surface.SelectPen(pen);
    surface.SelectBrush(brush);
    surface.SelectFont(font);
    surface.SetTextAlign(TextAlign::Left);
    // Drops the selections just made from the record, since the loop below refuses any such call.
    // The selected objects themselves must survive the clearing.
    surface.Clear();
    c.draw(surface);
    // Without this, a function that drew nothing would pass the loop below with no call to check.
    EXPECT_FALSE(surface.Calls().empty()) << c.name;
    EXPECT_EQ(surface.CurrentPen(), pen) << c.name;
    EXPECT_EQ(surface.CurrentBrush(), brush) << c.name;
    EXPECT_EQ(surface.CurrentFont(), font) << c.name;
    EXPECT_EQ(surface.CurrentAlign(), TextAlign::Left) << c.name;
    // Checking each call also catches a function that swaps the pen or font and puts it back
    // before returning. The brush is only held to being back at the end, because the legend fills
    // its squares with two colours of its own.
    for (const auto& call : surface.Calls()) {
      EXPECT_EQ(call.pen, pen) << c.name;
      EXPECT_EQ(call.font, font) << c.name;
      EXPECT_NE(call.kind, CallKind::SelectPen) << c.name;
      EXPECT_NE(call.kind, CallKind::SelectFont) << c.name;
      EXPECT_NE(call.kind, CallKind::SetTextAlign) << c.name;
    }
  }
}
