#include "power/ui/quillet_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/ks_band.h"
#include "common/number_format.h"
#include "platform/recording_surface.h"
#include "power/document/quillet_doc.h"
#include "tests/title_host.h"

namespace {

void Fill(BarSeries& series, std::vector<double> left, std::vector<double> right,
          std::vector<double> height) {
  series.SetCount(static_cast<int>(left.size()));
  std::copy(left.begin(), left.end(), series.left.begin());
  std::copy(right.begin(), right.end(), series.right.begin());
  std::copy(height.begin(), height.end(), series.height.begin());
}

// A document holding known results, painted at 745 x 405 with maxima (1, 1):
// origin (45, 380), x = 1 at 545, y = 1 at 80, caption column at 565.
struct Painted {
  TitleHost host;
  CQuillet02bDoc doc{host};
  CQuillet02bView view{doc, host};
  RecordingSurface surface{{745, 405}};

  void Paint(int mode) {
    doc.m_mode = mode;
    host.titles.clear();
    surface.Clear();
    view.OnDraw(surface);
  }
  std::vector<RecordedText> TextsAtColumn() const {
    std::vector<RecordedText> column;
    for (const RecordedText& t : surface.Texts())
      if (t.at.x == 565) column.push_back(t);
    return column;
  }
  bool HasText(const std::string& text, DevicePoint at) const {
    for (const RecordedText& t : surface.Texts())
      if (t.text == text && t.at == at) return true;
    return false;
  }
  // The surface ends the paint with the objects it started with.
  void ExpectRestored() const {
    EXPECT_EQ(surface.CurrentPen(), kDefaultPen);
    EXPECT_EQ(surface.CurrentBrush(), kDefaultBrush);
    EXPECT_EQ(surface.CurrentFont(), kDefaultFont);
  }
};

RecordedBox Box(int l, int t, int r, int b, Pen pen, Brush brush) { return {l, t, r, b, pen, brush}; }

const Pen kNull{PenStyle::Null, 2, {0, 0, 0}};
const Pen kRed2{PenStyle::Solid, 2, {200, 0, 0}};
const Pen kBlue2{PenStyle::Solid, 2, {0, 0, 200}};

}  // namespace

TEST(QuilletView, NothingToShowPaintsNothingAndNamesTheProgram) {
  Painted p;
  p.Paint(-1);
  EXPECT_TRUE(p.surface.Calls().empty());
  EXPECT_EQ(p.host.titles, std::vector<std::string>{"Quillet 1.1"});
  EXPECT_EQ(p.doc.m_frame.clientWidth, 0);  // not even laid out
}

// A sample bar narrower than a pixel is drawn as nothing: the theoretical
// bars then show as a line over the chart, in their red. At any width where
// every bar keeps a pixel the paint is as before.
TEST(QuilletView, TheoreticalLineWhereSampleBarsAreNarrowerThanAPixel) {
  const Pen line{PenStyle::Solid, 2, {255, 0, 0}};
  struct Row {
    const char* name;
    double sampleWidth;  // of the x range 0 to 1, drawn 500 pixels wide
    bool drawn;
  } rows[] = {{"a bar of 5 pixels", 0.01, false},
              {"a bar of 1 pixel", 0.002, false},
              {"a bar of 0.4 pixels", 0.0008, true}};
  for (const Row& row : rows) {
    Painted p;
    Fill(p.doc.m_theory, {0.0, 0.5}, {0.5, 1.0}, {0.3, 0.6});
    Fill(p.doc.m_sample, {0.1, 0.6}, {0.1 + row.sampleWidth, 0.6 + row.sampleWidth}, {0.25, 0.5});
    p.Paint(0);
    const auto segments = p.surface.SegmentsWith(line);
    EXPECT_EQ(!segments.empty(), row.drawn) << row.name;
    if (!row.drawn) continue;
    // The theoretical bars' tops, step by step.
    ASSERT_EQ(segments.size(), 3u) << row.name;
    const ChartFrame& f = p.doc.m_frame;
    EXPECT_EQ(segments[0].from, (DevicePoint{f.X(0.0), f.Y(0.3)}));
    EXPECT_EQ(segments[2].to, (DevicePoint{f.X(1.0), f.Y(0.6)}));
    p.ExpectRestored();
  }
}

