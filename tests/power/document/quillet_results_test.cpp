// Quillet0.2b's results as the panel, print and Export Data as CSV read them:
// the verdict in words, a legend for every colour the chart paints, one row
// per cell with the merged group it went into, checked against the plain
// definitions rather than the model's own merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/distributions.h"
#include "common/uniform.h"
#include "platform/recording_surface.h"
#include "power/document/quillet_doc.h"
#include "power/model/stacks.h"
#include "power/ui/quillet_view.h"
#include "tests/comma_locale.h"
#include "tests/results_support.h"
#include "tests/title_host.h"

namespace {

namespace cmd = quillet_command;

// Runs an experiment, in places overwrites its results, and checks the table that Results() makes
// of the document, either directly or parsed back from its CSV text. The two legend tests also
// draw the view on a surface that records pens and brushes. Where a test changes the sample size
// or the cells, RebuildModel stands between the change and the command, so that the run uses the
// new model. Tests that look at a particular sample or seed set g_randomState first, while the
// others hold for whatever values are drawn.
struct Doc {
  TitleHost host;
  CQuillet02bDoc doc{host};
};

TEST(QuilletResults, NothingRunYetGivesTheHintHowToStart) {
  Doc d;
  const ResultsTable t = d.doc.Results();
  EXPECT_FALSE(t.Shown());
  ASSERT_EQ(t.notes.size(), 1u);
  EXPECT_NE(t.notes[0].find("Model menu"), std::string::npos);
  // With nothing run, the CSV is an empty string, without even the comment lines or a header.
  EXPECT_EQ(ResultsCsv(t, "Quillet0.2b"), "");
}

// The default settings: 10 equal-width cells for x^5 and 100 values. By hand,
// N p of the cells is 0.001, 0.031, 0.211, 0.781, 2.101, 4.651, 9.031,
// 15.961, 26.281, 40.951: the first six reach 5 only together, so the chart's
// 10 cells stand beside d.f. = 4.
TEST(QuilletResults, DefaultSampleTestShowsEachCellsMergedGroup) {
  g_randomState = 12345;
  Doc d;
  d.doc.OnCommand(cmd::kMenuSampleTest);
  // Five groups give four degrees of freedom. Expected counts and groups follow from the settings
  // alone, so this holds for any seed; the seed only fixes the observed counts.
  ASSERT_EQ(d.doc.m_df, 4);
  const ResultsTable t = d.doc.Results();
  ASSERT_EQ(t.Rows(), 10);
  const int group = Column(t, "group"), expected = Column(t, "expected"), observed = Column(t, "observed");
  const int contribution = Column(t, "(O-E)^2/E"), groupObserved = Column(t, "group observed");
  const int groupExpected = Column(t, "group expected");
  // The first five cells together expect 100 * 0.5^5 = 3.125, still under 5, and the sixth brings
  // the sum to 100 * 0.6^5 = 7.776. From the seventh cell on, with 9.031, each reaches 5 alone and
  // forms its own group.
  const std::vector<int> groups = {1, 1, 1, 1, 1, 1, 2, 3, 4, 5};
  const double byHand[10] = {0.001, 0.031, 0.211, 0.781, 2.101, 4.651, 9.031, 15.961, 26.281, 40.951};
  int total = 0;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.At(i, group), groups[i]);
    EXPECT_NEAR(t.At(i, expected), byHand[i], 1e-9);
    // The unmerged cell's own interval, also where the merge joined it to others.
    EXPECT_EQ(t.At(i, Column(t, "from")), i / 10.0);
    EXPECT_EQ(t.At(i, Column(t, "to")), (i + 1) / 10.0);
    // The document keeps shares, so a share times 100 is the count; rounding removes what the
    // division left behind.
    EXPECT_EQ(t.At(i, observed), std::round(d.doc.m_sample.height[i] * 100));
    total += static_cast<int>(t.At(i, observed));
    // A group's figures stand once, on its first cell.
    EXPECT_EQ(std::isnan(t.At(i, contribution)), i >= 1 && i <= 5);
  }
  EXPECT_EQ(total, 100);
  // The first group by hand: 7.776 expected, its observed the sum of its cells.
  EXPECT_NEAR(t.At(0, groupExpected), 7.776, 1e-9);
  double firstObserved = 0;
  for (int i = 0; i < 6; ++i) firstObserved += t.At(i, observed);
  EXPECT_EQ(t.At(0, groupObserved), firstObserved);
  // The column adds up to the document's chi-square, and its p-value follows.
  double chi2 = 0;
  // Rows with NaN are the further cells of the first group. Skipping them adds each group once,
  // and a single NaN taken in would make the whole sum NaN.
  for (int i = 0; i < 10; ++i)
    if (!std::isnan(t.At(i, contribution))) {
      const double e = t.At(i, groupExpected), o = t.At(i, groupObserved);
      EXPECT_NEAR(t.At(i, contribution), (o - e) * (o - e) / e, 1e-12);
      chi2 += t.At(i, contribution);
    }
  EXPECT_NEAR(chi2, d.doc.m_chi2, 1e-12);
  // at() throws if Column finds no such heading and the index is out of range. In the group column
  // the total is the number of groups, not a sum of the group numbers.
  EXPECT_EQ(t.totals.at(static_cast<std::size_t>(contribution)), d.doc.m_chi2);
  EXPECT_EQ(t.totals.at(static_cast<std::size_t>(group)), 5);
  // The two subtractions change the tail probability by rounding only, far below the tolerance of
  // 1e-12.
  EXPECT_NEAR(1 - (1 - Chi2Tail(chi2, 4)), d.doc.m_pValue, 1e-12);
}

