#include "geometric/model/table_counter.h"

#include <algorithm>

#include "geometric/model/frequencies.h"

TableCounter::TableCounter(int sampleSize, double pHyp) : sampleSize_(sampleSize), pHyp_(pHyp) {}

void TableCounter::SetHypothesis(double pHyp) {
  if (pHyp != pHyp_) expected_.clear();
  pHyp_ = pHyp;
}

void TableCounter::Grow(int value) {
  std::size_t size = std::max<std::size_t>(counts_.size() * 2, 64);
  while (size <= static_cast<std::size_t>(value)) size *= 2;
  counts_.resize(size, 0);
}

double TableCounter::TestAndClear() {
  if (added_ == 0) return 0.0;  // an empty sample is never tested
  const int cells = largest_ + 1;
  if (expected_.size() < static_cast<std::size_t>(cells)) {
    std::size_t k = expected_.size();
    expected_.resize(static_cast<std::size_t>(cells));
    if (k == 0) {
      ExpectedCounts(expected_.data(), 1, sampleSize_, pHyp_);
      k = 1;
    }
    for (; k < expected_.size(); ++k) expected_[k] = expected_[k - 1] * (1.0 - pHyp_);
  }
  const TestOutcome outcome = TestTable(counts_.data(), expected_.data(), cells);
  std::fill(counts_.begin(), counts_.begin() + cells, 0);
  largest_ = 0;
  added_ = 0;
  return outcome.pValue;
}