TEST(QuilletView, SampleTestDisplay) {
  Painted p;
  Fill(p.doc.m_theory, {0.0, 0.5}, {0.5, 1.0}, {0.3, 0.6});
  Fill(p.doc.m_sample, {0.1}, {0.4}, {0.25});
  p.doc.m_chi2 = 3.25;
  p.doc.m_df = 4;
  p.doc.m_pValue = 0.5;
  p.Paint(0);
  EXPECT_TRUE(p.host.titles.empty());
  EXPECT_EQ(p.doc.m_frame.clientWidth, 745);
  EXPECT_EQ(p.doc.m_frame.clientHeight, 405);

  const std::vector<RecordedText> column = p.TextsAtColumn();
  const std::vector<std::pair<std::string, int>> rows = {
      {"n_th = 5", 16},   {"n_sim = 5", 44},          {"Chi^2 = 3.25000", 100},
      {"d.f. =  4", 128}, {"p-value = 0.50000", 156}, {"sample size:   100", 184}};
  for (const auto& [text, y] : rows) EXPECT_TRUE(p.HasText(text, {565, y})) << text;
  EXPECT_TRUE(p.HasText(" x", {595, 387}));
  EXPECT_TRUE(p.HasText("P(x1 < w < x2)", {15, 33}));
  EXPECT_TRUE(p.HasText("Power distribution:", {100, 7}));

  // Bars without outline, the theoretical ones red, the sample's green over them;
  // then the legend squares in the darker shades with the default black outline.
  const std::vector<RecordedBox> expected = {
      Box(45, 290, 295, 381, kNull, {{255, 0, 0}}), Box(295, 200, 545, 381, kNull, {{255, 0, 0}}),
      Box(95, 305, 245, 381, kNull, {{0, 255, 0}}), Box(565, 228, 585, 248, kDefaultPen, {{200, 0, 0}}),
      Box(565, 256, 585, 276, kDefaultPen, {{0, 200, 0}})};
  EXPECT_EQ(p.surface.Boxes(), expected);
  EXPECT_TRUE(p.HasText(" - theoretical", {585, 228}));
  EXPECT_TRUE(p.HasText(" - simulated", {585, 256}));
  p.ExpectRestored();
}

TEST(QuilletView, PLevelsDisplay) {
  Painted p;
  Fill(p.doc.m_pvDist, {0.05}, {0.95}, {0.5});
  p.doc.m_rejectRate = 0.25;
  p.doc.m_shown.m_nEmp = 7;
  p.Paint(1);
  const std::vector<std::pair<std::string, int>> rows = {
      {"n_th = 5", 16},         {"n_sim = 7", 44},           {"alpha = 0.20000", 100},
      {"power = 0.25000", 128}, {"sample size:   100", 156}, {"p-value cicles:  1000", 184}};
  for (const auto& [text, y] : rows) EXPECT_TRUE(p.HasText(text, {565, y})) << text;
  EXPECT_TRUE(p.HasText("P(pv < x)", {15, 33}));

  // White bars with black outlines, then the legend.
  const std::vector<RecordedBox> expected = {Box(70, 230, 520, 381, kDefaultPen, kDefaultBrush),
                                             Box(565, 228, 585, 248, kDefaultPen, {{200, 0, 0}}),
                                             Box(565, 256, 585, 276, kDefaultPen, {{255, 255, 255}})};
  EXPECT_EQ(p.surface.Boxes(), expected);
  EXPECT_TRUE(p.HasText(" - expected", {585, 228}));
  EXPECT_TRUE(p.HasText(" - real", {585, 256}));

  // The red diagonal from the origin to the top right corner of the plot.
  std::vector<RecordedSegment> red;
  for (const RecordedSegment& s : p.surface.Segments())
    if (s.pen == kRed2) red.push_back(s);
  EXPECT_EQ(red, (std::vector<RecordedSegment>{{{45, 380}, {545, 80}, kRed2}}));
  p.ExpectRestored();
}

