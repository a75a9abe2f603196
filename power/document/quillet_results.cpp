// What Quillet0.2b's displays show, as the results panel, print, the
// accessible description and the CSV export read it.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/number_format.h"
#include "platform/fields.h"
#include "power/document/quillet_colours.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file.h"
#include "power/model/stacks.h"

namespace {

// Rows come out as the version, then the EditFields() table in its own order, then the seed, which
// that table does not hold. Values are read from m_shown, so they describe the results on display.
std::vector<ResultsSetting> SettingsOf(const CQuillet02bDoc& doc) {
  std::vector<ResultsSetting> out;
  out.push_back({"version", kQuilletVersion});
  for (const EditField<QuilletSettings>& f : QuilletSettings::EditFields()) {
    const double value = f.Value(doc.m_shown);
    std::string text;
    // Value() hands back a double whatever the field's type, so the type picks the text: an
    // integer is cast back before printing, and a choice is written as its word instead of its
    // number.
    if (f.type == FieldType::Double)
      text = FormatShortest(value);
    else if (f.type == FieldType::Int)
      text = std::to_string(static_cast<int>(value));
    else
      text = std::string(f.ChoiceWord(value));
    out.push_back({f.key, text});
  }
  out.push_back({"seed", std::to_string(doc.m_seed)});
  return out;
}

// Any value other than 1 reads as "per max", so 0 needs no case of its own.
const char* MethodName(int method) { return method == 1 ? "per F^(-1)" : "per max"; }

// A sample test's caption, legend, verdict and figures.
void SampleTestSummary(const CQuillet02bDoc& doc, ResultsTable& t) {
  const QuilletSettings& s = doc.m_shown;
  t.experiment = "Sample test";
  t.caption = Sprintf("Sample test: %d values drawn %s with n_sim = %d, against F(x) = x^%d in %d %s cells.",
                      s.m_sampleSize, MethodName(s.m_method), s.m_nEmp, s.m_nTh, s.m_intervals,
                      s.m_chopping == kChoppingQuantile ? "equiprobable" : "equal-width");
  t.legend = {{kTheoryColour, "theoretical probability of each cell"},
              {kSampleColour, "simulated share of the sample in each cell"}};
  const std::string& refusal = doc.LastRefusal();
  // A refusal is looked at before the degrees of freedom, and its text goes into the verdict.
  // Without one, m_df of 0 or less still means no test, and only a positive m_df reaches the
  // chi-square verdict.
  if (!refusal.empty()) {
    t.verdict =
        "No test was possible: merging the cells whose expected count is below 5 left no degree of "
        "freedom (" +
        refusal + ").";
  } else if (doc.m_df <= 0) {
    t.verdict = "No test was possible: the merged cells leave no degree of freedom.";
  } else {
    t.verdict = ChiSquareVerdict(doc.m_chi2, doc.m_df, doc.m_pValue, s.m_alpha, false);
  }
  // This follows the refusal alone: a display with no refusal but no degree of freedom still lists
  // its three numbers, while a refused one lists only the error.
  if (refusal.empty()) {
    t.figures = {{"chi2", FormatShortest(doc.m_chi2)},
                 {"df", std::to_string(doc.m_df)},
                 {"pValue", FormatShortest(doc.m_pValue)}};
  } else {
    t.figures = {{"error", refusal}};
  }
}

// A sample test's table: every cell, and the groups the test merged them into.
void SampleTestCells(const CQuillet02bDoc& doc, ResultsTable& t) {
  const QuilletSettings& s = doc.m_shown;
  const bool tested = doc.LastRefusal().empty() && doc.m_df > 0;
  // The groups as the test merged them: the same cells and merge, from the settings shown.
  const auto cells = MakeStacks(s.m_chopping, s.m_intervals, s.m_nTh, s.m_sampleSize);
  // The unmerged cells' edges: the merge keeps only the groups'.
  const std::vector<double> edges = cells->edges;
  // The merge is repeated only for a display that was tested. If it throws all the same, the table
  // falls back to the plain cells, with the group columns and their totals blank, instead of
  // failing as a whole.
  bool merged = tested;
  if (merged) {
    try {
      cells->Merge();
    } catch (const MergeError&) {
      merged = false;
    }
  }
  t.columns = {{"cell"},           {"from", 4},           {"to", 4},
               {"observed"},       {"expected", 2},       {"group"},
               {"group observed"}, {"group expected", 2}, {"(O-E)^2/E", 3}};
  // The smallest of the counts and array lengths bounds the rows, so a series shorter than its
  // count is not read past its end. There is one more edge than cells, hence the -1, and edges[i +
  // 1] stays valid for the last row.
  const int n =
      std::min({doc.m_theory.count, doc.m_sample.count, cells->cellCount, static_cast<int>(edges.size()) - 1,
                static_cast<int>(doc.m_sample.height.size()), static_cast<int>(doc.m_theory.height.size())});
  const double size = s.m_sampleSize;
  const int groups = merged ? cells->mergedCount : 0;
  // With no merge this is empty, and it is indexed only when merged is true.
  std::vector<long long> groupObserved(static_cast<std::size_t>(groups), 0);
  std::vector<long long> observed(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The series holds shares, so the count is recovered by rounding: 0.29 * 100 gives
    // 28.999999999999996 in doubles, which a plain cast would cut to 28. The group sums need this
    // separate pass, because a group's row below comes at its first cell, before its later cells
    // are reached.
    observed[i] = std::llround(doc.m_sample.height[i] * size);
    if (merged) groupObserved[cells->cellMap[i]] += observed[i];
  }
  double totalExpected = 0.0, groupExpected = 0.0, chi2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double expected = doc.m_theory.height[i] * size;
    totalExpected += expected;
    double g = Blank(), go = Blank(), ge = Blank(), contribution = Blank();
    if (merged) {
      const int group = cells->cellMap[i];
      g = group + 1;
      // The first cell of a group is the one whose predecessor maps elsewhere, which relies on a
      // group being a run of neighbouring cells. With a map of 0, 0, 1, rows 1 and 3 carry group
      // figures, while row 2 shows only its group number, 1.
      if (i == 0 || cells->cellMap[i - 1] != group) {
        // As the statistic sums it: E = N p of the merged cell.
        const double e = size * cells->probabilities[group];
        const double d = e - static_cast<double>(groupObserved[group]);
        go = static_cast<double>(groupObserved[group]);
        groupExpected += e;
        ge = e;
        // For size 100, a group probability of 0.08 and 5 values observed, e is 8, d is 3 and the
        // contribution is 9 / 8 = 1.125.
        contribution = d * d / e;
        chi2 += contribution;
      }
    }
    t.AddRow({static_cast<double>(i + 1), edges[i], edges[i + 1], static_cast<double>(observed[i]), expected,
              g, go, ge, contribution});
  }
  // The entries follow the order of the columns. The observed totals are the sample size itself,
  // not a sum of the rows, and the group column holds the number of groups.
  t.totals = {Blank(),
              Blank(),
              Blank(),
              size,
              totalExpected,
              merged ? groups : Blank(),
              merged ? size : Blank(),
              merged ? groupExpected : Blank(),
              merged ? chi2 : Blank()};
  if (merged) {
    t.notes.push_back(
        Sprintf("Cells are merged into %d groups so that each group expects more than 5 values; "
                "(O-E)^2/E is each group's, on its first cell, and the column adds up to "
                "chi-square.",
                groups));
  }
}

