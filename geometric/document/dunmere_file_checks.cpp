#include "geometric/document/dunmere_file_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

int DunmereMaxCells(double p, int sampleSize) {
  if (!(p > 0.0) || p > 1.0 || sampleSize <= 0) return 0;
  const double perCell = -std::log1p(-p);  // -ln(1 - p); infinite at p = 1
  const double ln2 = std::log(2.0);
  const double exponential = 32.0 * ln2;
  const double inverse = 53.0 * ln2 + std::log(p);
  const double trials = 40.0 * ln2 + std::log(static_cast<double>(sampleSize));
  const double reach = std::max({exponential, inverse, trials}) / perCell;
  // The largest value plus one, and one more for rounding at the edge.
  return reach >= INT_MAX - 2 ? INT_MAX : static_cast<int>(reach) + 2;
}

void CheckFrequencyTest(const JsonFields& freq, const Frequencies& f) {
  Frequencies again;
  again.cells = f.cells;
  again.sampleSize = f.sampleSize;
  again.observed = f.observed;
  again.expected = f.expected;
  again.Test();
  // Bit for bit: the file holds every double so that it reads back exactly.
  if (f.df != again.df) freq.Fail("df", "does not match the counts, which give " + std::to_string(again.df));
  if (!(f.chi2 == again.chi2))
    freq.Fail("chi2", "does not match the counts, which give " + ShortestNumber(again.chi2));
  if (!(f.pValue == again.pValue))
    freq.Fail("pValue", "does not match the counts, which give " + ShortestNumber(again.pValue));
}
