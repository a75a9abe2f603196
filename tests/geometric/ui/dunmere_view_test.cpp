#include "geometric/ui/dunmere_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/ks_band.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/ui/charts.h"
#include "platform/recording_surface.h"
#include "tests/comma_locale.h"
#include "tests/title_host.h"

namespace {

constexpr Size kWindow{1000, 500};
constexpr Rgb kPink{255, 192, 203};
constexpr Rgb kBlue{0, 0, 255};
const Font kArial15{"Arial", 15};
const Font kArial12{"Arial", 12};

struct Fixture {
  TitleHost host;
  CDunmereDoc doc{host};
  CDunmereView view{&doc, host};
  RecordingSurface surface{kWindow};

  void Paint() {
    surface.Clear();
    view.OnDraw(surface);
  }
  std::vector<RecordedText> TextsAt(DevicePoint at) const {
    std::vector<RecordedText> found;
    for (const RecordedText& t : surface.Texts())
      if (t.at == at) found.push_back(t);
    return found;
  }
};

void SetSample(CDunmereDoc& doc, std::vector<double> expected, std::vector<double> observed) {
  doc.m_mode = CDunmereDoc::ModeSample;
  doc.m_freq->cells = static_cast<int>(expected.size());
  doc.m_freq->expected = std::move(expected);
  doc.m_freq->observed = std::move(observed);
}

void SetCurve(Repeats& r) {
  r.points = 21;
  r.curve.assign(21, 0.0);
  for (int i = 0; i < 21; ++i) r.curve[i] = i / 20.0;
}

// A time run whose longest time was `timeMax` milliseconds.
void SetTime(CDunmereDoc& doc, double timeMax) {
  doc.m_mode = CDunmereDoc::ModeTime;
  doc.m_timeMax = timeMax;
  for (int i = 0; i < 21; ++i) {
    const double t = timeMax == 0 ? 0.0 : 1.0 - i / 21.0;
    doc.m_timeBernulli[i] = t;
    doc.m_timeExp[i] = t / 2;
    doc.m_timeInvF[i] = t / 3;
  }
}

bool IsAxisOrTick(const RecordedSegment& s) { return s.pen == kDefaultPen; }

}  // namespace

TEST(DunmereView, EveryPaintSetsTheTitleAndRestoresTheSurface) {
  const std::vector<std::pair<const char*, std::function<void(CDunmereDoc&)>>> rows = {
      {"none", [](CDunmereDoc&) {}},
      {"unknown mode", [](CDunmereDoc& d) { d.m_mode = 7; }},
      {"sample",
       [](CDunmereDoc& d) {
         SetSample(d, {50, 25, 12.5}, {48, 30, 22});
       }},
      {"p-levels",
       [](CDunmereDoc& d) {
         d.m_mode = CDunmereDoc::ModePLevels;
         SetCurve(*d.m_plev);
       }},
      {"power",
       [](CDunmereDoc& d) {
         d.m_mode = CDunmereDoc::ModePower;
         SetCurve(*d.m_power);
       }},
      {"time", [](CDunmereDoc& d) { SetTime(d, 40); }},
      {"time without a measurable time", [](CDunmereDoc& d) { SetTime(d, 0); }},
  };
  for (const auto& [name, set] : rows) {
    SCOPED_TRACE(name);
    Fixture f;
    set(f.doc);
    f.Paint();
    f.Paint();
    EXPECT_EQ(f.host.documentTitles,
              (std::vector<std::string>{"Geometric distribution", "Geometric distribution"}));
    EXPECT_EQ(f.surface.CurrentFont(), kDefaultFont);
    EXPECT_EQ(f.surface.CurrentPen(), kDefaultPen);
    EXPECT_EQ(f.surface.CurrentBrush(), kDefaultBrush);
    for (const RecordedText& t : f.surface.Texts())
      EXPECT_EQ(t.text.find("nan"), std::string::npos) << t.text;
  }
}

TEST(DunmereView, NothingButTheTitleBeforeTheFirstExperiment) {
  for (int mode : {0, -1, 5}) {
    Fixture f;
    f.doc.m_mode = mode;
    f.Paint();
    EXPECT_TRUE(f.surface.Texts().empty());
    EXPECT_TRUE(f.surface.Segments().empty());
    EXPECT_TRUE(f.surface.Boxes().empty());
    EXPECT_EQ(f.host.documentTitles.size(), 1u);
  }
}

