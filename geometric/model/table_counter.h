// Reusable storage for the many tables of a repeated test: counts the values
// of a sample, then tests the table and clears only the cells it used.
// Gives the p-values of Frequencies::Tabulate followed by Test(), bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometric/model/frequencies.h"
#include "geometric/model/sampling_plan.h"

// The sum of n values (never negative); raises `largest` to their largest.
std::int64_t LargestAndSum(const int* values, int n, int& largest);

class TableCounter {
 public:
  TableCounter(int sampleSize, double pHyp);

  // Moves to another hypothesis; the counts must be clear.
  void SetHypothesis(double pHyp);

  // Counts n values (never negative) and returns their sum. Kept apart from
  // drawing: counting in the draw loop would make every count a store the
  // next draw waits for.
  std::int64_t AddAll(const int* values, int n) {
    int largest = largest_;
    const std::int64_t sum = LargestAndSum(values, n, largest);
    if (added_ == 0) ways_ = PlanCounterLayout(largest, n) == CounterLayout::kInterleaved ? kWays : 1;
    const std::size_t needed = (static_cast<std::size_t>(largest) + 1) * static_cast<std::size_t>(ways_);
    if (needed > counts_.size()) Grow(needed);
    int* counts = counts_.data();
    if (ways_ == kWays) {
      int i = 0;
      for (; i + kWays <= n; i += kWays) {
#pragma GCC unroll 8
        for (std::ptrdiff_t w = 0; w < kWays; ++w) ++counts[kWays * values[i + w] + w];
      }
      for (; i < n; ++i) ++counts[kWays * values[i]];
    } else {
      for (int i = 0; i < n; ++i) ++counts[values[i]];
    }
    largest_ = largest;
    added_ += n;
    return sum;
  }

  // Room for counting values 0 .. most straight into their cells, one count
  // each, by a caller that reports what it counted with Counted. Every
  // count of a sample goes this way or every one through AddAll.
  int* Cells(int most) {
    if (added_ == 0) ways_ = 1;
    const auto needed = static_cast<std::size_t>(most) + 1;
    if (needed > counts_.size()) Grow(needed);
    return counts_.data();
  }
  // n values counted into Cells, the largest `largest` (-1 for none).
  void Counted(int n, int largest) {
    largest_ = largest > largest_ ? largest : largest_;
    added_ += n;
  }

  // The p-value of the values added since the last call; clears the table.
  double TestAndClear();

 private:
  static constexpr std::ptrdiff_t kWays = 8;

  void Grow(std::size_t size);

  int sampleSize_;
  double pHyp_;
  int largest_ = 0;
  int added_ = 0;
  int ways_ = 1;  // copies the counts since the last test are spread over
  std::vector<int> counts_;
  // ExpectedCounts for (sampleSize_, pHyp_): each entry depends only on the
  // one before, so a longer table extends a shorter one exactly.
  std::vector<double> expected_;
  // How the cells of expected_ group, as far as that does not depend on the
  // table's end: the grouping of a large table adds up counts only.
  GroupRuns runs_;
};
