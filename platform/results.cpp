/*
 * Turns a ResultsTable into what the user reads: cell texts, tab-separated rows, CSV, summaries
 * and the header of a printed page. Rows come either from a row source, which makes them on
 * request, or from the flat cells vector, and Rows, Row and At hide which one it is. NaN marks a
 * blank cell throughout and becomes empty text. Tab-separated text goes through Format and the
 * column's decimals, while CSV values are written in their shortest exact form. The columns have
 * to be set before AddRow, which cuts or pads each row to their number.
 */
#include "platform/results.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "common/ks_band.h"
#include "common/number_format.h"

namespace {

std::string Formatted(double value, int decimals) {
  if (std::isnan(value)) return {};
  // Negative decimals count as none.
  if (decimals < 0) return FormatFixed(value, 0);
  return FormatFixed(value, decimals);
}

// A CSV field: quoted only where a comma, quote or line break needs it.
void Field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    // A quote inside a quoted field is doubled: say "hi" becomes "say ""hi""".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A comment line holds one line of text: a line break would end the comment.
void Comment(std::string& out, std::string_view text) {
  out += "# ";
  for (char c : text) out += c == '\n' || c == '\r' ? ' ' : c;
  out += '\n';
}

}  // namespace

// NaN is not equal even to itself, so a blank has to be tested with isnan and not with ==.
double Blank() { return std::numeric_limits<double>::quiet_NaN(); }

int ResultsTable::Rows() const {
  // Without columns there are no rows, which also keeps the division below from dividing by zero.
  if (columns.empty()) return 0;
  if (rows) return rows->Count();
  return static_cast<int>(cells.size() / columns.size());
}

void ResultsTable::Row(int row, std::span<double> out) const {
  const std::size_t n = columns.size();
  // A span too short for the row is filled with blanks instead of part of a row.
  if (row < 0 || row >= Rows() || out.size() < n) {
    std::fill(out.begin(), out.end(), Blank());
    return;
  }
  // Places beyond the last column are blanked, so a larger buffer keeps nothing from an earlier
  // row.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), Blank());
  if (rows) {
    rows->Fill(row, out.first(n));
    return;
  }
  // Cells lie row after row: with 3 columns, row 2 starts at cell 6.
  const auto from = cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * n);
  std::copy(from, from + static_cast<std::ptrdiff_t>(n), out.begin());
}

double ResultsTable::At(int row, int column) const {
  if (row < 0 || column < 0 || row >= Rows() || column >= static_cast<int>(columns.size())) return Blank();
  if (!rows) return cells[static_cast<std::size_t>(row) * columns.size() + static_cast<std::size_t>(column)];
  // A row of a few columns is made on the stack: the panel asks cell by cell.
  constexpr std::size_t kOnStack = 16;
  double onStack[kOnStack];
  std::vector<double> onHeap;
  // The span must cover exactly the table's columns. With more than 16 it is pointed at the heap
  // vector below, before Fill writes through it.
  std::span<double> values(onStack, std::min(columns.size(), kOnStack));
  if (columns.size() > kOnStack) {
    onHeap.resize(columns.size());
    values = onHeap;
  }
  rows->Fill(row, values);
  return values[static_cast<std::size_t>(column)];
}

std::string ResultsTable::Format(int column, double value) const {
  if (column < 0 || column >= static_cast<int>(columns.size())) return {};
  return Formatted(value, columns[static_cast<std::size_t>(column)].decimals);
}

std::string ResultsTable::Text(int row, int column) const { return Format(column, At(row, column)); }

std::string ResultsTable::TotalText(int column) const {
  // The totals may be fewer than the columns, or none; a column without one gives empty text.
  if (column < 0 || static_cast<std::size_t>(column) >= totals.size()) return {};
  return Format(column, totals[static_cast<std::size_t>(column)]);
}

void ResultsTable::AddRow(std::initializer_list<double> values) {
  std::size_t i = 0;
  for (double v : values) {
    // i counts dropped values too, so the loop below pads only short rows. With 3 columns, {1, 2}
    // is stored as 1, 2, blank and {1, 2, 3, 4} as 1, 2, 3.
    if (i++ < columns.size()) cells.push_back(v);
  }
  for (; i < columns.size(); ++i) cells.push_back(Blank());
}