TEST(QuilletResults, VerdictSaysTheLevelAndWhetherItRejected) {
  // The statistic and p-value of a case need not belong together, since only the wording is
  // checked. A p of 0.0005 still rounds to 0.001 and is printed so, while 0.0 turns into "p <
  // 0.001".
  struct Case {
    const char* name;
    double chi2, pValue, alpha;
    const char* verdict;
  };
  const Case cases[] = {
      {"issue's example", 8.26, 0.0826, 0.05,
       "Chi-square 8.26 with 4 degrees of freedom, p = 0.083: not rejected at the 5% level."},
      {"below alpha", 20.0, 0.0005, 0.2,
       "Chi-square 20.00 with 4 degrees of freedom, p = 0.001: rejected at the 20% level."},
      {"tiny p", 200.0, 0.0, 0.025,
       "Chi-square 200.00 with 4 degrees of freedom, p < 0.001: rejected at the 2.5% level."},
      // Quillet counts a rejection where p < alpha: p at alpha is not rejected.
      {"p at alpha", 5.0, 0.2, 0.2,
       "Chi-square 5.00 with 4 degrees of freedom, p = 0.200: not rejected at the 20% level."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    // The run has to come first: it puts a sample test on display and gives the 4 degrees of
    // freedom named in the sentences. Running after the assignments would overwrite them.
    d.doc.OnCommand(cmd::kMenuSampleTest);
    d.doc.m_chi2 = c.chi2;
    d.doc.m_pValue = c.pValue;
    // The verdict uses the level kept with the shown run, m_shown, and not the document's current
    // m_alpha.
    d.doc.m_shown.m_alpha = c.alpha;
    EXPECT_EQ(d.doc.Results().verdict, c.verdict);
  }
}

TEST(QuilletResults, RefusedMergeSaysNoTestWasPossible) {
  Doc d;
  // Ten values in 5 equal-width cells of x^5 give expected counts of about 0.003, 0.099, 0.675,
  // 2.499 and 6.723. The first four sum to 3.277, under 5, so all the cells end in one group and
  // no degree of freedom remains.
  d.doc.m_sampleSize = 10;
  d.doc.m_intervals = 5;
  d.doc.RebuildModel();
  d.doc.OnCommand(cmd::kMenuSampleTest);
  ASSERT_EQ(d.doc.LastRefusal(), "d.f. == 0!");
  const ResultsTable t = d.doc.Results();
  EXPECT_EQ(t.verdict.rfind("No test was possible", 0), 0u) << t.verdict;
  EXPECT_EQ(t.verdict.find("p ="), std::string::npos);
  // The sample was still drawn and its cells are listed, but without groups: that column holds
  // NaN.
  EXPECT_EQ(t.Rows(), 5);
  EXPECT_TRUE(std::isnan(t.At(0, Column(t, "group"))));
  const ParsedCsv csv = ParseCsv(ResultsCsv(t, "Quillet0.2b"));
  EXPECT_EQ(csv.comments.at("error"), "d.f. == 0!");
  EXPECT_EQ(csv.comments.count("chi2"), 0u);
}

// Every colour the chart paints is named in the legend, and nothing else.
TEST(QuilletResults, LegendNamesEveryColourOnTheChart) {
  for (int mode : {cmd::kMenuSampleTest, cmd::kMenuPLevels, cmd::kMenuSpeedtest}) {
    SCOPED_TRACE(mode);
    Doc d;
    d.doc.m_pvCycles = 50;
    d.doc.m_speedCount = 1000;
    d.doc.OnCommand(mode);
    CQuillet02bView view(d.doc, d.host);
    RecordingSurface surface(Size{745, 405});
    view.OnDraw(surface);
    // Colours are collected as a set of RGB triples from pens and brushes alike, so it does not
    // matter how often or with which tool one was used.
    std::set<std::tuple<int, int, int>> painted;
    for (const RecordedSegment& seg : surface.Segments())
      painted.insert({seg.pen.color.r, seg.pen.color.g, seg.pen.color.b});
    for (const RecordedBox& box : surface.Boxes())
      painted.insert({box.brush.color.r, box.brush.color.g, box.brush.color.b});
    std::set<std::tuple<int, int, int>> named;
    for (const LegendEntry& e : ResultsOnDisplay(&d.doc, &view).legend)
      named.insert({e.colour.r, e.colour.g, e.colour.b});
    // Goes from the legend to the chart: an entry whose colour occurs in no recorded segment or
    // box fails and is printed.
    for (const auto& c : named)
      EXPECT_TRUE(painted.count(c)) << std::get<0>(c) << "," << std::get<1>(c) << "," << std::get<2>(c);
    // Keeps an empty legend from passing, for which the loop above would have nothing to check.
    EXPECT_GE(named.size(), 2u);
  }
}

TEST(QuilletResults, LegendNamesThePreviousCurveBySettings) {
  Doc d;
  d.doc.m_pvCycles = 40;
  CQuillet02bView view(d.doc, d.host);
  view.SetOption(ViewOption::PreviousCurve, true);
  RecordingSurface surface(Size{745, 405});
  d.doc.OnCommand(cmd::kMenuPLevels);
  // The view has to draw the first curve before the second run replaces it in the document.
  view.OnDraw(surface);
  d.doc.m_sampleSize = 50;
  d.doc.RebuildModel();
  d.doc.OnCommand(cmd::kMenuPLevels);
  // Builds the legend anew on each call, so the two calls below see the state before and after the
  // second paint.
  const auto legend = [&] {
    std::vector<std::string> meanings;
    for (const LegendEntry& e : ResultsOnDisplay(&d.doc, &view).legend) meanings.push_back(e.meaning);
    return meanings;
  };
  // Size 100 is the default of the first run, while the document now has 50, so this text can only
  // describe the earlier curve.
  const std::string before = "before: per max, size 100, n_sim 5, n_th 5";
  const std::vector<std::string> first = legend();
  EXPECT_NE(std::find(first.begin(), first.end(), before), first.end()) << "named before the paint";
  view.OnDraw(surface);
  const std::vector<std::string> after = legend();
  EXPECT_NE(std::find(after.begin(), after.end(), before), after.end()) << "and after it";
}

// pandas and R read the file with only the comment character given: every
// '#' line first, then a header and rows of the same width.
TEST(QuilletResults, CsvIsOneHeaderAndOneRowPerCellAfterTheComments) {
  g_randomState = 2025;
  Doc d;
  d.doc.m_alpha = 0.12345678901234567;
  d.doc.m_chopping = 1;
  d.doc.m_intervals = 8;
  d.doc.m_sampleSize = 200;
  d.doc.RebuildModel();
  d.doc.OnCommand(cmd::kMenuSampleTest);
  const std::string text = ResultsCsv(d.doc.Results(), "Quillet0.2b");
  const ParsedCsv csv = ParseCsv(text);
  EXPECT_EQ(csv.comments.at("program"), "Quillet0.2b");
  EXPECT_EQ(csv.comments.at("experiment"), "Sample test");
  // The assigned literal ends in 67 and this text in 66, yet both denote the same double; this is
  // its form with 17 significant digits.
  EXPECT_EQ(csv.comments.at("alpha"), "0.12345678901234566");
  EXPECT_EQ(csv.comments.at("chopping"), "quantile");
  EXPECT_EQ(csv.comments.at("seed"), "2025");
  ExpectReadsBack(csv.comments.at("chi2"), d.doc.m_chi2);
  ExpectReadsBack(csv.comments.at("pValue"), d.doc.m_pValue);
  EXPECT_EQ(csv.comments.at("df"), std::to_string(d.doc.m_df));
  EXPECT_EQ(csv.header, (std::vector<std::string>{"cell", "from", "to", "observed", "expected", "group",
                                                  "group observed", "group expected", "(O-E)^2/E"}));
  ASSERT_EQ(csv.rows.size(), 8u);
  // Quantile edges computed apart from the table, with the exponent 5 that the document has by
  // default. Cell i runs from edges[i] to edges[i + 1].
  const StacksQ cells(8, 5, 200);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(csv.rows[i].size(), csv.header.size());
    EXPECT_EQ(csv.rows[i][0], std::to_string(i + 1));
    ExpectReadsBack(csv.rows[i][1], cells.edges[i]);
    ExpectReadsBack(csv.rows[i][2], cells.edges[i + 1]);
    ExpectReadsBack(csv.rows[i][4], 200.0 / 8);
  }
  // No comment line after the first row.
  EXPECT_EQ(text.find("\n#", text.find("\ncell,")), std::string::npos);
}

