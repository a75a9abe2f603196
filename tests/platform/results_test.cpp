// The one description of a display, written out: the panel's text, the
// clipboard's tab-separated rows and the CSV a data tool reads.
#include "platform/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ks_band.h"
#include "common/number_format.h"
#include "tests/results_support.h"

namespace {

// Three rows of four columns with a blank made in two ways: by Blank() in row 1 and by a short row
// 2. The number after a column's name is its count of decimals. The line break and the commas in
// the note and the last column name are there for the CSV test.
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
  // Both row numbers are included, so 0 to 1 gives two rows. A last row past the end stops at the
  // table's end, and a range that runs backwards gives no text. A blank cell still keeps its tab.
  EXPECT_EQ(TabSeparated(t, 0, 1, true),
            "k\tobserved\texpected\tname, with comma\n0\t48\t50.00\t0.080\n1\t27\t25.00\t\n");
  EXPECT_EQ(TabSeparated(t, 2, 9, false), "2\t25\t\t\n");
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
  // The CSV has the shortest form of each number, not the column's decimals: 50 where the panel
  // shows 50.00, and 0.08 for 0.080.
  EXPECT_NE(text.find("\n0,48,50,0.08\n1,27,25,\n2,25,,\n"), std::string::npos) << text;
  // The blank total of k is left out, name and all.
  EXPECT_NE(text.find("# Total: observed 100; expected 75; name, with comma 0.08\n"), std::string::npos)
      << text;
}

// Rows made when read, from a function of the row.
class MadeRows final : public ResultsRows {
 public:
  MadeRows(int count, std::function<void(int, std::span<double>)> make)
      : count_(count), make_(std::move(make)) {}
  int Count() const override { return count_; }
  void Fill(int row, std::span<double> out) const override { make_(row, out); }

 private:
  int count_;
  std::function<void(int, std::span<double>)> make_;
};

// Small() with its rows made when read.
ResultsTable SmallMade() {
  ResultsTable t = Small();
  // Copied before the table's own cells are cleared; the lambda then holds its own copy, which
  // lives as long as the rows do.
  const std::vector<double> cells = t.cells;
  t.cells.clear();
  t.rows = std::make_shared<MadeRows>(3, [cells](int row, std::span<double> out) {
    // Cells lie row after row, four to a row, so row 1 starts at index 4 and its expected value is
    // at 6. This needs the short row 2 to have been filled up to four cells.
    for (std::size_t c = 0; c < out.size(); ++c) out[c] = cells[static_cast<std::size_t>(row) * 4 + c];
  });
  return t;
}

TEST(Results, RowsMadeWhenReadReadAsTheSameTable) {
  const ResultsTable kept = Small(), made = SmallMade();
  ASSERT_EQ(made.Rows(), 3);
  // Runs one step outside the table on each side, where both kinds of table must read as blank.
  for (int r = -1; r <= 4; ++r)
    for (int c = -1; c <= 4; ++c) {
      EXPECT_EQ(made.Text(r, c), kept.Text(r, c)) << r << "," << c;
      // Compared through isnan because a blank is a NaN, and NaN never equals itself.
      EXPECT_EQ(std::isnan(made.At(r, c)), std::isnan(kept.At(r, c))) << r << "," << c;
    }
  EXPECT_EQ(made.At(0, 2), 50.0);
  // Filled with 7 so that a cell left unwritten would show, and one longer than the four columns.
  std::vector<double> row(5, 7.0);
  made.Row(9, row);
  for (double v : row) EXPECT_TRUE(std::isnan(v)) << "past the end: blank";
  // Row 1 read for five cells straight from the flat vector would end with 2, the k of row 2; the
  // check on row[4] catches that.
  made.Row(1, row);
  EXPECT_EQ(row[1], 27.0);
  EXPECT_TRUE(std::isnan(row[4])) << "past the last column: blank";
  EXPECT_EQ(TabSeparated(made, 0, 9, true), TabSeparated(kept, 0, 9, true));
  EXPECT_EQ(ResultsCsv(made, "Dunmere"), ResultsCsv(kept, "Dunmere"));
}

