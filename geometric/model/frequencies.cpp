/*
 * Turns a geometric sample, given as values or as counts per value, into observed and expected
 * counts and tests their fit. Both ways in find the largest value present, have Start reset and
 * size the table, then fill observed for Test to read.
 */
#include "geometric/model/frequencies.h"

#include <algorithm>

#include "geometric/model/sample.h"

// The cells leave out the tail: 100 values at p = 0.5 give 50, 25, 12.5, and TestTable adds the
// missing 12.5 to the last.
void ExpectedCounts(double* out, int cells, int sampleSize, double p) {
  if (cells <= 0) return;
  out[0] = p * sampleSize;
  for (int k = 1; k < cells; ++k) out[k] = out[k - 1] * (1.0 - p);
}

void Frequencies::Tabulate(const Sample& sample, double hypothesis) {
  // A sample whose count and values disagree is read only as far as it holds values.
  const int n = std::clamp(sample.count, 0, static_cast<int>(sample.values.size()));
  const int* values = sample.values.data();
  int largest = 0;
  for (int i = 0; i < n; ++i) {
    if (values[i] > largest) largest = values[i];
  }
  Start(n, n != 0 ? largest + 1 : 0, sample.p, hypothesis);
  // Values index cells directly, so none may be negative.
  for (int i = 0; i < n; ++i) observed[static_cast<std::size_t>(values[i])] += 1.0;
}

void Frequencies::TabulateCounts(const std::vector<double>& counts, int n, double sampleP,
                                 double hypothesis) {
  // From -1, all-zero counts yield no cells; trailing zeros are dropped, so 4, 0, 1, 0 makes
  // three.
  int largest = -1;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] != 0.0) largest = static_cast<int>(k);
  }
  Start(n, n != 0 ? largest + 1 : 0, sampleP, hypothesis);
  std::copy(counts.begin(), counts.begin() + cells, observed.begin());
}

void Frequencies::Start(int n, int tableCells, double sampleP, double hypothesis) {
  cells = tableCells;
  sampleSize = n;
  df = 0;
  p = sampleP;
  pHyp = hypothesis;
  chi2 = 0.0;
  pValue = 0.0;
  expected.assign(static_cast<std::size_t>(cells), 0.0);
  ExpectedCounts(expected.data(), cells, sampleSize, pHyp);
  observed.assign(static_cast<std::size_t>(cells), 0.0);
}

void Frequencies::Test() {
  if (cells < 1 || observed.size() < static_cast<std::size_t>(cells) ||
      expected.size() < static_cast<std::size_t>(cells)) {
    return;
  }
  const TestOutcome outcome = TestTable(observed.data(), expected.data(), cells);
  chi2 = outcome.chi2;
  df = outcome.df;
  pValue = outcome.pValue;
}
