#include "geometric/ui/charts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "platform/recording_surface.h"

namespace {

const Size kWindow{1000, 500};
const Rgb kPink{255, 192, 203};
const Rgb kRed{250, 0, 0};
const Font kArial15{"Arial", 15};
const Font kArial12{"Arial", 12};

std::vector<RecordedSegment> FrameSegments() {
  return {{{100, 100}, {100, 450}, kDefaultPen}, {{100, 450}, {900, 450}, kDefaultPen}};
}

std::vector<RecordedSegment> Prefix(const std::vector<RecordedSegment>& all, std::size_t n) {
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size()))};
}

}  // namespace

TEST(BarChart, ExampleOf1000By500) {
  const double values[] = {2, 5, 8, 10};
  RecordingSurface surface(kWindow);
  DrawBarChart(values, surface, kWindow, 4, 10, kPink, 0.9);

  const auto segments = surface.Segments();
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
  EXPECT_EQ(boxes[1], (RecordedBox{320, 275, 480, 450, pinkPen, Brush{kPink}}));
  // The bar of top reaches the top of the axis.
  EXPECT_EQ(boxes[3].top, 100);
  // Passed as (x(i + inset), baseline) and (x(i + 1 - inset), y(value)).
  const auto calls = surface.CallsOf(CallKind::Rectangle);
  EXPECT_EQ(calls[1].at, (DevicePoint{480, 450}));
  EXPECT_EQ(calls[1].end, (DevicePoint{320, 275}));
}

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
  EXPECT_EQ(boxes[0].top, 275);
  EXPECT_EQ(boxes[1].top, 450);
}

TEST(CurveChart, ProbabilityAxis) {
  std::vector<double> values(21);
  for (int j = 0; j <= 20; ++j) values[j] = j / 20.0;
  RecordingSurface surface(kWindow);
  DrawCurveChart(values.data(), surface, kWindow, 20, 0, kRed, 0.0, 1.0);

  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 41u);
  // Along the horizontal axis, centred below the baseline; no label at k = 0.
  EXPECT_EQ(texts[0], (RecordedText{{140, 455}, "0.050", TextAlign::Center, kArial12}));
  EXPECT_EQ(texts[8], (RecordedText{{459, 455}, "0.450", TextAlign::Center, kArial12}));
  EXPECT_EQ(texts[19], (RecordedText{{900, 455}, "1.000", TextAlign::Center, kArial12}));
  // from at the origin, with the alignment the horizontal labels left.
  EXPECT_EQ(texts[20], (RecordedText{{90, 455}, "0.000", TextAlign::Center, kArial12}));
  // The vertical labels, right-aligned; 1.000 stands 0.01 H above the axis top.
  EXPECT_EQ(texts[21], (RecordedText{{90, 427}, "0.050", TextAlign::Right, kArial12}));
  EXPECT_EQ(texts[40], (RecordedText{{90, 95}, "1.000", TextAlign::Right, kArial12}));

  const auto segments = surface.Segments();
  ASSERT_EQ(segments.size(), 2u + 20 + 20 + 20);
  EXPECT_EQ(Prefix(segments, 2), FrameSegments());
  EXPECT_EQ(segments[2], (RecordedSegment{{140, 452}, {140, 448}, kDefaultPen}));
  EXPECT_EQ(segments[22], (RecordedSegment{{98, 432}, {102, 432}, kDefaultPen}));
  EXPECT_EQ(segments[41], (RecordedSegment{{98, 100}, {102, 100}, kDefaultPen}));
  const Pen curvePen{PenStyle::Solid, 2, kRed};
  EXPECT_EQ(segments[42], (RecordedSegment{{100, 450}, {140, 432}, curvePen}));
  EXPECT_EQ(segments[61], (RecordedSegment{{860, 117}, {900, 100}, curvePen}));
  // The p-level display draws its diagonal from here.
  EXPECT_EQ(surface.Position(), (DevicePoint{900, 100}));
}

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
    if (s.pen == curvePen) curve.push_back(s);
  }
  EXPECT_EQ(curve, (std::vector<RecordedSegment>{{{100, 450}, {300, 362}, curvePen},
                                                 {{700, 187}, {900, 100}, curvePen}}));
}

