// What a display shows, in words and numbers rather than pixels: the verdict
// a student reads, a legend entry for every colour on the chart, the run's
// table and notes. Built from the same result members the chart draws; the
// results panel, the chart's accessible description, the status bar, print
// and Export Data as CSV all read this one description.
#pragma once

#include <string>
#include <vector>

#include "common/ks_band.h"
#include "platform/surface.h"

struct LegendEntry {
  Rgb colour;
  std::string meaning;
  friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};

struct ResultsColumn {
  std::string name;
  int decimals = -1;  // below 0: a whole number
};

// A setting of the run on display, by its JSON key, with the value as text.
struct ResultsSetting {
  std::string key;
  std::string value;
};

struct ResultsTable {
  std::string experiment;  // "Sample test", "P-levels", ...; empty: nothing on display
  std::string caption;     // what the chart's caption says, in one line
  std::string verdict;     // one sentence
  std::vector<LegendEntry> legend;
  std::vector<std::string> notes;
  std::vector<ResultsSetting> settings;
  // The run's own numbers by their JSON names ("chi2", "df", "pValue"), exact.
  std::vector<ResultsSetting> figures;
  std::vector<ResultsColumn> columns;
  std::vector<double> cells;   // row after row; NaN is a blank cell
  std::vector<double> totals;  // one row under the table, or empty
  std::string totalsName = "Total";

  bool Shown() const { return !experiment.empty(); }
  int Rows() const;
  double At(int row, int column) const;
  // As the panel shows it: the column's decimals, blank for NaN.
  std::string Text(int row, int column) const;
  std::string TotalText(int column) const;
  void AddRow(std::initializer_list<double> values);
};

// A blank cell.
double Blank();

// Rows first..last (inclusive), tab-separated, with the header line first
// when `header`; the lines end in '\n'.
std::string TabSeparated(const ResultsTable& table, int first, int last, bool header);

// The table for a data tool: the program, settings, verdict, notes and totals
// as '#' comment lines, then one header row and one row per table row, every
// number in the shortest digits that read back to the same value. Empty when
// nothing is on display.
std::string ResultsCsv(const ResultsTable& table, const std::string& program);

// The chart's accessible description and the announcement of a finished run:
// the caption, then the verdict.
std::string ResultsSummary(const ResultsTable& table);

// A level in per cent as a student reads it: 0.05 "5%", 0.025 "2.5%".
std::string Percent(double level);

// "Chi-square 8.26 with 4 degrees of freedom, p = 0.083: not rejected at the
// 5% level." The hypothesis is rejected when p < level, or p <= level with
// `atLevel` (as the program counts its rejections).
std::string ChiSquareVerdict(double chi2, int df, double pValue, double level, bool atLevel);

// A P-levels display of either program: one row per point (its bound, the
// share of the `tests` p-values at most it, the expected share and the
// simultaneous 95% band around it), the Kolmogorov-Smirnov verdict and the
// note that the points are cumulative shares.
// A run's display so far takes the frame's band (BandAccuracy::kFrame).
void AddPLevelPoints(ResultsTable& table, const std::vector<double>& bounds,
                     const std::vector<double>& shares, long long tests,
                     BandAccuracy accuracy = BandAccuracy::kExact);

// The nearest of a few colour words ("red", "pink", "light grey"), for a
// legend read aloud or printed without colour.
std::string ColourName(Rgb colour);

// What a printed page says around the chart: a header above it (program,
// experiment, the chart's caption, settings, date), the verdict and the
// legend below it.
struct PrintedPage {
  std::vector<std::string> header;
  std::string verdict;
  std::vector<LegendEntry> legend;
  std::vector<std::string> notes;
};
PrintedPage PageOf(const ResultsTable& table, const std::string& program, const std::string& date);