// A long table reaches its file in pieces that add up to the whole text,
// and a failed write ends the writing.
TEST(Results, CsvOfALongTableGoesOutInPieces) {
  ResultsTable t = Small();
  t.cells.clear();
  const int rows = 200000;
  t.rows = std::make_shared<MadeRows>(rows, [](int row, std::span<double> out) {
    out[0] = row;
    out[1] = row % 7;
    out[2] = row / 3.0;
    out[3] = row % 5 == 0 ? Blank() : 0.1 * row;
  });
  const std::string whole = ResultsCsv(t, "Dunmere");
  // The last row, worked out: 199999 % 7 is 2, a third of it is 66666.33333333333, and 199999 % 5
  // is 4, so the last cell is not blank.
  EXPECT_NE(whole.find("\n199999,2,66666.33333333333,19999.9\n"), std::string::npos);
  std::string joined;
  std::size_t pieces = 0, largest = 0;
  EXPECT_TRUE(WriteResultsCsv(t, "Dunmere", [&](std::string_view piece) {
    joined += piece;
    ++pieces;
    largest = std::max(largest, piece.size());
    return true;
  }));
  EXPECT_EQ(joined, whole);
  EXPECT_GT(pieces, 10u);
  EXPECT_LT(largest, whole.size() / 10) << "the text was held whole";
  int calls = 0;
  // Returns true for the first piece and false for the second, so exactly two calls are expected.
  EXPECT_FALSE(WriteResultsCsv(t, "Dunmere", [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2) << "nothing written after the failure";
}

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
  // At most two decimals, rounded, and the lines above show that trailing zeros are dropped.
  EXPECT_EQ(Percent(0.12345678901234567), "12.35%");
}

TEST(Results, PLevelPointsAreCumulativeSharesWithTheirCounts) {
  ResultsTable t;
  t.experiment = "P-levels";
  // Ten values with a share of 0.6 up to 0.5 make a count of 6 and a distance D of 0.6 - 0.5 =
  // 0.1.
  AddPLevelPoints(t, {0.0, 0.5, 1.0}, {0.0, 0.6, 1.0}, 10);
  ASSERT_EQ(t.Rows(), 3);
  EXPECT_EQ(t.At(1, 1), 6);
  EXPECT_EQ(t.At(1, 3), 0.5);
  EXPECT_NE(t.notes.at(0).find("cumulative share"), std::string::npos);
  EXPECT_NE(t.verdict.find("D = 0.1000"), std::string::npos) << t.verdict;
  // The simultaneous band around the diagonal, clipped to [0, 1].
  const double w = KolmogorovQuantile(10, 0.95);
  // Row 1 sits at 0.5, far enough from both ends that the band is not clipped; rows 0 and 2 show
  // the clipping at 0 and at 1.
  EXPECT_EQ(t.At(1, 4), 0.5 - w);
  EXPECT_EQ(t.At(1, 5), 0.5 + w);
  EXPECT_EQ(t.At(0, 4), 0.0);
  EXPECT_EQ(t.At(2, 5), 1.0);
  ResultsTable none;
  AddPLevelPoints(none, {0.5}, {0.5}, 0);
  // rfind from position 0 finds the text only at the very start, so this tests a prefix.
  EXPECT_EQ(none.verdict.rfind("No test was possible", 0), 0u);
}

// Quillet's shares are float sums of 1/n; the panel's D is the chart's and
// the JSON's, from the whole counts, to the last bit.
TEST(Results, PLevelDistanceComesFromTheWholeCounts) {
  double summed = 0.0;
  for (int i = 0; i < 91; ++i) summed += 1.0 / 100;
  // The test rests on this: if the 91 additions happened to give 0.91 exactly, sums and counts
  // could not be told apart.
  ASSERT_NE(summed, 0.91);
  ResultsTable t;
  AddPLevelPoints(t, {0.5, 0.9}, {0.5, summed}, 100);
  const std::vector<double> bounds = {0.5, 0.9};
  const std::vector<std::int64_t> counts = {50, 91};
  const CurveBand plain = CurveBandOfCounts(bounds, counts, 100);
  // Gives an empty string for a key that is not there, so a missing figure fails the comparison
  // below.
  const auto figure = [&](const std::string& key) {
    for (const ResultsSetting& f : t.figures)
      if (f.key == key) return f.value;
    return std::string();
  };
  // The shortest form that still reads back as the same double, so a difference in the last bit
  // changes the text.
  EXPECT_EQ(figure("statistic"), FormatShortest(plain.statistic));
  EXPECT_EQ(figure("pValue"), FormatShortest(plain.pValue));
}

}  // namespace
