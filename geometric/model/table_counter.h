// Reusable storage for the many tables of a repeated test: counts values as
// they are drawn, then tests the table and clears only the cells it used.
// Gives the p-values of Frequencies::Tabulate followed by Test(), bit for bit.
#pragma once

#include <vector>

class TableCounter {
 public:
  TableCounter(int sampleSize, double pHyp);

  // Moves to another hypothesis; the counts must be clear.
  void SetHypothesis(double pHyp);

  void Add(int value) {
    if (static_cast<unsigned>(value) >= counts_.size()) Grow(value);
    ++counts_[static_cast<std::size_t>(value)];
    if (value > largest_) largest_ = value;
    ++added_;
  }

  // The p-value of the values added since the last call; clears the table.
  double TestAndClear();

 private:
  void Grow(int value);

  int sampleSize_;
  double pHyp_;
  int largest_ = 0;
  int added_ = 0;
  std::vector<int> counts_;
  // ExpectedCounts for (sampleSize_, pHyp_): each entry depends only on the
  // one before, so a longer table extends a shorter one exactly.
  std::vector<double> expected_;
};