std::string TabSeparated(const ResultsTable& table, int first, int last, bool header) {
  std::string out;
  const int columns = static_cast<int>(table.columns.size());
  if (header) {
    for (int c = 0; c < columns; ++c) {
      if (c > 0) out += '\t';
      out += table.columns[static_cast<std::size_t>(c)].name;
    }
    out += '\n';
  }
  std::vector<double> row(table.columns.size());
  // Both ends are included and brought within the table: first -1 and last 99 on a table of 10
  // rows give rows 0 to 9.
  for (int r = std::max(first, 0); r <= last && r < table.Rows(); ++r) {
    table.Row(r, row);
    for (int c = 0; c < columns; ++c) {
      if (c > 0) out += '\t';
      out += table.Format(c, row[static_cast<std::size_t>(c)]);
    }
    out += '\n';
  }
  return out;
}

bool WriteResultsCsv(const ResultsTable& table, const std::string& program,
                     const std::function<bool(std::string_view)>& write) {
  // A table that is not shown counts as success, with nothing written.
  if (!table.Shown()) return true;
  std::string out;
  Comment(out, "program: " + program);
  Comment(out, "experiment: " + table.experiment);
  for (const ResultsSetting& s : table.settings) Comment(out, s.key + ": " + s.value);
  for (const ResultsSetting& s : table.figures) Comment(out, s.key + ": " + s.value);
  if (!table.verdict.empty()) Comment(out, "verdict: " + table.verdict);
  for (const std::string& note : table.notes) Comment(out, note);
  if (!table.totals.empty()) {
    std::string totals = table.totalsName + ":";
    for (std::size_t c = 0; c < table.totals.size() && c < table.columns.size(); ++c) {
      // Blank totals are skipped, so each remaining value carries its column's name.
      if (std::isnan(table.totals[c])) continue;
      totals += " " + table.columns[c].name + " " + FormatShortest(table.totals[c]) + ";";
    }
    // Each total ends in a semicolon and the last one is removed: "total: count 40; share 1". If
    // all are blank, the colon stays.
    if (totals.back() == ';') totals.pop_back();
    Comment(out, totals);
  }
  const std::size_t columns = table.columns.size();
  for (std::size_t c = 0; c < columns; ++c) {
    if (c > 0) out += ',';
    Field(out, table.columns[c].name);
  }
  out += '\n';
  constexpr std::size_t kPiece = std::size_t{64} * 1024;
  std::vector<double> row(columns);
  const int rows = table.Rows();
  for (int r = 0; r < rows; ++r) {
    table.Row(r, row);
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) out += ',';
      // A blank leaves its field empty but keeps the comma, so later values stay in their columns.
      if (!std::isnan(row[c])) AppendShortest(out, row[c]);
    }
    out += '\n';
    // The text is passed on after the row that reaches 64 KiB, so memory stays near that size
    // however many rows there are, and no row is split between pieces. The first failed write ends
    // the export.
    if (out.size() >= kPiece) {
      if (!write(out)) return false;
      out.clear();
    }
  }
  // The buffer is empty here when the last row has just been passed on; then there is nothing left
  // to write.
  return out.empty() || write(out);
}