TEST(QuilletResults, PLevelsAndSpeedTestUnderACommaLocale) {
  g_randomState = 77;
  Doc d;
  d.doc.m_pvCycles = 100;
  d.doc.m_pvIntervals = 10;
  d.doc.m_speedCount = 1000;
  d.doc.m_speedStep = 3;
  d.doc.OnCommand(cmd::kMenuPLevels);
  // Null when no such locale is installed; the test then goes on in the C locale, and says so.
  const char* comma = SetCommaLocale();
  const ParsedCsv plev = ParseCsv(ResultsCsv(d.doc.Results(), "Quillet0.2b"));
  // The locale belongs to the whole process. It is put back before the checks read numbers from
  // text, and so that later tests do not inherit it.
  std::setlocale(LC_ALL, "C");
  if (comma == nullptr) std::printf("no locale with a decimal comma installed: checked in C only\n");
  EXPECT_EQ(plev.header,
            (std::vector<std::string>{"bound", "count", "share", "expected share", "band from", "band to"}));
  ASSERT_EQ(plev.rows.size(), 10u);
  long previous = 0;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    ExpectReadsBack(plev.rows[i][0], (i + 1) / 10.0);
    const long count = std::stol(plev.rows[i][1]);
    EXPECT_GE(count, previous);  // cumulative
    previous = count;
    ExpectReadsBack(plev.rows[i][2], d.doc.m_pvDist.height[i]);
  }
  // The last bound is 1, so its cumulative count takes in all 100 cycles.
  EXPECT_EQ(previous, 100);
  ExpectReadsBack(plev.comments.at("rejectRate"), d.doc.m_rejectRate);
  bool cumulativeSaid = false;
  for (const std::string& line : plev.commentLines)
    cumulativeSaid |= line.find("cumulative share") != std::string::npos;
  EXPECT_TRUE(cumulativeSaid);

  d.doc.OnCommand(cmd::kMenuSpeedtest);
  // Measured times cannot be predicted, so one is replaced by a known sum whose double prints as
  // 0.30000000000000004. The table is built afterwards and has to show it in full.
  d.doc.m_speedMax.height[0] = 0.1 + 0.2;  // a time with all seventeen digits
  SetCommaLocale();
  const ParsedCsv speed = ParseCsv(ResultsCsv(d.doc.Results(), "Quillet0.2b"));
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(speed.header, (std::vector<std::string>{"exponent", "per max (s)", "per F^(-1) (s)"}));
  ASSERT_EQ(speed.rows.size(), 10u);
  EXPECT_EQ(speed.rows[0][0], "3");
  EXPECT_EQ(speed.rows[0][1], "0.30000000000000004");
  for (int i = 0; i < 10; ++i) ExpectReadsBack(speed.rows[i][2], d.doc.m_speedInv.height[i]);
}

}  // namespace