TEST(DunmereView, NoDocumentPaintsNothing) {
  TitleHost host;
  CDunmereView view(nullptr, host);
  RecordingSurface surface(kWindow);
  view.OnDraw(surface);
  EXPECT_TRUE(surface.Calls().empty());
  EXPECT_TRUE(host.documentTitles.empty());
}

TEST(DunmereView, SampleScaleTopIsTheTruncatedMaximum) {
  struct Row {
    const char* name;
    std::vector<double> expected, observed;
    const char* top;
  };
  const Row rows[] = {
      {"expected above observed", {123.7, 60, 30, 15}, {120, 64, 33, 10}, "123"},
      {"observed above expected", {50, 25, 12.5, 12.5}, {57, 21, 12, 10}, "57"},
      {"just below an integer", {9.999, 0.001, 0, 0}, {9, 1, 0, 0}, "9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    SetSample(f.doc, row.expected, row.observed);
    f.Paint();
    // Both bar charts label the top of the scale at (0.09 W, 0.18 H).
    const auto labels = f.TextsAt({90, 90});
    ASSERT_EQ(labels.size(), 2u);
    for (const RecordedText& t : labels) {
      EXPECT_EQ(t.text, row.top);
      EXPECT_EQ(t.align, TextAlign::Right);
    }
  }
}

// Pink bars over 80 % of each cell, then blue bars over its middle 46 %.
TEST(DunmereView, SampleBarsColoursAndInsets) {
  Fixture f;
  SetSample(f.doc, {123.7, 60, 30, 15}, {120, 64, 33, 10});
  f.Paint();
  const std::vector<RecordedBox> boxes = f.surface.Boxes();
  ASSERT_EQ(boxes.size(), 8u);
  const double cell = 0.8 * kWindow.width / 4;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const bool pink = i < 4;
    const Rgb colour = pink ? kPink : kBlue;
    const RecordedBox& b = boxes[i];
    EXPECT_EQ(b.brush.color, colour);
    EXPECT_EQ(b.pen, (Pen{PenStyle::Solid, 1, colour}));
    const double cellLeft = 100 + cell * (i % 4);
    const double share = pink ? 0.8 : 0.46;
    EXPECT_NEAR(b.left, cellLeft + cell * (1 - share) / 2, 1.0);
    EXPECT_NEAR(b.right, cellLeft + cell * (1 + share) / 2, 1.0);
    EXPECT_EQ(b.bottom, 450);
  }
  // The pink bar of 123.7 rises a little above the axis top (y = 100).
  EXPECT_LT(boxes[0].top, 100);
  EXPECT_GT(boxes[0].top, 95);
  // Cell labels 0 .. cells - 1, twice.
  int cellLabels = 0;
  for (const RecordedText& t : f.surface.Texts())
    if (t.at.y == 455) ++cellLabels;
  EXPECT_EQ(cellLabels, 8);
}