std::string ResultsCsv(const ResultsTable& table, const std::string& program) {
  std::string out;
  // Appending to a string reports no failure, so the result can be ignored.
  WriteResultsCsv(table, program, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

std::string ResultsSummary(const ResultsTable& table) {
  if (!table.Shown()) return table.notes.empty() ? std::string() : table.notes.front();
  std::string out = table.caption;
  if (!table.verdict.empty()) out += (out.empty() ? "" : " ") + table.verdict;
  return out;
}

std::string Percent(double level) {
  // In floating point 0.07 * 100 is 7.000000000000001; limiting the digits gives "7%".
  std::string text = FormatGeneral(level * 100.0, 4);
  return text + "%";
}

namespace {

// Below 0.0005 three decimals would read "0.000", so a bound is given instead.
std::string PValueText(double p) { return p < 0.0005 ? "p < 0.001" : "p = " + FormatFixed(p, 3); }

}  // namespace

std::string ChiSquareVerdict(double chi2, int df, double pValue, double level, bool atLevel) {
  // The two rules differ only when p equals the level: p = 0.05 at the 5% level is rejected only
  // with atLevel.
  const bool rejected = atLevel ? pValue <= level : pValue < level;
  return Sprintf("Chi-square %s with %d degree%s of freedom, %s: %s at the %s level.", FormatFixed(chi2, 2),
                 df, df == 1 ? "" : "s", PValueText(pValue), rejected ? "rejected" : "not rejected",
                 Percent(level));
}

void AddPLevelPoints(ResultsTable& t, const std::vector<double>& bounds, const std::vector<double>& shares,
                     long long tests, BandAccuracy accuracy) {
  const std::size_t n = std::min(bounds.size(), shares.size());
  // D from the whole counts, as the chart and the JSON take it: a share
  // summed in floats (0.9100000000000001) would put a point on the band's
  // edge outside it. A point not reached yet stays out.
  std::vector<double> exact(n);
  // With 100 tests, 0.9100000000000001 gives the count 91 and then 91 / 100. Without tests the
  // share is passed on unchanged, which avoids a division by zero.
  for (std::size_t i = 0; i < n; ++i)
    exact[i] = !std::isfinite(shares[i]) || tests <= 0
                   ? shares[i]
                   : static_cast<double>(std::llround(shares[i] * static_cast<double>(tests))) /
                         static_cast<double>(tests);
  const CurveBand band = CurveBandOfShares(std::span(bounds.data(), n), std::span(exact.data(), n),
                                           static_cast<std::int64_t>(tests), accuracy);
  t.columns = {{"bound", 3},          {"count"},        {"share", 4},
               {"expected share", 4}, {"band from", 4}, {"band to", 4}};
  for (std::size_t i = 0; i < n; ++i) {
    const double x = bounds[i];
    // The p-values behind each share, the whole number it was.
    const double count = static_cast<double>(std::llround(shares[i] * static_cast<double>(tests)));
    // For uniform p-values the share at most x is x itself, so the bound is also the expected
    // share. The band is kept within 0 to 1: a half-width of 0.08 around 0.05 runs from 0 to 0.13.
    t.AddRow({x, count, shares[i], x, std::clamp(x - band.halfWidth, 0.0, 1.0),
              std::clamp(x + band.halfWidth, 0.0, 1.0)});
  }
  t.notes.push_back(
      "Each point is a cumulative share: the share of all the run's p-values at most its bound, so the "
      "points rise together and are read as one curve, not one by one.");
  // This comes after the note, which therefore stands even without tests; only the figures and the
  // band's sentence are left out.
  if (tests <= 0 || n == 0) {
    t.verdict = "No test was possible: the run has no p-values.";
    return;
  }
  t.figures.push_back({"statistic", FormatShortest(band.statistic)});
  t.figures.push_back({"pValue", FormatShortest(band.pValue)});
  t.figures.push_back({"halfWidth", FormatShortest(band.halfWidth)});
  t.verdict = CurveBandSentence(band);
}

std::string ColourName(Rgb colour) {
  struct Named {
    Rgb rgb;
    const char* name;
  };
  // The order matters only for ties, where the earlier name wins.
  static constexpr Named kNames[] = {
      {{0, 0, 0}, "black"},        {{255, 255, 255}, "white"},    {{170, 170, 170}, "grey"},
      {{255, 0, 0}, "red"},        {{200, 0, 0}, "dark red"},     {{0, 255, 0}, "green"},
      {{0, 200, 0}, "dark green"}, {{0, 0, 255}, "blue"},         {{0, 0, 200}, "dark blue"},
      {{255, 192, 203}, "pink"},   {{0, 120, 255}, "light blue"}, {{255, 165, 0}, "orange"},
  };
  const Named* best = &kNames[0];
  // -1 means nothing compared yet, since a squared distance is at least 0.
  int bestDistance = -1;
  for (const Named& n : kNames) {
    const int dr = n.rgb.r - colour.r, dg = n.rgb.g - colour.g, db = n.rgb.b - colour.b;
    // The nearest name has the smallest sum of squared channel differences: (250, 10, 10) is 225
    // from red and 2700 from dark red, so it is "red". The largest possible sum, 195075, fits an
    // int.
    const int distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = &n;
      bestDistance = distance;
    }
  }
  return best->name;
}

PrintedPage PageOf(const ResultsTable& table, const std::string& program, const std::string& date) {
  PrintedPage page;
  page.header.push_back(table.Shown() ? program + ": " + table.experiment : program);
  if (!table.caption.empty()) page.header.push_back(table.caption);
  if (!table.settings.empty()) {
    std::string settings = "Settings:";
    for (const ResultsSetting& s : table.settings) settings += " " + s.key + " " + s.value + ",";
    // Each setting ends in a comma and the last one becomes the full stop: "Settings: n 20, level
    // 0.05."
    settings.back() = '.';
    page.header.push_back(settings);
  }
  page.header.push_back("Printed " + date + ".");
  page.verdict = table.verdict;
  page.legend = table.legend;
  page.notes = table.notes;
  return page;
}