void SampleTest(const CQuillet02bDoc& doc, ResultsTable& t) {
  SampleTestSummary(doc, t);
  SampleTestCells(doc, t);
}

void PLevels(const CQuillet02bDoc& doc, ResultsTable& t) {
  const QuilletSettings& s = doc.m_shown;
  t.experiment = "P-Levels";
  t.caption = Sprintf(
      "P-Levels: the p-values of %d sample tests of %d values each, drawn %s with n_sim = %d "
      "against n_th = %d.",
      s.m_pvCycles, s.m_sampleSize, MethodName(s.m_method), s.m_nEmp, s.m_nTh);
  t.legend = {{kDiagonalColour, "expected: the uniform distribution of p-values"},
              {kPLevelBarColour, "real: the share of p-values below each bound (outlined in black)"}};
  const BarSeries& bars = doc.m_pvDist;
  const int n = std::min(bars.count, static_cast<int>(bars.height.size()));
  std::vector<double> bounds(static_cast<std::size_t>(n)),
      shares(bars.height.begin(), bars.height.begin() + n);
  // Bounds are derived from the bar's position, not read from the series: with 20 bars they run
  // from 0.05 to exactly 1. The cast comes before the division, which would otherwise be done in
  // integers and give 0 for all but the last.
  for (int i = 0; i < n; ++i) bounds[i] = static_cast<double>(i + 1) / n;
  AddPLevelPoints(t, bounds, shares, s.m_pvCycles,
                  doc.Provisional() ? BandAccuracy::kFrame : BandAccuracy::kExact);
  t.figures.push_back({"rejectRate", FormatShortest(doc.m_rejectRate)});
  // A negative rate gets no sentence on power, though the figure above still lists it; a rate of 0
  // does get one.
  if (doc.m_rejectRate >= 0.0)
    t.notes.push_back(Sprintf("Power: %s of the p-values are below alpha = %s.",
                              FormatFixed(doc.m_rejectRate, 3), FormatShortest(s.m_alpha)));
}