TEST(QuilletView, SpeedtestDisplayHasTheLegendOnly) {
  Painted p;
  p.doc.m_frame.SetMaxima(10, 0.055);
  Fill(p.doc.m_speedMax, {1, 2, 3}, {1, 2, 3}, {0.01, 0.02, 0.03});
  Fill(p.doc.m_speedInv, {1, 2}, {1, 2}, {0.0, 0.006});
  p.Paint(2);
  std::vector<std::string> column;
  for (const RecordedText& t : p.TextsAtColumn()) column.push_back(t.text);
  EXPECT_TRUE(column.empty()) << column.front();
  EXPECT_TRUE(p.HasText(" - per max", {585, 228}));
  EXPECT_TRUE(p.HasText(" - per F^(-1)", {585, 256}));
  EXPECT_TRUE(p.HasText("dist. param", {595, 387}));
  EXPECT_TRUE(p.HasText("time, s", {15, 33}));

  const std::vector<RecordedBox> expected = {Box(565, 228, 585, 248, kDefaultPen, {{0, 0, 200}}),
                                             Box(565, 256, 585, 276, kDefaultPen, {{200, 0, 0}})};
  EXPECT_EQ(p.surface.Boxes(), expected);
  // Each curve is drawn with its own pen through its points (x = 50 pixels per
  // unit, y = 300 pixels per 0.06).
  std::vector<RecordedSegment> blue, red;
  for (const RecordedSegment& s : p.surface.Segments()) {
    if (s.pen == kBlue2) blue.push_back(s);
    if (s.pen == kRed2) red.push_back(s);
  }
  ASSERT_EQ(blue.size(), 5u);
  EXPECT_EQ(blue.front().from, (DevicePoint{95, 330}));
  EXPECT_EQ(blue.back().to, (DevicePoint{195, 230}));
  ASSERT_EQ(red.size(), 3u);
  EXPECT_EQ(red.front().from, (DevicePoint{95, 380}));
  EXPECT_EQ(red.back().to, (DevicePoint{145, 350}));
  p.ExpectRestored();
}

// Axes, ticks and heading come first, with the surface's own pen, brush and
// font, so the data and captions of every display paint over them.
TEST(QuilletView, CommonElementsComeFirstWithTheDefaultObjects) {
  struct Row {
    int mode;
    const char* xTitle;
  };
  for (const Row& row : {Row{0, " x"}, Row{1, " x"}, Row{2, "dist. param"}}) {
    SCOPED_TRACE(row.mode);
    Painted p;
    Fill(p.doc.m_theory, {0.0}, {0.5}, {0.3});
    Fill(p.doc.m_sample, {0.1}, {0.4}, {0.25});
    Fill(p.doc.m_pvDist, {0.05}, {0.95}, {0.5});
    Fill(p.doc.m_speedMax, {0.2, 0.4}, {0.2, 0.4}, {0.1, 0.2});
    Fill(p.doc.m_speedInv, {0.2, 0.4}, {0.2, 0.4}, {0.3, 0.4});
    p.Paint(row.mode);
    const std::vector<RecordedCall>& calls = p.surface.Calls();
    const auto heading = std::find_if(calls.begin(), calls.end(), [](const RecordedCall& c) {
      return c.kind == CallKind::TextOut && c.text == "Power distribution:";
    });
    ASSERT_NE(heading, calls.end());
    int lines = 0, texts = 0;
    for (auto it = calls.begin(); it != heading; ++it) {
      EXPECT_TRUE(it->kind == CallKind::MoveTo || it->kind == CallKind::LineTo ||
                  it->kind == CallKind::TextOut);
      EXPECT_EQ(it->pen, kDefaultPen);
      EXPECT_EQ(it->font, kDefaultFont);
      lines += it->kind == CallKind::LineTo;
      texts += it->kind == CallKind::TextOut;
    }
    EXPECT_EQ(lines, 6 + 10 + 5);  // axes with arrowheads, ten x ticks, five y ticks
    EXPECT_EQ(texts, 1 + 10 + 5);  // "0" and the tick labels
    ASSERT_NE(heading + 1, calls.end());
    EXPECT_EQ((heading + 1)->kind, CallKind::TextOut);
    EXPECT_EQ((heading + 1)->text, row.xTitle);
    p.ExpectRestored();
  }
}

