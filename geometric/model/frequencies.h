// Frequency table of a geometric sample against the expected counts of a
// hypothesised parameter, and its chi-squared goodness-of-fit test.
#pragma once

#include <algorithm>
#include <vector>

#include "common/distributions.h"

class Sample;

// Cells whose expected count is below this are grouped with their neighbours.
inline constexpr double kGroupThreshold = 5.0;

// out[0] = p * sampleSize, then each count the previous one times (1 - p).
void ExpectedCounts(double* out, int cells, int sampleSize, double p);

struct Frequencies {
  int cells = 0;
  // The first values the Generate sample command offers.
  int sampleSize = 100;
  int df = 0;
  std::vector<double> observed;
  std::vector<double> expected;
  double p = 0.5;
  double pHyp = 0.0;
  double chi2 = 0.0;
  double pValue = 0.0;

  // Rebuilds the raw table from a sample; resets the test results.
  void Tabulate(const Sample& sample, double hypothesis);
  // The same table from the count of each value (cell k for value k) of n
  // values drawn with `sampleP`.
  void TabulateCounts(const std::vector<double>& counts, int n, double sampleP, double hypothesis);
  // Fills chi2, df and pValue; the table itself is left as it is. Does
  // nothing on a table without cells.
  void Test();

 private:
  // Empty observed and fresh expected counts of a table of `tableCells`.
  void Start(int n, int tableCells, double sampleP, double hypothesis);
};

struct TestOutcome {
  double chi2 = 0.0;
  int df = 0;
  double pValue = 0.0;
};

// Where a grouping stands: the next cell, the runs formed, and the last run,
// which stays open while a short end run may still join it.
struct GroupState {
  int k = 0;
  int runs = 0;
  bool pending = false;
  double pendingE = 0.0;
  int pendingS = 0;
};

// Cuts a table into runs of consecutive cells, from cell 0 upward: a run takes
// cells until its expected total reaches the threshold; a run that reaches the
// end below it joins the run before, or is the one group of a table whose
// whole total is below it. When every cell before the last reaches the
// threshold by itself, the last cell stays alone whatever its count.
// expectedAt(k) and observedAt(k) give cell k; onRun(expected, observed) is
// called once per run, in order, with totals summed in cell order (the joined
// end run is summed first, then added to the run before as one term).
// `from` continues a grouping whose runs before from.k were formed already.
template <typename ExpectedAt, typename ObservedAt, typename OnRun>
void GroupCells(int cells, ExpectedAt&& expectedAt, ObservedAt&& observedAt, OnRun&& onRun,
                GroupState from = {}) {
  bool pending = from.pending;
  double pendingE = from.pendingE;
  int pendingS = from.pendingS;
  int runs = from.runs;
  int k = from.k;
  while (k < cells) {
    double e = expectedAt(k);
    int s = observedAt(k);
    const bool lastAlone = k == cells - 1 && runs == k;
    ++k;
    if (!lastAlone && e < kGroupThreshold) {
      bool joined = false;
      for (;;) {
        if (k >= cells) {
          if (pending) {
            pendingE = pendingE + e;
            pendingS = pendingS + s;
            joined = true;
          }
          break;
        }
        e = e + expectedAt(k);
        s = s + observedAt(k);
        ++k;
        if (e >= kGroupThreshold) break;
      }
      if (joined) break;
    }
    if (pending) onRun(pendingE, pendingS);
    pendingE = e;
    pendingS = s;
    pending = true;
    ++runs;
  }
  if (pending) onRun(pendingE, pendingS);
}

// The runs GroupCells forms from cell 0 of an expected table, as far as they
// do not depend on where the table ends: a table whose last cell lies past a
// run's end groups its cells before that end into exactly these runs.
struct GroupRuns {
  std::vector<int> ends;         // run r covers cells ends[r - 1] .. ends[r] - 1
  std::vector<double> expected;  // each run's total, summed in cell order

  void Build(const double* expectedCounts, int cells) {
    ends.clear();
    expected.clear();
    int k = 0;
    while (k < cells) {
      double e = expectedCounts[k++];
      while (e < kGroupThreshold && k < cells) e = e + expectedCounts[k++];
      if (e < kGroupThreshold) break;  // reaches the end short: depends on the end
      ends.push_back(k);
      expected.push_back(e);
    }
  }
};

// The test of a raw table of `cells` >= 1 cells: the last cell takes the
// remaining expected total, cells are grouped, and every group with a
// non-zero expected count enters the statistic. Count is double (a record's
// observed counts, truncated to int for the grouping) or int.
template <typename Count>
TestOutcome TestTable(const Count* observed, const double* expected, int cells,
                      const GroupRuns* runs = nullptr) {
  TestOutcome out;
  if (cells < 1) return out;
  // d sums the cells in order; where the runs are known, in the same pass
  // as their counts, so that its chain of additions overlaps theirs.
  double d = 0.0;
  const int last = cells - 1;
  double chi2 = 0.0;
  int df = 0;
  const auto addGroup = [&](double e, int s) {
    if (e != 0.0) {
      ++df;
      const double diff = static_cast<double>(s) - e;
      chi2 = chi2 + diff * diff / e;
    }
  };
  GroupState from;
  if (runs != nullptr) {
    // The runs that end before the last cell, whose total the tail changes.
    const auto& ends = runs->ends;
    const auto known =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), last) - ends.begin());
    for (std::size_t r = 0; r < known; ++r) {
      int s = 0;
      for (int k = from.k; k < ends[r]; ++k) {
        s += static_cast<int>(observed[k]);
        d = d + (static_cast<double>(observed[k]) - expected[k]);
      }
      if (from.pending) addGroup(from.pendingE, from.pendingS);
      from.pending = true;
      from.pendingE = runs->expected[r];
      from.pendingS = s;
      from.k = ends[r];
      ++from.runs;
    }
  }
  for (int k = from.k; k < cells; ++k) d = d + (static_cast<double>(observed[k]) - expected[k]);
  const double lastExpected = expected[last] + d;
  GroupCells(
      cells, [&](int k) { return k == last ? lastExpected : expected[k]; },
      [&](int k) { return static_cast<int>(observed[k]); }, addGroup, from);
  df = df - 1;
  out.chi2 = chi2;
  out.df = df;
  // A tail too small to change 1 - tail is stored as 0.
  out.pValue = Chi2PValue(chi2, static_cast<double>(df));
  return out;
}
