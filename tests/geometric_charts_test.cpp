/*
 * Draws bar and curve charts on a recording surface and compares the recorded lines, labels, boxes
 * and pens with exact pixel positions. On the 1000 by 500 window the axes run from x 100 to 900
 * and from y 450 up to 100, so with four cells a bar has 200 pixels and a value at the top of the
 * scale rises 350. Device y grows downwards, so larger values give smaller y. The tests index into
 * the recorded segments and texts, so the order of drawing is fixed as well as the final picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometric/ui/charts.h"
#include "platform/recording_surface.h"

namespace {

const Size kWindow{1000, 500};
const Rgb kPink{255, 192, 203};
const Rgb kRed{250, 0, 0};
const Font kArial15{"Arial", 15};
const Font kArial12{"Arial", 12};

// The axes form one path, down to the origin and then right along the baseline. They come first in
// the segment list, so ticks and curve pieces are indexed from 2.
std::vector<RecordedSegment> FrameSegments() {
  return {{{100, 100}, {100, 450}, kDefaultPen}, {{100, 450}, {900, 450}, kDefaultPen}};
}

// Clamping n to the list size turns a chart with too few lines into a failed comparison instead of
// a read past the end.
std::vector<RecordedSegment> Prefix(const std::vector<RecordedSegment>& all, std::size_t n) {
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size()))};
}

}  // namespace

TEST(BarChart, ExampleOf1000By500) {
  const double values[] = {2, 5, 8, 10};
  RecordingSurface surface(kWindow);
  DrawBarChart(values, surface, kWindow, 4, 10, kPink, 0.9);

  const auto segments = surface.Segments();
  // Two axis lines plus a tick at the top and one at the baseline; the cells get labels but no
  // ticks.
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(Prefix(segments, 2), FrameSegments());
  EXPECT_EQ(segments[2], (RecordedSegment{{97, 100}, {103, 100}, kDefaultPen}));
  EXPECT_EQ(segments[3], (RecordedSegment{{97, 450}, {103, 450}, kDefaultPen}));

  const std::vector<RecordedText> texts = {
      {{90, 90}, "10", TextAlign::Right, kArial15},   {{90, 440}, "0", TextAlign::Right, kArial15},
      {{200, 455}, "0", TextAlign::Center, kArial15}, {{400, 455}, "1", TextAlign::Center, kArial15},
      {{600, 455}, "2", TextAlign::Center, kArial15}, {{800, 455}, "3", TextAlign::Center, kArial15},
  };
  EXPECT_EQ(surface.Texts(), texts);

  const Pen pinkPen{PenStyle::Solid, 1, kPink};
  const auto boxes = surface.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  // Cell 1 spans x 300 to 500. Inset 0.9 puts its edges at 100 + 1.9 * 200 = 480 and 100 + 1.1 *
  // 200 = 320, and value 5 of 10 gives 450 - 0.5 * 350 = 275.
  EXPECT_EQ(boxes[1], (RecordedBox{320, 275, 480, 450, pinkPen, Brush{kPink}}));
  // The bar of top reaches the top of the axis.
  EXPECT_EQ(boxes[3].top, 100);
  // Passed as (x(i + inset), baseline) and (x(i + 1 - inset), y(value)).
  const auto calls = surface.CallsOf(CallKind::Rectangle);
  // The box above has its edges in ascending order, while the raw call keeps the right edge first
  // because the inset exceeds one half.
  EXPECT_EQ(calls[1].at, (DevicePoint{480, 450}));
  EXPECT_EQ(calls[1].end, (DevicePoint{320, 275}));
}

// With a count of 0 the values pointer may be null. The axes, both scale ticks and both scale
// labels are still drawn, but no cell label and no box.
TEST(BarChart, NoCells) {
  RecordingSurface surface(kWindow);
  DrawBarChart(nullptr, surface, kWindow, 0, 1, kPink, 0.9);
  EXPECT_EQ(surface.Segments().size(), 4u);
  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "1");
  EXPECT_EQ(texts[1].text, "0");
  EXPECT_TRUE(surface.Boxes().empty());
}

// Replacing inset by 1 - inset swaps the two x edges of a bar. In a 200 pixel cell 0.73 puts them
// at 146 and 54, and 0.27 at 54 and 146, so the boxes agree although the calls differ.
TEST(BarChart, InsetAboveOneHalfGivesTheMirroredInset) {
  const double values[] = {3, 7, 1, 9};
  struct Case {
    const char* name;
    double inset, mirrored;
  } cases[] = {{"observed bars", 0.73, 0.27}, {"expected bars", 0.1, 0.9}};
  for (const auto& c : cases) {
    RecordingSurface a(kWindow), b(kWindow);
    DrawBarChart(values, a, kWindow, 4, 10, kPink, c.inset);
    DrawBarChart(values, b, kWindow, 4, 10, kPink, c.mirrored);
    EXPECT_EQ(a.Boxes(), b.Boxes()) << c.name;
  }
}

TEST(BarChart, ValueAboveTopIsNotClipped) {
  const double values[] = {12};
  RecordingSurface surface(kWindow);
  DrawBarChart(values, surface, kWindow, 1, 10, kPink, 0.9);
  ASSERT_EQ(surface.Boxes().size(), 1u);
  EXPECT_EQ(surface.Boxes()[0].top, 30);
}

// Every value below 1 makes the scale's top 0; the bars then use the scale of 1
// instead of dividing by zero.
TEST(BarChart, ScaleTopOfZero) {
  const double values[] = {0.5, 0};
  RecordingSurface surface(kWindow);
  DrawBarChart(values, surface, kWindow, 2, 0, kPink, 0.9);
  EXPECT_EQ(surface.Texts()[0].text, "0");
  const auto boxes = surface.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // 0.5 on a scale of 1 rises 175 pixels from the baseline at 450, while the axis label still
  // shows the 0 that was passed.
  EXPECT_EQ(boxes[0].top, 275);
  EXPECT_EQ(boxes[1].top, 450);
}

// A scale argument of 0 selects probability labels on both axes. The 20 intervals take 21 values,
// since both ends are plotted.
TEST(CurveChart, ProbabilityAxis) {
  std::vector<double> values(21);
  for (int j = 0; j <= 20; ++j) values[j] = j / 20.0;
  RecordingSurface surface(kWindow);
  DrawCurveChart(values.data(), surface, kWindow, 20, 0, kRed, 0.0, 1.0);

  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 41u);
  // Along the horizontal axis, centred below the baseline; no label at k = 0.
  EXPECT_EQ(texts[0], (RecordedText{{140, 455}, "0.050", TextAlign::Center, kArial12}));
  // Pinned at 459 although 9/20 of the 800 pixel axis lies at 460, so a change in how the position
  // is computed or rounded shows up here.
  EXPECT_EQ(texts[8], (RecordedText{{459, 455}, "0.450", TextAlign::Center, kArial12}));
  EXPECT_EQ(texts[19], (RecordedText{{900, 455}, "1.000", TextAlign::Center, kArial12}));
  // from at the origin, with the alignment the horizontal labels left.
  EXPECT_EQ(texts[20], (RecordedText{{90, 455}, "0.000", TextAlign::Center, kArial12}));
  // The vertical labels, right-aligned; 1.000 stands 0.01 H above the axis top.
  EXPECT_EQ(texts[21], (RecordedText{{90, 427}, "0.050", TextAlign::Right, kArial12}));
  EXPECT_EQ(texts[40], (RecordedText{{90, 95}, "1.000", TextAlign::Right, kArial12}));

  const auto segments = surface.Segments();
  // Axes, horizontal ticks, vertical ticks and curve pieces, in that order, so the last three
  // groups begin at index 2, 22 and 42.
  ASSERT_EQ(segments.size(), 2u + 20 + 20 + 20);
  EXPECT_EQ(Prefix(segments, 2), FrameSegments());
  EXPECT_EQ(segments[2], (RecordedSegment{{140, 452}, {140, 448}, kDefaultPen}));
  // 0.05 * 350 = 17.5 above 450 is 432.5, and the fraction is dropped.
  EXPECT_EQ(segments[22], (RecordedSegment{{98, 432}, {102, 432}, kDefaultPen}));
  EXPECT_EQ(segments[41], (RecordedSegment{{98, 100}, {102, 100}, kDefaultPen}));
  const Pen curvePen{PenStyle::Solid, 2, kRed};
  EXPECT_EQ(segments[42], (RecordedSegment{{100, 450}, {140, 432}, curvePen}));
  EXPECT_EQ(segments[61], (RecordedSegment{{860, 117}, {900, 100}, curvePen}));
  // The p-level display draws its diagonal from here.
  EXPECT_EQ(surface.Position(), (DevicePoint{900, 100}));
}

// A nonzero scale argument replaces the vertical probability labels with a single number and tick
// at the top, and the label for from is left out too. The number is only a caption and does not
// rescale the curve.
TEST(CurveChart, IntegerScaleLabelsOnlyItsTop) {
  const double values[] = {0, 0.5, 1};
  RecordingSurface surface(kWindow);
  DrawCurveChart(values, surface, kWindow, 2, 37, kRed, 0.1, 0.9);
  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], (RecordedText{{500, 455}, "0.500", TextAlign::Center, kArial12}));
  EXPECT_EQ(texts[1], (RecordedText{{900, 455}, "0.900", TextAlign::Center, kArial12}));
  EXPECT_EQ(texts[2], (RecordedText{{90, 90}, "37", TextAlign::Right, kArial12}));
  const auto segments = surface.Segments();
  ASSERT_EQ(segments.size(), 2u + 2 + 1 + 2);
  EXPECT_EQ(segments[4], (RecordedSegment{{97, 100}, {103, 100}, kDefaultPen}));
  // Plotted on the 0 to 1 scale: 1 reaches the top of the axis.
  EXPECT_EQ(segments[6].to, (DevicePoint{900, 100}));
}

// A count of zero or below gives no ticks and no curve line, yet values[0] is still read and moved
// to with the curve pen, at 450 - 0.5 * 350 = 275. With no horizontal label drawn first, the label
// for from keeps the alignment the caller held.
TEST(CurveChart, NoIntervals) {
  const double values[] = {0.5};
  struct Case {
    const char* name;
    int count;
    TextAlign held;
  } cases[] = {{"count 0, left", 0, TextAlign::Left}, {"count -3, right", -3, TextAlign::Right}};
  for (const auto& c : cases) {
    RecordingSurface surface(kWindow);
    surface.SetTextAlign(c.held);
    DrawCurveChart(values, surface, kWindow, c.count, 0, kRed, 0.25, 1.0);
    const auto texts = surface.Texts();
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0], (RecordedText{{90, 455}, "0.250", c.held, kArial12})) << c.name;
    EXPECT_EQ(surface.Segments(), FrameSegments()) << c.name;
    const RecordedCall last = surface.CallsOf(CallKind::MoveTo).back();
    EXPECT_EQ(last.at, (DevicePoint{100, 275})) << c.name;
    EXPECT_EQ(last.pen, (Pen{PenStyle::Solid, 2, kRed})) << c.name;
  }
}

TEST(CurveChart, ValueThatIsNotANumberLeavesAGap) {
  const double values[] = {0, 0.25, std::nan(""), 0.75, 1};
  RecordingSurface surface(kWindow);
  DrawCurveChart(values, surface, kWindow, 4, 0, kRed, 0, 1);
  const Pen curvePen{PenStyle::Solid, 2, kRed};
  std::vector<RecordedSegment> curve;
  for (const auto& s : surface.Segments()) {
    // Axes and ticks are drawn with the default pen, so the pen alone picks out the curve.
    if (s.pen == curvePen) curve.push_back(s);
  }
  EXPECT_EQ(curve, (std::vector<RecordedSegment>{{{100, 450}, {300, 362}, curvePen},
                                                 {{700, 187}, {900, 100}, curvePen}}));
}

TEST(Charts, LeaveFontPenAndBrushAsTheyFoundThem) {
  const double values[] = {1, 2, 3, 4, 5};
  // The width of 3 and these colours differ from what the charts select, so a pen or brush left
  // behind is noticed.
  const Pen pen{PenStyle::Solid, 3, {1, 2, 3}};
  const Brush brush{{4, 5, 6}};
  const Font font{"Arial", 15};
  struct Case {
    const char* name;
    std::function<void(Surface&)> draw;
    // Alignment is the one setting not put back: it ends centred after bars, even without cells,
    // and right-aligned after these curves.
    TextAlign alignAfter;
  } cases[] = {
      {"bar chart", [&](Surface& s) { DrawBarChart(values, s, kWindow, 4, 5, kPink, 0.27); },
       TextAlign::Center},
      {"bar chart without cells", [&](Surface& s) { DrawBarChart(values, s, kWindow, 0, 5, kPink, 0.27); },
       TextAlign::Center},
      {"probability curve", [&](Surface& s) { DrawCurveChart(values, s, kWindow, 4, 0, kRed, 0, 1); },
       TextAlign::Right},
      {"integer curve", [&](Surface& s) { DrawCurveChart(values, s, kWindow, 4, 9, kRed, 0, 1); },
       TextAlign::Right},
  };
  for (const auto& c : cases) {
    RecordingSurface surface(kWindow);
    surface.SelectPen(pen);
    surface.SelectBrush(brush);
    surface.SelectFont(font);
    surface.Clear();
    c.draw(surface);
    EXPECT_EQ(surface.CurrentPen(), pen) << c.name;
    EXPECT_EQ(surface.CurrentBrush(), brush) << c.name;
    EXPECT_EQ(surface.CurrentFont(), font) << c.name;
    EXPECT_EQ(surface.CurrentAlign(), c.alignAfter) << c.name;
    // The axes are drawn with the pen the caller holds.
    EXPECT_EQ(surface.Segments()[0].pen, pen) << c.name;
  }
}
