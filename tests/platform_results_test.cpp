// The one description of a display, written out: the panel's text, the
// clipboard's tab-separated rows and the CSV a data tool reads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/ks_band.h"
#include "platform/results.h"
#include "tests/results_support.h"

namespace {

// Gathers the awkward cases in one table: a comma in a column name, a line break in a note, an
// explicit blank and a row shorter than the columns.
ResultsTable Small() {
  ResultsTable t;
  t.experiment = "Sample test";
  t.caption = "A caption.";
  t.verdict = "A verdict.";
  t.settings = {{"sampleSize", "100"}, {"method", "max"}};
  t.notes = {"A note\nover two lines, with a comma."};
  t.columns = {{"k"}, {"observed"}, {"expected", 2}, {"name, with comma", 3}};
  t.AddRow({0, 48, 50.0, 0.08});
  t.AddRow({1, 27, 25.0, Blank()});
  t.AddRow({2, 25});  // the missing cells are blank
  t.totals = {Blank(), 100, 75.0, 0.08};
  return t;
}

// Decimals belong to the column, so 50.0 shows as "50.00" under two decimals and 0.08 as "0.080"
// under three.
TEST(Results, CellsShowTheirColumnsDecimalsAndBlanks) {
  const ResultsTable t = Small();
  ASSERT_EQ(t.Rows(), 3);
  EXPECT_EQ(t.Text(0, 0), "0");
  EXPECT_EQ(t.Text(0, 2), "50.00");
  EXPECT_EQ(t.Text(0, 3), "0.080");
  EXPECT_EQ(t.Text(1, 3), "");
  EXPECT_EQ(t.Text(2, 2), "");
  EXPECT_EQ(t.Text(7, 0), "");  // past the end: blank, not a crash
  EXPECT_EQ(t.TotalText(1), "100");
  EXPECT_EQ(t.TotalText(0), "");
}

TEST(Results, CopiedRowsAreTabSeparatedWithTheHeader) {
  const ResultsTable t = Small();
  EXPECT_EQ(TabSeparated(t, 0, 1, true),
            "k\tobserved\texpected\tname, with comma\n0\t48\t50.00\t0.080\n1\t27\t25.00\t\n");
  // The last row asked for, 9, lies past the end, so the copy stops at row 2. Blank cells keep
  // their tabs, which holds later columns in place.
  EXPECT_EQ(TabSeparated(t, 2, 9, false), "2\t25\t\t\n");
  // A first row after the last one copies nothing.
  EXPECT_EQ(TabSeparated(t, 1, 0, false), "");
}

TEST(Results, CsvKeepsEveryLineOfTextInsideItsComment) {
  const std::string text = ResultsCsv(Small(), "Quillet0.2b");
  const ParsedCsv csv = ParseCsv(text);
  EXPECT_EQ(csv.comments.at("program"), "Quillet0.2b");
  EXPECT_EQ(csv.comments.at("sampleSize"), "100");
  EXPECT_EQ(csv.comments.at("verdict"), "A verdict.");
  // The note's line break would have ended its comment.
  EXPECT_NE(
      std::find(csv.commentLines.begin(), csv.commentLines.end(), "A note over two lines, with a comma."),
      csv.commentLines.end());
  EXPECT_NE(text.find("\nk,observed,expected,\"name, with comma\"\n"), std::string::npos) << text;
  // The CSV carries the plain numbers, 50 and 0.08, not the padded text of the panel.
  EXPECT_NE(text.find("\n0,48,50,0.08\n1,27,25,\n2,25,,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("# Total: observed 100; expected 75; name, with comma 0.08\n"), std::string::npos)
      << text;
}

// Without an experiment there is no CSV, and the summary falls back on the note.
TEST(Results, NothingShownWritesNoCsvAndSummarisesTheHint) {
  ResultsTable t;
  t.notes = {"Choose an experiment."};
  EXPECT_EQ(ResultsCsv(t, "Dunmere"), "");
  EXPECT_EQ(ResultsSummary(t), "Choose an experiment.");
  EXPECT_EQ(ResultsSummary(Small()), "A caption. A verdict.");
}

TEST(Results, PercentAsAStudentReadsIt) {
  EXPECT_EQ(Percent(0.05), "5%");
  EXPECT_EQ(Percent(0.2), "20%");
  EXPECT_EQ(Percent(0.025), "2.5%");
  EXPECT_EQ(Percent(0.12345678901234567), "12.35%");
}

TEST(Results, PLevelPointsAreCumulativeSharesWithTheirCounts) {
  ResultsTable t;
  t.experiment = "P-levels";
  // Ten p-values with a share of 0.6 at level 0.5 make a count of 6, and the largest distance from
  // the diagonal is 0.6 - 0.5 = 0.1.
  AddPLevelPoints(t, {0.0, 0.5, 1.0}, {0.0, 0.6, 1.0}, 10);
  ASSERT_EQ(t.Rows(), 3);
  EXPECT_EQ(t.At(1, 1), 6);
  EXPECT_EQ(t.At(1, 3), 0.5);
  EXPECT_NE(t.notes.at(0).find("cumulative share"), std::string::npos);
  EXPECT_NE(t.verdict.find("D = 0.1000"), std::string::npos) << t.verdict;
  // The simultaneous band around the diagonal, clipped to [0, 1].
  const double w = KolmogorovQuantile(10, 0.95);
  EXPECT_EQ(t.At(1, 4), 0.5 - w);
  EXPECT_EQ(t.At(1, 5), 0.5 + w);
  EXPECT_EQ(t.At(0, 4), 0.0);
  EXPECT_EQ(t.At(2, 5), 1.0);
  ResultsTable none;
  // With a count of zero there is nothing to test. Searching backwards from position 0 checks that
  // the verdict starts with the phrase.
  AddPLevelPoints(none, {0.5}, {0.5}, 0);
  EXPECT_EQ(none.verdict.rfind("No test was possible", 0), 0u);
}

}  // namespace
