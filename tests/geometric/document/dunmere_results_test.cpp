// Dunmere's results as the panel, print and Export Data as CSV read them:
// each cell with the group the test put it in, checked against the plain
// test with its quadratic grouping; the verdict, the legend, the curves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/binomial.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/ui/dunmere_view.h"
#include "platform/recording_surface.h"
#include "reference/geometric_reference.h"
#include "tests/results_support.h"
#include "tests/title_host.h"

namespace {

// The document gets no parameter dialogs here: the tests set its settings through Confirm and call
// the runs directly.
struct Doc {
  TitleHost host;
  CDunmereDoc doc{host};
};

// Starts from the document's own settings and changes three of them, then confirms before running,
// since the run takes its parameters from the document. As the expected texts below show, method 1
// is the exponential sampler and 2 the inverse function.
void RunSample(CDunmereDoc& doc, int method, double p, int size) {
  SampleSettings s = doc.m_settings.sample;
  s.m_method = method;
  s.m_p = p;
  s.m_size = size;
  doc.Confirm(s);
  doc.RunSample();
}

TEST(DunmereResults, NothingRunYetGivesTheHintHowToStart) {
  Doc d;
  const ResultsTable t = d.doc.Results();
  // With no run there is no table to show, only the single note that names the command to begin
  // with.
  EXPECT_FALSE(t.Shown());
  ASSERT_EQ(t.notes.size(), 1u);
  EXPECT_NE(t.notes[0].find("Generate sample"), std::string::npos);
}

// The groups the table shows are the plain test's, group by group, and the
// cells of each add up to its counts; the contributions add up to chi-square.
TEST(DunmereResults, SampleCellsGoIntoThePlainTestsGroups) {
  struct Case {
    const char* name;
    int method;
    double p;
    int size;
  };
  // The cases vary the sampler and how thin the counts are. With p = 0.01 and 300 values even cell
  // 0 expects only 300 * 0.01 = 3, so that case has many cells that hold little.
  const Case cases[] = {{"default", 1, 0.2, 100},
                        {"many sparse cells", 2, 0.01, 300},
                        {"bernoulli, large p", 0, 0.7, 60},
                        {"inverse, 1000", 2, 0.3, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_randomState = 1;
    Doc d;
    RunSample(d.doc, c.method, c.p, c.size);
    const Frequencies& f = *d.doc.m_freq;
    std::vector<std::pair<double, int>> plainGroups;
    // The plain test reports each group as it closes it; the pairs are kept as expected sum, then
    // observed sum, the same order in which shown is filled below.
    const auto plain = geometric_reference::PlainTest(
        f.observed, f.expected, [&](double e, int s) { plainGroups.emplace_back(e, s); });
    ASSERT_EQ(plain.df, f.df);
    const ResultsTable t = d.doc.Results();
    ASSERT_EQ(t.Rows(), f.cells);
    // Columns are looked up by heading, so moving one in the table does not break the test; only k
    // is taken to be column 0.
    const int group = Column(t, "group"), observed = Column(t, "observed"),
              contribution = Column(t, "(O-E)^2/E");
    const int go = Column(t, "group observed"), ge = Column(t, "group expected");
    std::vector<std::pair<double, int>> shown;
    double sum = 0;
    // Groups are numbered from 1, so 0 means that none has begun.
    int last = 0, cellsObserved = 0;
    for (int k = 0; k < t.Rows(); ++k) {
      EXPECT_EQ(t.At(k, 0), k);
      EXPECT_EQ(t.At(k, observed), f.observed[k]);
      const int g = static_cast<int>(t.At(k, group));
      ASSERT_TRUE(g == last || g == last + 1) << k;  // consecutive cells, groups in order
      // The first cell of a group carries the group's sums. If cells 0 and 1 are group 1 and cell
      // 2 opens group 2, then at k = 2 the counts of cells 0 and 1 must equal the observed sum
      // shown at cell 0, after which the running count starts again.
      if (g == last + 1) {
        // Before the first group shown is empty, and back() on an empty vector is undefined.
        if (last > 0) {
          EXPECT_EQ(cellsObserved, shown.back().second) << "group " << last;
        }
        shown.emplace_back(t.At(k, ge), static_cast<int>(t.At(k, go)));
        // A single NaN would turn the whole sum into NaN, so rows without a contribution are
        // passed over.
        if (!std::isnan(t.At(k, contribution))) sum += t.At(k, contribution);
        cellsObserved = 0;
        last = g;
      } else {
        // Later cells of a group leave the group's columns blank, which the table expresses as
        // NaN.
        EXPECT_TRUE(std::isnan(t.At(k, go)));
      }
      // Added after the change of group is handled, so that a cell which opens a group counts
      // towards the new one.
      cellsObserved += static_cast<int>(f.observed[k]);
    }
    // The loop checks a group only when the next one begins, so the last group is checked here.
    EXPECT_EQ(cellsObserved, shown.back().second);
    EXPECT_EQ(shown, plainGroups);
    // Exact equality depends on adding the contributions in group order, since the rounding of a
    // floating-point sum depends on its order.
    EXPECT_EQ(sum, plain.chi2);
    EXPECT_EQ(t.totals.at(static_cast<std::size_t>(contribution)), f.chi2);
    // Without a degree of freedom the verdict has another wording, tested further down. Searching
    // backwards from position 0 can only match at the start, so this asks whether the text begins
    // with these words.
    if (f.df > 0) {
      EXPECT_EQ(t.verdict.rfind("Chi-square ", 0), 0u) << t.verdict;
    }
    // The level the sample's verdict uses is said, as Generate sample sets none.
    EXPECT_NE(t.verdict.find("5%"), std::string::npos) << t.verdict;
  }
}

// A table read after the document went on to another sample (the panel
// repaints the rows it shows until the next refresh) still reads as it was.
TEST(DunmereResults, ATableKeepsItsRowsWhenTheDocumentGoesOn) {
  g_randomState = 1;
  Doc d;
  RunSample(d.doc, 2, 0.01, 3000);
  const ResultsTable t = d.doc.Results();
  // The rows are turned into text before the next run, which gives a copy that cannot follow the
  // document.
  const std::string before = TabSeparated(t, 0, t.Rows() - 1, true);
  const int rows = t.Rows();
  RunSample(d.doc, 1, 0.5, 40);
  // The second sample needs another number of cells; with equal numbers the row count below could
  // not tell a table that keeps its rows from one that reads the new record.
  ASSERT_NE(d.doc.m_freq->cells, rows);
  EXPECT_EQ(t.Rows(), rows);
  EXPECT_EQ(TabSeparated(t, 0, t.Rows() - 1, true), before);
}

TEST(DunmereResults, NoDegreeOfFreedomSaysNoTestWasPossible) {
  Doc d;
  RunSample(d.doc, 1, 1.0, 50);  // every value 0: one cell
  ASSERT_EQ(d.doc.m_freq->df, 0);
  const ResultsTable t = d.doc.Results();
  EXPECT_EQ(t.verdict.rfind("No test was possible", 0), 0u) << t.verdict;
  // A value of 1.000 would read like a perfect fit, although nothing was tested.
  EXPECT_EQ(t.verdict.find("1.000"), std::string::npos);
}

TEST(DunmereResults, CurvesOneRowPerPoint) {
  g_randomState = 1;
  Doc d;
  PLevelsSettings pl = d.doc.m_settings.pLevels;
  pl.m_size = 50;
  pl.m_repeats = 40;
  d.doc.Confirm(pl);
  d.doc.RunPLevels();
  {
    const ResultsTable t = d.doc.Results();
    const Repeats& r = *d.doc.m_plev;
    ASSERT_EQ(t.Rows(), 21);
    for (int i = 0; i < 21; ++i) {
      // The 21 bounds go from 0 to 1 in steps of 0.05, so row 7 stands at 7 / 20 = 0.35.
      EXPECT_EQ(t.At(i, Column(t, "bound")), i / 20.0);
      EXPECT_EQ(t.At(i, Column(t, "share")), r.curve[i]);
      // The curve holds shares of the repeats, so a share of 0.325 is 0.325 * 40 = 13 tests.
      // Rounding removes the small error of the product, and the 40 has to follow m_repeats above.
      EXPECT_EQ(t.At(i, Column(t, "count")), std::round(r.curve[i] * 40));
    }
    EXPECT_NE(t.verdict.find("Kolmogorov-Smirnov"), std::string::npos) << t.verdict;
  }
  PowerSettings pw = d.doc.m_settings.power;
  pw.m_size = 40;
  pw.m_repeats = 30;
  pw.m_p = 0.2;
  d.doc.Confirm(pw);
  d.doc.RunPower();
  {
    const ResultsTable t = d.doc.Results();
    const Repeats& r = *d.doc.m_power;
    ASSERT_EQ(t.Rows(), 21);
    const int from = Column(t, "interval from"), to = Column(t, "interval to");
    // The interval is missing at the ends of the curve, so the loop below covers only rows 1 to
    // 19.
    EXPECT_TRUE(std::isnan(t.At(0, from)));
    EXPECT_TRUE(std::isnan(t.At(20, to)));
    for (int i = 1; i < 20; ++i) {
      const int count = static_cast<int>(std::lround(r.curve[i] * 30));
      // The expected bounds come from the library's own function, so this checks that the table
      // gives it the right count and number of repeats, not the formula itself. A share of 0.1
      // becomes 3 rejections out of 30.
      const ProbabilityInterval ci = ClopperPearson(count, 30);
      EXPECT_EQ(t.At(i, Column(t, "rejections")), count);
      EXPECT_EQ(t.At(i, from), ci.lower);
      EXPECT_EQ(t.At(i, to), ci.upper);
    }
    EXPECT_NE(t.verdict.find("true p = 0.2"), std::string::npos) << t.verdict;
  }
}

// P-levels names its hypothesis and Power its level, each its own: the two
// records differ in which of the two they were set from.
TEST(DunmereResults, RepeatsNameTheirOwnSecondParameter) {
  using Settings = std::vector<std::pair<std::string, std::string>>;
  g_randomState = 1;
  Doc d;
  PLevelsSettings pl = d.doc.m_settings.pLevels;
  // Every value differs from its counterpart in the Power settings below, and both sets are
  // confirmed before either experiment runs, so a table that took a value from the other one would
  // show it.
  pl.m_method = 2, pl.m_p = 0.3, pl.m_size = 20, pl.m_pHyp = 0.35, pl.m_repeats = 10;
  d.doc.Confirm(pl);
  PowerSettings pw = d.doc.m_settings.power;
  pw.m_method = 1, pw.m_p = 0.4, pw.m_size = 30, pw.m_alpha = 0.1, pw.m_repeats = 12;
  d.doc.Confirm(pw);
  const struct {
    const char* experiment;
    // A pointer to the member function that runs the experiment, so that one loop body can serve
    // both cases.
    void (CDunmereDoc::*run)();
    Settings settings;
    const char* inCaption;
  } cases[] = {
      {"P-levels",
       &CDunmereDoc::RunPLevels,
       {{"method", "inverse"}, {"p", "0.3"}, {"sampleSize", "20"}, {"pHyp", "0.35"}, {"repeats", "10"}},
       "of 10 tests of 20 values drawn by the inverse function with p = 0.3, against the hypothesis p = "
       "0.35."},
      {"Power",
       &CDunmereDoc::RunPower,
       {{"method", "exponential"}, {"p", "0.4"}, {"sampleSize", "30"}, {"alpha", "0.1"}, {"repeats", "12"}},
       "of 12 tests of 30 values drawn by the exponential sampler with p = 0.4 that reject each hypothesis "
       "at "
       "the level 0.1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.experiment);
    (d.doc.*c.run)();
    const ResultsTable t = d.doc.Results();
    EXPECT_EQ(t.experiment, c.experiment);
    Settings settings;
    // The version and the seed every table carries are not the record's.
    for (const ResultsSetting& s : t.settings)
      if (s.key != "version" && s.key != "seed") settings.emplace_back(s.key, s.value);
    // Compares order as well as content and allows no extra entry, so P-levels must not list alpha
    // and Power must not list pHyp.
    EXPECT_EQ(settings, c.settings);
    EXPECT_NE(t.caption.find(c.inCaption), std::string::npos) << t.caption;
  }
}

TEST(DunmereResults, TimeInMillisecondsPerSampler) {
  Doc d;
  // The result is written into the document by hand instead of being measured, which makes the
  // times the same on any machine.
  d.doc.m_mode = CDunmereDoc::ModeTime;
  d.doc.m_timeMax = 8.0;
  for (int i = 0; i < CDunmereDoc::kTimePoints; ++i) {
    // The arrays hold shares of m_timeMax, so with a maximum of 8 the three samplers read 8 * 1 =
    // 8, 8 * 0.25 = 2 and 8 * 0.5 = 4 milliseconds at each point.
    d.doc.m_timeBernulli[i] = 1.0;
    d.doc.m_timeExp[i] = 0.25;
    d.doc.m_timeInvF[i] = 0.5;
  }
  const ResultsTable t = d.doc.Results();
  ASSERT_EQ(t.Rows(), 21);
  EXPECT_EQ(t.At(3, 1), 8.0);
  EXPECT_EQ(t.At(3, 2), 2.0);
  EXPECT_EQ(t.At(3, 3), 4.0);
  // The exponential column adds 2.0 over 21 points to 42, the smallest of the three totals, which
  // agrees with the verdict below.
  EXPECT_EQ(t.totals.at(2), 42.0);
  EXPECT_NE(t.verdict.find("exponential was fastest"), std::string::npos) << t.verdict;
}

// Every colour the chart paints is named in the legend and every colour
// named is painted, with the View options on and a run before each.
TEST(DunmereResults, LegendNamesEveryColourTheChartPaints) {
  using Colour = std::tuple<int, int, int>;
  const std::function<void(CDunmereDoc&)> runs[] = {
      [](CDunmereDoc& doc) { RunSample(doc, 1, 0.2, 100); },
      [](CDunmereDoc& doc) {
        PLevelsSettings s = doc.m_settings.pLevels;
        s.m_repeats = 20;
        doc.Confirm(s);
        doc.RunPLevels();
      },
      [](CDunmereDoc& doc) {
        PowerSettings s = doc.m_settings.power;
        s.m_repeats = 10;
        s.m_p = 0.3;
        doc.Confirm(s);
        doc.RunPower();
      },
      [](CDunmereDoc& doc) {
        TimeSettings s = doc.m_settings.time;
        s.m_size = 2000;
        doc.Confirm(s);
        doc.RunTime();
      },
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    g_randomState = 1;
    Doc d;
    CDunmereView view(&d.doc, d.host);
    view.SetOption(ViewOption::Band, true);
    view.SetOption(ViewOption::PreviousCurve, true);
    RecordingSurface surface(Size{1000, 500});
    runs[i](d.doc);
    // The first run is painted before the second one starts, so the view has seen the curve that
    // the second paint shows in grey.
    view.OnDraw(surface);
    runs[i](d.doc);  // a second run: the first is the grey one
    // Drops what the first paint recorded, so the set of colours below comes from the second paint
    // alone.
    surface.Clear();
    view.OnDraw(surface);
    std::set<Colour> painted;
    for (const RecordedSegment& s : surface.Segments())
      painted.insert({s.pen.color.r, s.pen.color.g, s.pen.color.b});
    // A white box without an outline is only background and is left out; any other box counts with
    // the colour of its filling.
    for (const RecordedBox& b : surface.Boxes())
      if (b.pen.style != PenStyle::Null || b.brush.color != Rgb{255, 255, 255})
        painted.insert({b.brush.color.r, b.brush.color.g, b.brush.color.b});
    std::set<Colour> named;
    // The legend is asked for together with the view, because the band and the previous curve
    // depend on the view's options and not on the document alone.
    for (const LegendEntry& e : ResultsOnDisplay(&d.doc, &view).legend)
      named.insert({e.colour.r, e.colour.g, e.colour.b});
    for (const Colour& c : named)
      EXPECT_TRUE(painted.count(c)) << "named, not painted: " << std::get<0>(c) << "," << std::get<1>(c)
                                    << "," << std::get<2>(c);
    // Black may be painted without a name except in run 1, P-levels, where the legend has to name
    // it too.
    for (const Colour& c : painted)
      if (c != Colour{0, 0, 0} || i == 1) {
        EXPECT_TRUE(named.count(c)) << "painted, not named: " << std::get<0>(c) << "," << std::get<1>(c)
                                    << "," << std::get<2>(c);
      }
  }
}

// The grey curve is named by the settings it was run with, from the moment
// the window refreshes (before the paint that keeps it) and after.
TEST(DunmereResults, LegendNamesThePreviousCurveBySettings) {
  g_randomState = 1;
  Doc d;
  CDunmereView view(&d.doc, d.host);
  view.SetOption(ViewOption::PreviousCurve, true);
  view.SetOption(ViewOption::Band, true);
  RecordingSurface surface(Size{1000, 500});
  PLevelsSettings pl = d.doc.m_settings.pLevels;
  pl.m_method = 1;
  pl.m_size = 100;
  pl.m_repeats = 20;
  d.doc.Confirm(pl);
  d.doc.RunPLevels();
  view.OnDraw(surface);
  // Builds the table anew at each call, so the answer follows the view and the document as they
  // are at that moment. The text has to match in full and the entry must have the grey of the
  // previous curve.
  const auto named = [&](const std::string& meaning) {
    const ResultsTable t = ResultsOnDisplay(&d.doc, &view);
    for (const LegendEntry& e : t.legend)
      if (e.meaning == meaning) return e.colour == kPreviousCurvePen.color;
    return false;
  };
  // The method and size are those of the first run; p and the hypothesis are the defaults, which
  // this test never sets, so changing a default changes this text.
  const std::string before = "before: exponential, size 100, p 0.5, hypothesis 0.5";
  EXPECT_FALSE(named(before)) << "no run before the first";
  // The second run differs in method and size, so a legend that named the grey curve by the
  // current settings would not match.
  pl.m_method = 2;
  pl.m_size = 60;
  d.doc.Confirm(pl);
  d.doc.RunPLevels();
  EXPECT_TRUE(named(before));
  view.OnDraw(surface);
  EXPECT_TRUE(named(before));
  const ResultsTable t = ResultsOnDisplay(&d.doc, &view);
  bool band = false;
  for (const LegendEntry& e : t.legend) band |= e.colour == kBandPen.color;
  EXPECT_TRUE(band);
  // The option alone decides whether the entry appears: with no further run or paint, turning it
  // off removes the name.
  view.SetOption(ViewOption::PreviousCurve, false);
  EXPECT_FALSE(named(before));
}

TEST(DunmereResults, CsvReadsAsOneTable) {
  g_randomState = 1;
  Doc d;
  RunSample(d.doc, 1, 0.3, 200);
  const ParsedCsv csv = ParseCsv(ResultsCsv(d.doc.Results(), "Dunmere"));
  EXPECT_EQ(csv.comments.at("program"), "Dunmere");
  EXPECT_EQ(csv.comments.at("method"), "exponential");
  EXPECT_EQ(csv.comments.at("p"), "0.3");
  EXPECT_EQ(csv.comments.at("sampleSize"), "200");
  // The seed is the random state from before the run, set to 1 above, and not the state the draws
  // left behind, so the sample can be drawn again from the file.
  EXPECT_EQ(csv.comments.at("seed"), "1");
  ExpectReadsBack(csv.comments.at("chi2"), d.doc.m_freq->chi2);
  // The order of the columns matters here, as the loop below reads the expected counts from column
  // 2.
  EXPECT_EQ(csv.header, (std::vector<std::string>{"k", "observed", "expected", "group", "group observed",
                                                  "group expected", "(O-E)^2/E"}));
  ASSERT_EQ(csv.rows.size(), static_cast<std::size_t>(d.doc.m_freq->cells));
  for (std::size_t k = 0; k < csv.rows.size(); ++k) {
    // The row length is asserted first because the next line indexes into the row.
    ASSERT_EQ(csv.rows[k].size(), csv.header.size());
    ExpectReadsBack(csv.rows[k][2], d.doc.m_freq->expected[k]);
  }
}

}  // namespace