void SpeedTest(const CQuillet02bDoc& doc, ResultsTable& t) {
  const QuilletSettings& s = doc.m_shown;
  t.experiment = "Speedtest";
  t.caption = Sprintf("Speedtest: the time of %d values by each method, for exponents in steps of %d.",
                      s.m_speedCount, s.m_speedStep);
  t.legend = {{kPerMaxColour, "per max: the largest of n uniform values"},
              {kPerInverseColour, "per F^(-1): the inverse distribution function"}};
  t.columns = {{"exponent"}, {"per max (s)", 3}, {"per F^(-1) (s)", 3}};
  const int n =
      std::min({doc.m_speedMax.count, doc.m_speedInv.count, static_cast<int>(doc.m_speedMax.height.size()),
                static_cast<int>(doc.m_speedInv.height.size())});
  double maxTotal = 0.0, invTotal = 0.0;
  for (int i = 0; i < n; ++i) {
    // The exponent is the right end of the per max bar, and the inverse's time is paired with it
    // by index alone, so both series must go through the exponents in the same order.
    t.AddRow({doc.m_speedMax.right[i], doc.m_speedMax.height[i], doc.m_speedInv.height[i]});
    maxTotal += doc.m_speedMax.height[i];
    invTotal += doc.m_speedInv.height[i];
  }
  t.totals = {Blank(), maxTotal, invTotal};
  // The totals are compared unrounded, so two that print alike to three decimals can still name a
  // faster method. With no bars both sums stay 0 and the first sentence is used.
  t.verdict = maxTotal == invTotal ? Sprintf("Both methods took %s s in all.", FormatFixed(maxTotal, 3))
                                   : Sprintf("In all, per max took %s s and per F^(-1) %s s: %s was faster.",
                                             FormatFixed(maxTotal, 3), FormatFixed(invTotal, 3),
                                             maxTotal < invTotal ? "per max" : "per F^(-1)");
}

}  // namespace

ResultsTable CQuillet02bDoc::Results() const {
  ResultsTable t;
  switch (m_mode) {
    case ModeSampleTest:
      SampleTest(*this, t);
      break;
    case ModePLevels:
      PLevels(*this, t);
      break;
    case ModeSpeedTest:
      SpeedTest(*this, t);
      break;
    default:
      t.notes.push_back(
          "Nothing has run yet. Choose Sample test, PLevels or Speedtest from the Model menu, or its toolbar "
          "button, to run an experiment; Model > Settings... changes what it runs with.");
      // Returning here leaves out the settings, so a document with no experiment gives a table
      // holding just the note.
      return t;
  }
  t.settings = SettingsOf(*this);
  return t;
}