TEST(QuilletView, LaysTheChartOutFromEachPaintsClientSize) {
  Painted p;
  p.Paint(1);
  RecordingSurface large({1000, 600});
  p.view.OnDraw(large);
  EXPECT_EQ(p.doc.m_frame.clientWidth, 1000);
  EXPECT_EQ(p.doc.m_frame.clientHeight, 600);
  bool found = false;
  for (const RecordedText& t : large.Texts()) found = found || (t.text == "alpha = 0.20000" && t.at.x == 820);
  EXPECT_TRUE(found);
}

namespace {

// Ten cumulative bars of 1000 p-values, the third far above its expected 0.3.
void TenCells(CQuillet02bDoc& doc, double third) {
  std::vector<double> left, right, height;
  for (int i = 0; i < 10; ++i) {
    left.push_back(i / 10.0 + 0.005);
    right.push_back((i + 1) / 10.0 - 0.005);
    height.push_back(i == 2 ? third : (i + 1) / 10.0);
  }
  Fill(doc.m_pvDist, left, right, height);
  doc.m_pvCycles = 1000;
}

}  // namespace

// The simultaneous band of 1000 p-values: the diagonal -+ 0.04278, cut off at
// 0 and 1; the note gives D of the bars' counts, its p-value and whether the
// curve stays inside.
TEST(QuilletView, BandAroundTheExpectedLineOfPLevels) {
  const double h = KolmogorovQuantile(1000, 0.95);
  ASSERT_NEAR(h, 0.042776, 1e-6);
  struct Row {
    const char* name;
    double third;  // the share below 0.3
    int outside;
    const char* note;
  } rows[] = {
      {"every bar on the diagonal", 0.3, 0,
       "Largest distance from the diagonal D = 0.0000, Kolmogorov-Smirnov p = 1.000: the curve stays inside "
       "the 95% band (±0.0428)."},
      {"the third bar 0.03 above", 0.33, 0,
       "Largest distance from the diagonal D = 0.0300, Kolmogorov-Smirnov p = 0.323: the curve stays inside "
       "the 95% band (±0.0428)."},
      {"the third bar 0.05 below", 0.25, 1,
       "Largest distance from the diagonal D = 0.0500, Kolmogorov-Smirnov p = 0.013: the curve leaves the "
       "95% "
       "band (±0.0428)."},
      // 0.342 is 342 of 1000 at 0.3: 0.042 from it, inside; 343 is 0.043, outside.
      {"0.042 above", 0.342, 0,
       "Largest distance from the diagonal D = 0.0420, Kolmogorov-Smirnov p = 0.057: the curve stays inside "
       "the 95% band (±0.0428)."},
      {"0.043 above", 0.343, 1,
       "Largest distance from the diagonal D = 0.0430, Kolmogorov-Smirnov p = 0.048: the curve leaves the "
       "95% "
       "band (±0.0428)."},
  };
  for (const auto& row : rows) {
    Painted p;
    TenCells(p.doc, row.third);
    p.Paint(1);
    const RecordingSurface off = p.surface;
    EXPECT_EQ(p.view.StatusNote(), "") << row.name;
    p.view.SetOption(ViewOption::Band, true);
    p.Paint(1);
    EXPECT_EQ(p.view.StatusNote(), row.note) << row.name;
    const PLevelBand band = BandOf(p.doc);
    EXPECT_EQ(band.tested, 9) << row.name;
    EXPECT_EQ(band.outside, row.outside) << row.name;
    EXPECT_EQ(band.curve.inside, row.outside == 0) << row.name;
    EXPECT_EQ(band.curve.halfWidth, h) << row.name;
    EXPECT_EQ(PLevelPointsOf(p.doc).count[2], std::llround(row.third * 1000)) << row.name;
    const auto lines = p.surface.SegmentsWith(kBandPen);
    ASSERT_EQ(lines.size(), 2u) << row.name;
    const ChartFrame& f = p.doc.m_frame;
    EXPECT_EQ(lines[0].from, (DevicePoint{f.X(h), f.Y(0)})) << row.name;
    EXPECT_EQ(lines[0].to, (DevicePoint{f.X(1), f.Y(1 - h)})) << row.name;
    EXPECT_EQ(lines[1].from, (DevicePoint{f.X(0), f.Y(h)})) << row.name;
    EXPECT_EQ(lines[1].to, (DevicePoint{f.X(1 - h), f.Y(1)})) << row.name;
    p.ExpectRestored();
    // Off again: the paint is call for call the one before.
    p.view.SetOption(ViewOption::Band, false);
    p.Paint(1);
    EXPECT_EQ(p.surface.Segments(), off.Segments()) << row.name;
    EXPECT_EQ(p.surface.Boxes(), off.Boxes()) << row.name;
    EXPECT_EQ(p.surface.Texts(), off.Texts()) << row.name;
  }
}