TEST(DunmereView, CaptionsAtTheTopLeftInArial15) {
  struct Row {
    const char* name;
    std::function<void(CDunmereDoc&)> set;
    const char* caption;
  };
  const Row rows[] = {
      {"sample",
       [](CDunmereDoc& d) {
         SetSample(d, {50, 25, 12.5, 12.5}, {57, 21, 12, 10});
         d.m_freq->p = 0.5;
         d.m_freq->sampleSize = 100;
         d.m_freq->chi2 = 8.25;
         d.m_freq->df = 2;
         d.m_freq->pValue = 0.015625;
       },
       "Geometric distribution with p =  0.500. Sample size: 100. Chi-square:  8.250. Degree of freedom: 2. "
       "P-value:  0.016."},
      {"p-levels",
       [](CDunmereDoc& d) {
         d.m_mode = CDunmereDoc::ModePLevels;
         SetCurve(*d.m_plev);
         d.m_plev->p = 0.25;
         d.m_plev->sampleSize = 1000;
         d.m_plev->pHyp = 0.375;
         d.m_plev->repeats = 300;
       },
       "Geometric distribution with p =  0.250. Sample size: 1000. Hypothesis H0 with p =  0.375. Number of "
       "repeats: 300."},
      {"power",
       [](CDunmereDoc& d) {
         d.m_mode = CDunmereDoc::ModePower;
         SetCurve(*d.m_power);
         d.m_power->p = 0.75;
         d.m_power->sampleSize = 50;
         d.m_power->alpha = 0.125;
         d.m_power->repeats = 20;
       },
       "Geometric distribution with p =  0.750. Sample size: 50. Significance level:  0.125. Number of "
       "repeats: "
       "20."},
      // "%6.3f" would read 0.000 for these parameters: they get the digits
      // their first three significant ones need.
      {"sample of p 0.0001",
       [](CDunmereDoc& d) {
         SetSample(d, {50, 25}, {57, 21});
         d.m_freq->p = 0.0001;
         d.m_freq->sampleSize = 1000000;
         d.m_freq->chi2 = 351493.0714;
         d.m_freq->df = 37839;
         d.m_freq->pValue = 0.0;
       },
       "Geometric distribution with p = 0.0001. Sample size: 1000000. Chi-square: 351493.071. Degree of "
       "freedom: 37839. P-value:  0.000."},
      {"p-levels of p 0.000125 against 0.0004999",
       [](CDunmereDoc& d) {
         d.m_mode = CDunmereDoc::ModePLevels;
         SetCurve(*d.m_plev);
         d.m_plev->p = 0.000125;
         d.m_plev->sampleSize = 10;
         d.m_plev->pHyp = 0.0004999;
         d.m_plev->repeats = 3;
       },
       "Geometric distribution with p = 0.000125. Sample size: 10. Hypothesis H0 with p = 0.0005. Number of "
       "repeats: 3."},
      {"power at p 0.0005, alpha 0.00002",
       [](CDunmereDoc& d) {
         d.m_mode = CDunmereDoc::ModePower;
         SetCurve(*d.m_power);
         d.m_power->p = 0.0005;
         d.m_power->sampleSize = 5;
         d.m_power->alpha = 0.00002;
         d.m_power->repeats = 2;
       },
       "Geometric distribution with p =  0.001. Sample size: 5. Significance level: 0.00002. Number of "
       "repeats: 2."},
      {"time",
       [](CDunmereDoc& d) {
         SetTime(d, 12);
         d.m_pFrom = 0.125;
         d.m_pTo = 0.5;
         d.m_timeSize = 2000;
       },
       "P from 0.125 to 0.500. Sample size 2000. Colors: red - Bernulli; green - Exponential; blue - Inverse "
       "function."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    row.set(f.doc);
    f.Paint();
    const auto captions = f.TextsAt({100, 50});
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0].text, row.caption);
    EXPECT_EQ(captions[0].align, TextAlign::Left);
    EXPECT_EQ(captions[0].font, kArial15);
    // The caption is the last thing drawn.
    EXPECT_EQ(f.surface.Calls().back().kind, CallKind::SelectFont);
    EXPECT_EQ(f.surface.Texts().back().text, row.caption);
  }
}

// The uniform distribution function, from the curve's last point to the
// origin, in the default pen; the power display has none.
TEST(DunmereView, DiagonalOnlyInThePLevelDisplay) {
  const RecordedSegment diagonal{{900, 100}, {100, 450}, kDefaultPen};
  for (bool plev : {true, false}) {
    SCOPED_TRACE(plev ? "p-levels" : "power");
    Fixture f;
    f.doc.m_mode = plev ? CDunmereDoc::ModePLevels : CDunmereDoc::ModePower;
    SetCurve(plev ? *f.doc.m_plev : *f.doc.m_power);
    f.Paint();
    const std::vector<RecordedSegment> segments = f.surface.Segments();
    const auto found = std::find(segments.begin(), segments.end(), diagonal);
    EXPECT_EQ(found != segments.end(), plev);
    if (plev) {
      // Drawn right after the curve's last segment, which ends at (0.9 W, 0.2 H).
      ASSERT_NE(found, segments.begin());
      EXPECT_EQ(std::prev(found)->to, (DevicePoint{900, 100}));
      EXPECT_EQ(std::prev(found)->pen, (Pen{PenStyle::Solid, 2, Rgb{250, 0, 0}}));
    }
    // The probability axis: 1.000 at the top.
    bool top = false;
    for (const RecordedText& t : f.surface.Texts())
      top = top || (t.text == "1.000" && t.align == TextAlign::Right);
    EXPECT_TRUE(top);
  }
}