TEST(Charts, LeaveFontPenAndBrushAsTheyFoundThem) {
  const double values[] = {1, 2, 3, 4, 5};
  const Pen pen{PenStyle::Solid, 3, {1, 2, 3}};
  const Brush brush{{4, 5, 6}};
  const Font font{"Arial", 15};
  struct Case {
    const char* name;
    std::function<void(Surface&)> draw;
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

namespace {

// The bars as they were always drawn: one rectangle per cell between the
// truncated corners (x(i + inset), 0.9 H) and (x(i + 1 - inset), y(value)).
std::vector<RecordedBox> PlainBars(const std::vector<double>& values, Size window, int top, Rgb colour,
                                   double inset) {
  const double W = window.width, H = window.height;
  const int n = static_cast<int>(values.size());
  std::vector<RecordedBox> boxes;
  for (int i = 0; i < n; ++i) {
    const int a = static_cast<int>(W * (0.1 + 0.8 * (i + inset) / n));
    const int b = static_cast<int>(W * (0.1 + 0.8 * (i + 1 - inset) / n));
    const int y = static_cast<int>(H * (0.9 - 0.7 * values[i] / top));
    const int base = static_cast<int>(0.9 * H);
    boxes.push_back({std::min(a, b), std::min(y, base), std::max(a, b), std::max(y, base),
                     Pen{PenStyle::Solid, 1, colour}, Brush{colour}});
  }
  return boxes;
}

// Counts that rise and fall, with one tall cell among short ones.
std::vector<double> Counts(int n, int tallAt) {
  std::vector<double> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = (i * 7919) % 13 + (i % 3 == 0 ? 0 : 2);
  if (tallAt >= 0 && tallAt < n) values[static_cast<std::size_t>(tallAt)] = 40;
  return values;
}

// The top painted in each pixel column of the plot, by the boxes in order
// (later ones over earlier ones); INT_MAX where nothing is painted.
std::vector<int> PaintedTops(const std::vector<RecordedBox>& boxes, int width) {
  std::vector<int> tops(static_cast<std::size_t>(width), std::numeric_limits<int>::max());
  for (const RecordedBox& b : boxes) {
    if (b.bottom <= b.top) continue;
    for (int c = std::max(b.left, 0); c < std::min(b.right, width); ++c)
      tops[static_cast<std::size_t>(c)] = b.top;
  }
  return tops;
}

struct CellsCase {
  const char* name;
  int n;
  double inset;
  Size window;
};

}  // namespace

// Where every bar keeps a pixel column of its own, the chart is drawn as it
// always was, rectangle for rectangle.
TEST(BarChart, BarsOfAPixelOrWiderAreDrawnAsAlways) {
  const CellsCase cases[] = {
      {"4 expected bars", 4, 0.9, kWindow},
      {"60 observed bars", 60, 0.27, kWindow},
      {"300 observed bars, 1.2 pixels each", 300, 0.27, kWindow},
      {"600 expected bars, 1.07 pixels each", 600, 0.9, kWindow},
      {"mirrored inset", 300, 0.73, kWindow},
      {"small window", 50, 0.27, Size{400, 300}},
  };
  for (const auto& c : cases) {
    const std::vector<double> values = Counts(c.n, c.n / 2);
    RecordingSurface surface(c.window);
    DrawBarChart(values.data(), surface, c.window, c.n, 40, kPink, c.inset);
    EXPECT_EQ(surface.Boxes(), PlainBars(values, c.window, 40, kPink, c.inset)) << c.name;
  }
}

// Narrower bars: every pixel column shows the largest bar that falls in it,
// so no count vanishes and none is made up.
TEST(BarChart, EachPixelColumnShowsItsLargestBar) {
  const CellsCase cases[] = {
      {"observed bars of 0.69 pixels", 533, 0.27, kWindow},
      {"expected bars of 0.6 pixels", 1070, 0.9, kWindow},
      {"2000 cells, 0.4 pixels each", 2000, 0.9, kWindow},
      {"117342 cells", 117342, 0.27, kWindow},
      {"mirrored inset", 2000, 0.73, kWindow},
  };
  for (const auto& c : cases) {
    const double W = c.window.width, H = c.window.height;
    const std::vector<double> values = Counts(c.n, c.n / 3);
    RecordingSurface surface(c.window);
    DrawBarChart(values.data(), surface, c.window, c.n, 40, kPink, c.inset);
    const auto boxes = surface.Boxes();
    // One rectangle per run of equal columns at most, in the bars' colours.
    EXPECT_LE(boxes.size(), static_cast<std::size_t>(0.8 * W) + 1) << c.name;
    for (const RecordedBox& b : boxes) {
      EXPECT_EQ(b.pen, (Pen{PenStyle::Solid, 1, kPink})) << c.name;
      EXPECT_EQ(b.bottom, 450) << c.name;
    }
    const std::vector<int> painted = PaintedTops(boxes, c.window.width);
    const double lo = std::min(c.inset, 1 - c.inset), hi = std::max(c.inset, 1 - c.inset);
    std::vector<int> highest(static_cast<std::size_t>(c.window.width), std::numeric_limits<int>::max());
    for (int i = 0; i < c.n; ++i) {
      const double xa = W * (0.1 + 0.8 * (i + lo) / c.n), xb = W * (0.1 + 0.8 * (i + hi) / c.n);
      const int y = static_cast<int>(H * (0.9 - 0.7 * values[static_cast<std::size_t>(i)] / 40));
      const int first = static_cast<int>(xa);
      // The column where a bar of some height starts shows it at that height or higher.
      if (y < 450) {
        ASSERT_LE(painted[static_cast<std::size_t>(first)], y) << c.name << ", cell " << i;
      }
      const int last = std::max(first, static_cast<int>(std::ceil(xb)) - 1);
      for (int col = first; col <= last; ++col) {
        int& h = highest[static_cast<std::size_t>(col)];
        h = std::min(h, y);
      }
    }
    // No column stands higher than the largest bar that touches it.
    for (int col = 0; col < c.window.width; ++col) {
      if (painted[static_cast<std::size_t>(col)] == std::numeric_limits<int>::max()) continue;
      EXPECT_GE(painted[static_cast<std::size_t>(col)], highest[static_cast<std::size_t>(col)])
          << c.name << ", column " << col;
    }
  }
}

// Drawn one by one, a short bar after a tall one in the same pixel column
// hid the tall one, and a bar between two pixel edges vanished.
TEST(BarChart, ATallCountIsNotHiddenByItsNeighbours) {
  std::vector<double> values(4000, 1.0);
  values[2001] = 40;  // shares its column with 2002, 2003, ...
  RecordingSurface surface(kWindow);
  DrawBarChart(values.data(), surface, kWindow, 4000, 40, kPink, 0.27);
  const int column = static_cast<int>(1000 * (0.1 + 0.8 * (2001 + 0.27) / 4000));
  EXPECT_EQ(PaintedTops(surface.Boxes(), 1000)[static_cast<std::size_t>(column)], 100);
}

// The cell labels: all of them where they fit, otherwise every 2nd, 5th,
// 10th, 20th, ... cell, never overlapping and never touching.
TEST(BarChart, CellLabelsNeverOverlap) {
  struct Case {
    const char* name;
    int n;
    Size window;
    int step;  // 0: any round step
  } cases[] = {
      {"20 cells: every one", 20, kWindow, 1},
      {"60 cells", 60, kWindow, 0},
      {"224 cells", 224, kWindow, 0},
      {"1070 cells", 1070, kWindow, 0},
      {"117342 cells", 117342, kWindow, 0},
      {"narrow window", 45, Size{400, 300}, 0},
      {"one cell", 1, kWindow, 1},
      // 16-pixel cells under two-digit labels of the recording's 16 pixels.
      {"labels that just touch", 54, Size{1080, 400}, 1},
      {"labels a pixel too wide", 54, Size{1070, 400}, 2},
  };
  for (const auto& c : cases) {
    const std::vector<double> values = Counts(c.n, -1);
    RecordingSurface surface(c.window);
    DrawBarChart(values.data(), surface, c.window, c.n, 40, kPink, 0.9);
    std::vector<RecordedText> labels;
    for (const RecordedText& t : surface.Texts()) {
      if (t.at.y == static_cast<int>(0.91 * c.window.height)) labels.push_back(t);
    }
    ASSERT_FALSE(labels.empty()) << c.name;
    EXPECT_EQ(labels[0].text, "0") << c.name;
    const int step = labels.size() > 1 ? std::stoi(labels[1].text) : c.n;
    if (c.step != 0) {
      EXPECT_EQ(step, c.step) << c.name;
      if (c.step == 1) {
        EXPECT_EQ(labels.size(), static_cast<std::size_t>(c.n)) << c.name;
      }
    } else {
      // A round step: 2, 5 or 10 times a power of ten.
      int mantissa = step;
      while (mantissa % 10 == 0 && mantissa > 10) mantissa /= 10;
      EXPECT_TRUE(mantissa == 2 || mantissa == 5 || mantissa == 10) << c.name << ": step " << step;
    }
    surface.SelectFont(kArial15);
    int previousRight = std::numeric_limits<int>::min();
    for (std::size_t k = 0; k < labels.size(); ++k) {
      EXPECT_EQ(labels[k].text, std::to_string(static_cast<int>(k) * step)) << c.name;
      EXPECT_EQ(labels[k].at.x, static_cast<int>(c.window.width * (0.1 + 0.8 * (k * step + 0.5) / c.n)))
          << c.name;
      const int w = surface.TextWidth(labels[k].text);
      const int left = labels[k].at.x - w / 2;
      EXPECT_GE(left, previousRight + (step > 1 ? surface.TextWidth("8") : 0))
          << c.name << ", " << labels[k].text;
      previousRight = left + w;
    }
  }
}

// In a small chart the interval's and the probabilities' labels thin out to
// every 2nd, 4th, 5th or 10th tick; the ticks all stay.
TEST(CurveChart, LabelsThinOutWhereTheyWouldOverlap) {
  struct Case {
    const char* name;
    Size window;
    int xStep, yStep;
  } cases[] = {
      {"as always", kWindow, 1, 1},
      {"narrow and low", Size{400, 200}, 2, 2},
      {"very narrow", Size{200, 500}, 4, 1},
      {"very low", Size{1000, 120}, 1, 4},
  };
  std::vector<double> values(21);
  for (int j = 0; j <= 20; ++j) values[j] = j / 20.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSurface surface(c.window);
    DrawCurveChart(values.data(), surface, c.window, 20, 0, kRed, 0.0, 1.0);
    std::vector<RecordedText> xLabels, yLabels;
    for (const RecordedText& t : surface.Texts()) {
      if (t.align == TextAlign::Right) yLabels.push_back(t);
      if (t.align == TextAlign::Center && t.at.x > static_cast<int>(0.09 * c.window.width))
        xLabels.push_back(t);
    }
    ASSERT_EQ(xLabels.size(), static_cast<std::size_t>(20 / c.xStep));
    ASSERT_EQ(yLabels.size(), static_cast<std::size_t>(20 / c.yStep));
    EXPECT_EQ(xLabels.back().text, "1.000");
    EXPECT_EQ(yLabels.back().text, "1.000");
    EXPECT_EQ(xLabels.front().text, Sprintf("%4.3f", c.xStep / 20.0));
    surface.SelectFont(kArial12);
    for (std::size_t k = 1; k < xLabels.size(); ++k) {
      const int w = surface.TextWidth(xLabels[k].text);
      EXPECT_GE(xLabels[k].at.x - w / 2, xLabels[k - 1].at.x - w / 2 + w) << xLabels[k].text;
    }
    for (std::size_t k = 1; k < yLabels.size(); ++k) EXPECT_GE(yLabels[k - 1].at.y - yLabels[k].at.y, 12);
    // Axes, 20 ticks on each axis and the curve's 20 segments.
    EXPECT_EQ(surface.Segments().size(), 2u + 20 + 20 + 20);
  }
}