// The run before stays on the chart in grey once a new result is painted,
// in P-Levels and in the speed test, each display keeping its own.
TEST(QuilletView, KeepsThePreviousCurveOfEachDisplay) {
  Painted p;
  p.view.SetOption(ViewOption::PreviousCurve, true);
  TenCells(p.doc, 0.3);
  p.Paint(1);
  EXPECT_TRUE(p.surface.SegmentsWith(kPreviousCurvePen).empty()) << "no run before the first";
  const BarSeries first = p.doc.m_pvDist;
  TenCells(p.doc, 0.4);
  p.Paint(1);
  const auto grey = p.surface.SegmentsWith(kPreviousCurvePen);
  ASSERT_EQ(grey.size(), 19u);
  EXPECT_EQ(grey[4].to, (DevicePoint{p.doc.m_frame.X(first.right[2]), p.doc.m_frame.Y(0.3)}));
  // A repaint of the same result keeps the same run before.
  p.Paint(1);
  EXPECT_EQ(p.surface.SegmentsWith(kPreviousCurvePen), grey);

  Fill(p.doc.m_speedMax, {1, 2}, {1, 2}, {0.1, 0.2});
  Fill(p.doc.m_speedInv, {1, 2}, {1, 2}, {0.05, 0.1});
  p.Paint(2);
  EXPECT_TRUE(p.surface.SegmentsWith(kPreviousCurvePen).empty());
  Fill(p.doc.m_speedMax, {1, 2}, {1, 2}, {0.3, 0.4});
  p.Paint(2);
  EXPECT_EQ(p.surface.SegmentsWith(kPreviousCurvePen).size(), 3u + 3u);
  // Back on P-Levels, its own run before is still there.
  p.Paint(1);
  EXPECT_EQ(p.surface.SegmentsWith(kPreviousCurvePen), grey);
  p.view.SetOption(ViewOption::PreviousCurve, false);
  p.Paint(1);
  EXPECT_TRUE(p.surface.SegmentsWith(kPreviousCurvePen).empty());
}

// Hovering over each display: the cell or point under the mouse and its
// numbers, by the chart's own layout; nothing outside the plot.
TEST(QuilletView, HitTestNamesTheCellUnderTheMouse) {
  Painted p;
  Fill(p.doc.m_theory, {0.0, 0.5}, {0.5, 1.0}, {0.3, 0.6});
  Fill(p.doc.m_sample, {0.1, 0.6}, {0.4, 0.9}, {0.25, 0.65});
  p.Paint(0);
  // x = 1 at 545 from the origin at 45: x = 0.7 at 395.
  EXPECT_EQ(p.view.HitTest(395, 200, 745, 405),
            "cell 2: x from 0.5000 to 1.0000\ntheoretical: 0.6000\nsimulated: 0.6500");
  EXPECT_EQ(p.view.HitTest(30, 200, 745, 405), "") << "left of the axis";
  EXPECT_EQ(p.view.HitTest(600, 200, 745, 405), "") << "in the caption column";

  TenCells(p.doc, 0.296);
  p.Paint(1);
  // x = 0.25 at 170: the third cell, p-values below 0.3.
  EXPECT_EQ(p.view.HitTest(170, 200, 745, 405),
            "p-values below 0.3000: 0.2960 (296 of 1000)\nexpected: 0.3000");
  p.view.SetOption(ViewOption::Band, true);
  const double h = KolmogorovQuantile(1000, 0.95);
  EXPECT_EQ(p.view.HitTest(170, 200, 745, 405),
            Sprintf("p-values below 0.3000: 0.2960 (296 of 1000)\nexpected: 0.3000\n95%% band: %.4f to %.4f",
                    0.3 - h, 0.3 + h));
}