TEST(DunmereView, TimeDisplayDrawsThreeCurvesOnTheScaleOfTheLongestTime) {
  Fixture f;
  SetTime(f.doc, 40.0);
  f.Paint();
  int red = 0, green = 0, blue = 0;
  for (const RecordedSegment& s : f.surface.Segments()) {
    if (s.pen == Pen{PenStyle::Solid, 2, Rgb{250, 0, 0}}) ++red;
    if (s.pen == Pen{PenStyle::Solid, 2, Rgb{0, 250, 0}}) ++green;
    if (s.pen == Pen{PenStyle::Solid, 2, Rgb{0, 0, 250}}) ++blue;
  }
  EXPECT_EQ(red, 20);
  EXPECT_EQ(green, 20);
  EXPECT_EQ(blue, 20);
  // The vertical axis carries only the longest time with its unit, once per curve.
  const auto tops = f.TextsAt({90, 90});
  ASSERT_EQ(tops.size(), 3u);
  for (const RecordedText& t : tops) EXPECT_EQ(t.text, "40 ms");
  struct Row {
    double ms;
    const char* label;
  } rows[] = {{11.4123, "11.4 ms"}, {0.8312, "0.831 ms"}, {2345.6, "2.35 s"}};
  for (const auto& row : rows) {
    Fixture g;
    SetTime(g.doc, row.ms);
    g.Paint();
    const auto top = g.TextsAt({90, 90});
    ASSERT_EQ(top.size(), 3u) << row.label;
    EXPECT_EQ(top[0].text, row.label);
  }
  // m_pFrom at the axis origin, left-aligned, in 12-pixel Arial, before the charts.
  const auto from = f.TextsAt({90, 455});
  ASSERT_FALSE(from.empty());
  EXPECT_EQ(from[0].text, "0.010");
  EXPECT_EQ(from[0].align, TextAlign::Left);
  EXPECT_EQ(from[0].font, kArial12);

  // The paint sets no alignment of its own for that label: a surface that
  // holds another one draws it so.
  f.surface.Clear();
  f.surface.SetTextAlign(TextAlign::Right);
  f.view.OnDraw(f.surface);
  const auto held = f.TextsAt({90, 455});
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(held[0].align, TextAlign::Right);
}

// No sampler took a measurable time: the frame and its labels, no curves, and
// the vertical axis keeps its integer scale (0) instead of switching to 0 .. 1.
TEST(DunmereView, TimeDisplayWithoutMeasurableTimeShowsTheFrameOnly) {
  Fixture f;
  SetTime(f.doc, 0);
  f.Paint();

  const std::vector<RecordedSegment> segments = f.surface.Segments();
  EXPECT_TRUE(std::all_of(segments.begin(), segments.end(), IsAxisOrTick));
  // Axes, 20 ticks along the horizontal axis, the tick at the top of the scale.
  ASSERT_EQ(segments.size(), 2u + 20u + 1u);
  EXPECT_EQ(segments[0], (RecordedSegment{{100, 100}, {100, 450}, kDefaultPen}));
  EXPECT_EQ(segments[1], (RecordedSegment{{100, 450}, {900, 450}, kDefaultPen}));
  EXPECT_EQ(segments.back(), (RecordedSegment{{97, 100}, {103, 100}, kDefaultPen}));

  // The same frame as a chart of the run would draw, but for its top label.
  RecordingSurface chart(kWindow);
  chart.SelectFont(kArial15);
  const double zeros[21] = {};
  DrawCurveChart(zeros, chart, kWindow, 20, 1, Rgb{250, 0, 0}, f.doc.m_pFrom, f.doc.m_pTo);
  std::vector<RecordedSegment> frame = chart.Segments();
  frame.erase(
      std::remove_if(frame.begin(), frame.end(), [](const RecordedSegment& s) { return !IsAxisOrTick(s); }),
      frame.end());
  EXPECT_EQ(segments, frame);
  std::vector<RecordedText> expectedTexts = chart.Texts();
  for (RecordedText& t : expectedTexts)
    if (t.at == DevicePoint{90, 90}) t.text = "0 ms";

  std::vector<RecordedText> texts = f.surface.Texts();
  ASSERT_EQ(texts.size(), 1u + 20u + 1u + 1u);  // from, horizontal labels, top label, caption
  EXPECT_EQ(texts.front(), (RecordedText{{90, 455}, "0.010", TextAlign::Left, kArial12}));
  EXPECT_EQ(std::vector<RecordedText>(texts.begin() + 1, texts.end() - 1), expectedTexts);
}

