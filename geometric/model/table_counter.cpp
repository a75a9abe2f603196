#include "geometric/model/table_counter.h"

#include <algorithm>

#include "geometric/model/frequencies.h"

TableCounter::TableCounter(int sampleSize, double pHyp) : sampleSize_(sampleSize), pHyp_(pHyp) {}

void TableCounter::SetHypothesis(double pHyp) {
  if (pHyp != pHyp_) {
    expected_.clear();
    runs_ = GroupRuns{};
  }
  pHyp_ = pHyp;
}

void TableCounter::Grow(std::size_t needed) {
  std::size_t size = std::max<std::size_t>(counts_.size() * 2, 64);
  while (size < needed) size *= 2;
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
    runs_.Build(expected_.data(), static_cast<int>(expected_.size()));
  }
  int* counts = counts_.data();
  if (ways_ == kWays) {
    // Cell k's copies lie at 4k .. 4k + 3, at or after k: folded in place.
    for (int k = 0; k < cells; ++k) {
      const int* c = counts + kWays * k;
      const int total = c[0] + c[1] + c[2] + c[3];
      counts[k] = total;
    }
  }
  const TestOutcome outcome = TestTable(counts, expected_.data(), cells, &runs_);
  std::fill(counts, counts + static_cast<std::ptrdiff_t>(cells) * ways_, 0);
  largest_ = 0;
  added_ = 0;
  return outcome.pValue;
}