// The window application runs under the user's locale; every number of the
// paint, the chart labels included, keeps the decimal point.
TEST(DunmereView, NumbersKeepTheDecimalPointUnderTheUsersLocale) {
  if (SetCommaLocale() == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  Fixture f;
  SetTime(f.doc, 12);
  f.doc.m_pFrom = 0.125;
  f.doc.m_pTo = 0.625;
  f.Paint();
  std::setlocale(LC_ALL, "C");
  for (const RecordedText& t : f.surface.Texts()) EXPECT_EQ(t.text.find(','), std::string::npos) << t.text;
  // The first label of the horizontal axis, from the chart routine.
  const auto label = f.TextsAt({140, 455});
  ASSERT_FALSE(label.empty());
  EXPECT_EQ(label.back().text, "0.150");
}

namespace {

DevicePoint OnCurveScale(int j, double v) {
  return {static_cast<int>(1000 * (0.1 + 0.8 * j / 20)), static_cast<int>(500 * (0.9 - 0.7 * v))};
}

}  // namespace

DevicePoint OnScale(double u, double v) {
  return {static_cast<int>(1000 * (0.1 + 0.8 * u)), static_cast<int>(500 * (0.9 - 0.7 * v))};
}

// The simultaneous band of 100 tests: the diagonal -+ 0.13403 (the 0.95
// quantile of D_100), two straight lines cut off at 0 and 1; the note gives
// D, its p-value and whether the curve stays inside.
TEST(DunmereView, BandAroundTheExpectedLineOfPLevels) {
  const double h = KolmogorovQuantile(100, 0.95);
  ASSERT_NEAR(h, 0.134028, 1e-6);
  struct Row {
    const char* name;
    double atHalf;  // the share at x = 0.5
    const char* note;
  } rows[] = {
      {"on the diagonal", 0.5,
       "Largest distance from the diagonal D = 0.0000, Kolmogorov-Smirnov p = 1.000: the curve stays inside "
       "the 95% band (±0.1340)."},
      {"0.13 above", 0.63,
       "Largest distance from the diagonal D = 0.1300, Kolmogorov-Smirnov p = 0.062: the curve stays inside "
       "the 95% band (±0.1340)."},
      {"0.14 above", 0.64,
       "Largest distance from the diagonal D = 0.1400, Kolmogorov-Smirnov p = 0.036: the curve leaves the "
       "95% "
       "band (±0.1340)."},
      {"0.14 below", 0.36,
       "Largest distance from the diagonal D = 0.1400, Kolmogorov-Smirnov p = 0.036: the curve leaves the "
       "95% "
       "band (±0.1340)."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.doc.m_mode = CDunmereDoc::ModePLevels;
    SetCurve(*f.doc.m_plev);
    f.doc.m_plev->repeats = 100;
    f.doc.m_plev->curve[10] = row.atHalf;
    f.Paint();
    const RecordingSurface off = f.surface;
    f.view.SetOption(ViewOption::Band, true);
    f.Paint();
    EXPECT_EQ(f.view.StatusNote(), row.note);
    const CurveBand curve = PLevelsBandOf(*f.doc.m_plev);
    EXPECT_EQ(curve.tests, 100);
    EXPECT_EQ(curve.halfWidth, h);
    EXPECT_EQ(curve.pValue, 1 - KolmogorovCdf(100, curve.statistic));
    const PointBand points = BandOf(*f.doc.m_plev, true);
    EXPECT_EQ(points.tested, 19);
    EXPECT_EQ(points.outside, curve.inside ? 0 : 1);
    EXPECT_EQ(points.lower[0], 0.0);
    EXPECT_EQ(points.upper[10], 0.5 + h);
    EXPECT_EQ(points.upper[20], 1.0);
    const auto band = f.surface.SegmentsWith(kBandPen);
    ASSERT_EQ(band.size(), 2u);
    EXPECT_EQ(band[0].from, OnScale(h, 0.0));
    EXPECT_EQ(band[0].to, OnScale(1, 1 - h));
    EXPECT_EQ(band[1].from, OnScale(0, h));
    EXPECT_EQ(band[1].to, OnScale(1 - h, 1));
    // Drawn first, so the curve and the diagonal lie over it.
    EXPECT_EQ(f.surface.Segments()[0].pen, kBandPen);
    f.view.SetOption(ViewOption::Band, false);
    f.Paint();
    EXPECT_EQ(f.surface.Segments(), off.Segments());
    EXPECT_EQ(f.surface.Texts(), off.Texts());
  }
}

// Around the Power curve: the exact interval of each rejection rate, a line
// at alpha and a mark at the true p; the note says what each is.
TEST(DunmereView, BandAroundThePowerCurve) {
  Fixture f;
  f.doc.m_mode = CDunmereDoc::ModePower;
  Repeats& r = *f.doc.m_power;
  r.points = 21;
  r.repeats = 100;
  r.alpha = 0.05;
  r.p = 0.3;
  r.curve.assign(21, 0.05);
  r.curve[0] = r.curve[20] = 1.0;
  r.curve[3] = 0.5;   // [0.398, 0.602]: alpha outside
  r.curve[4] = 0.12;  // [0.0636, 0.2002]: alpha outside
  r.curve[5] = 0.1;   // [0.049, 0.176]: alpha inside, just
  f.Paint();
  const RecordingSurface off = f.surface;
  f.view.SetOption(ViewOption::Band, true);
  f.Paint();
  EXPECT_EQ(
      f.view.StatusNote(),
      "Each rejection rate with its 95% Clopper-Pearson interval (100 tests per point); the horizontal line "
      "is alpha = 0.050, the vertical one the true p = 0.300, where the rate should be about alpha.");
  const PointBand band = BandOf(r, false);
  EXPECT_NEAR(band.lower[3], 0.3983211, 1e-6);
  EXPECT_NEAR(band.upper[3], 0.6016789, 1e-6);
  EXPECT_NEAR(band.lower[5], 0.0490047, 1e-6);
  EXPECT_TRUE(std::isnan(band.lower[0]) && std::isnan(band.upper[20])) << "the fixed ends have none";
  EXPECT_EQ(band.tested, 19);
  EXPECT_EQ(band.outside, 2);
  // Two lines over the 19 tested points.
  EXPECT_EQ(f.surface.SegmentsWith(kBandPen).size(), 2u * 18u);
  const auto alpha = f.surface.SegmentsWith(kAlphaLinePen);
  ASSERT_EQ(alpha.size(), 1u);
  EXPECT_EQ(alpha[0].from, OnScale(0, 0.05));
  EXPECT_EQ(alpha[0].to, OnScale(1, 0.05));
  const auto mark = f.surface.SegmentsWith(kTruePMarkPen);
  ASSERT_EQ(mark.size(), 1u);
  EXPECT_EQ(mark[0].from, OnScale(0.3, 0));
  EXPECT_EQ(mark[0].to, OnScale(0.3, 1));
  f.view.SetOption(ViewOption::Band, false);
  f.Paint();
  EXPECT_EQ(f.surface.Segments(), off.Segments());
}

TEST(DunmereView, KeepsThePreviousCurve) {
  Fixture f;
  f.view.SetOption(ViewOption::PreviousCurve, true);
  f.doc.m_mode = CDunmereDoc::ModePLevels;
  SetCurve(*f.doc.m_plev);
  f.Paint();
  EXPECT_TRUE(f.surface.SegmentsWith(kPreviousCurvePen).empty());
  const std::vector<double> first = f.doc.m_plev->curve;
  for (double& v : f.doc.m_plev->curve) v = v * v;
  f.Paint();
  const auto grey = f.surface.SegmentsWith(kPreviousCurvePen);
  ASSERT_EQ(grey.size(), 20u);
  for (int j = 1; j <= 20; ++j) EXPECT_EQ(grey[j - 1].to, OnCurveScale(j, first[j])) << j;

  // Time: the curves before on this run's scale, at their own p.
  SetTime(f.doc, 10.0);
  f.Paint();
  SetTime(f.doc, 20.0);
  f.doc.m_pFrom = 0.01;
  f.doc.m_pTo = 0.2;
  f.Paint();
  const auto times = f.surface.SegmentsWith(kPreviousCurvePen);
  ASSERT_EQ(times.size(), 3u * 20u);
  // The Bernoulli time before was 1 at p = 0.01 of its own 10 ms: half of 20 ms.
  EXPECT_EQ(times[0].from, OnCurveScale(0, 0.5));

  f.view.SetOption(ViewOption::PreviousCurve, false);
  f.Paint();
  EXPECT_TRUE(f.surface.SegmentsWith(kPreviousCurvePen).empty());
}

// Bars narrower than a pixel: the observed columns would cover the expected
// bars, so the expected counts are drawn over them as a line, each column at
// the largest expected value in it. With bars a pixel or wider, no line.
TEST(DunmereView, ExpectedLineOverBarsNarrowerThanAPixel) {
  const Pen line{PenStyle::Solid, 2, {255, 192, 203}};
  struct Row {
    const char* name;
    int cells;
    bool drawn;
  } rows[] = {
      {"400 cells on 800 pixels", 400, false}, {"1000 cells", 1000, true}, {"100000 cells", 100000, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    std::vector<double> expected, observed;
    for (int i = 0; i < row.cells; ++i) {
      expected.push_back(20.0 * (1 - static_cast<double>(i) / row.cells));
      observed.push_back(i % 2 == 0 ? 30.0 : 0.0);
    }
    SetSample(f.doc, expected, observed);
    f.Paint();
    const auto segments = f.surface.SegmentsWith(line);
    if (!row.drawn) {
      EXPECT_TRUE(segments.empty());
      continue;
    }
    ASSERT_FALSE(segments.empty());
    // After the bars, so it lies over them.
    EXPECT_EQ(f.surface.Segments().back().pen, line);
    // From the first column at the first cell's height to the last column.
    const int top = 30;
    EXPECT_EQ(segments.front().from,
              (DevicePoint{100, static_cast<int>(kWindow.height * (0.9 - 0.7 * expected[0] / top))}));
    EXPECT_EQ(segments.back().to.x, 900);
    for (const RecordedSegment& s : segments) {
      EXPECT_GE(s.from.y, static_cast<int>(kWindow.height * (0.9 - 0.7 * 20.0 / top)));
      EXPECT_LE(s.to.y, static_cast<int>(kWindow.height * 0.9));
    }
  }
}

// Hovering: the cell under the mouse with its counts; in a column of many
// cells, their range and totals; a curve's nearest point with its share and,
// with the band, its interval; outside the plot nothing.
TEST(DunmereView, HitTestNamesTheCellOrPointUnderTheMouse) {
  Fixture f;
  SetSample(f.doc, {50.0, 25.0, 12.5, 6.25}, {48, 27, 13, 5});
  // Four cells over 800 pixels: cell 2 spans the columns 500 to 699.
  EXPECT_EQ(f.view.HitTest(550, 300, 1000, 500), "k = 2\nobserved: 13\nexpected: 12.500");
  EXPECT_EQ(f.view.HitTest(99, 300, 1000, 500), "");
  EXPECT_EQ(f.view.HitTest(550, 20, 1000, 500), "") << "above the plot";

  std::vector<double> expected(8000, 2.0), observed(8000, 1.0);
  observed[4005] = 7;
  SetSample(f.doc, expected, observed);
  // 10 cells a pixel: column 500 holds the cells 4000 to 4009.
  EXPECT_EQ(f.view.HitTest(500, 300, 1000, 500),
            "k = 4000 to 4009 (10 cells in this pixel column)\nobserved: 16 in all, at most 7 (k = 4005)\n"
            "expected: 20.000 in all\nZoom in (wheel or drag) to see each cell.");

  f.doc.m_mode = CDunmereDoc::ModePLevels;
  SetCurve(*f.doc.m_plev);
  f.doc.m_plev->repeats = 100;
  f.doc.m_plev->curve[5] = 0.3;
  EXPECT_EQ(f.view.HitTest(305, 250, 1000, 500),
            "x = 0.25\nshare of p-values at most x: 0.3000\nexpected: 0.25");
  f.view.SetOption(ViewOption::Band, true);
  EXPECT_EQ(f.view.HitTest(295, 250, 1000, 500),
            "x = 0.25\nshare of p-values at most x: 0.3000\nexpected: 0.25\n95% band: 0.1160 to 0.3840");

  f.doc.m_mode = CDunmereDoc::ModePower;
  Repeats& r = *f.doc.m_power;
  r.points = 21;
  r.repeats = 100;
  r.curve.assign(21, 0.05);
  r.curve[3] = 0.5;
  EXPECT_EQ(f.view.HitTest(220, 250, 1000, 500),
            "hypothesis p = 0.15\nrejection rate: 0.5000\n95% interval: 0.3983 to 0.6017");

  SetTime(f.doc, 12);
  EXPECT_EQ(f.view.HitTest(100, 250, 1000, 500),
            "p = 0.010\nBernoulli: 12 ms\nexponential: 6 ms\ninverse: 4 ms");
}

// Zoom: the chart shows the chosen cells, labelled by their own numbers, on
// the scale of their own largest count; reset, every cell as before.
TEST(DunmereView, ZoomShowsARangeOfCellsOnItsOwnScale) {
  Fixture f;
  std::vector<double> expected, observed;
  for (int i = 0; i < 1000; ++i) {
    expected.push_back(100.0 * std::pow(0.99, i));
    observed.push_back(i == 0 ? 120.0 : 100.0 * std::pow(0.99, i));
  }
  SetSample(f.doc, expected, observed);
  f.Paint();
  const RecordingSurface whole = f.surface;
  EXPECT_TRUE(f.view.CanZoom());
  EXPECT_FALSE(f.view.ResetZoom()) << "nothing to reset";

  // The columns 500 to 580 hold the cells 500 to 600.
  ASSERT_TRUE(f.view.ZoomToColumns(580, 500, 1000));
  EXPECT_EQ(f.view.VisibleCells(), (CDunmereView::CellRange{500, 100}));
  f.Paint();
  EXPECT_FALSE(f.TextsAt({104, 455}).empty());
  EXPECT_EQ(f.TextsAt({104, 455}).back().text, "500") << "the first cell's own number";
  // The scale's top is the range's largest count, 100 * 0.99^500 = 0.657: 0.
  bool topZero = false;
  for (const RecordedText& t : f.surface.Texts()) topZero = topZero || (t.text == "0" && t.at.y == 90);
  EXPECT_TRUE(topZero);
  EXPECT_TRUE(f.surface.SegmentsWith(Pen{PenStyle::Solid, 2, {255, 192, 203}}).empty())
      << "100 cells keep their pixels: no line";

  // The wheel: half as many cells, the one under the mouse staying there.
  ASSERT_TRUE(f.view.ZoomAround(500, 0.5, 1000));
  EXPECT_EQ(f.view.VisibleCells(), (CDunmereView::CellRange{525, 50}));
  // Out again past the whole: every cell.
  ASSERT_TRUE(f.view.ZoomAround(500, 64, 1000));
  EXPECT_EQ(f.view.VisibleCells(), (CDunmereView::CellRange{0, 1000}));
  ASSERT_TRUE(f.view.ZoomToColumns(100, 140, 1000));
  ASSERT_TRUE(f.view.ResetZoom());
  f.Paint();
  EXPECT_EQ(f.surface.Segments(), whole.Segments());
  EXPECT_EQ(f.surface.Boxes(), whole.Boxes());
  EXPECT_EQ(f.surface.Texts(), whole.Texts());

  // A sample with other cells shows them all.
  ASSERT_TRUE(f.view.ZoomToColumns(100, 140, 1000));
  expected.resize(900);
  observed.resize(900);
  SetSample(f.doc, expected, observed);
  EXPECT_EQ(f.view.VisibleCells(), (CDunmereView::CellRange{0, 900}));
  // Other displays do not zoom.
  SetTime(f.doc, 3);
  EXPECT_FALSE(f.view.CanZoom());
  EXPECT_FALSE(f.view.ZoomToColumns(100, 300, 1000));
}
