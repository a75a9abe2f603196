#include "geometric/model/table_counter.h"

// The largest value and the sum, written once for every target Highway has.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometric/model/table_counter.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "common/lanes_isa.h"
#include "geometric/model/frequencies.h"

HWY_BEFORE_NAMESPACE();
namespace table_counter::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A vector of values at a time, summed in 64-bit lanes; the sum is of
// integers, so its order does not matter.
std::int64_t LargestAndSumLanes(const int* values, int n, int& largest) {
  int best = largest;
  std::int64_t sum = 0;
  int i = 0;
#if HWY_TARGET != HWY_SCALAR  // one lane: the loop below is all
  const hn::ScalableTag<std::int32_t> d;
  const hn::Half<decltype(d)> half;
  const hn::Repartition<std::int64_t, decltype(d)> wide;
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto most = hn::Set(d, largest);
  auto total = hn::Zero(wide);
  for (; i + lanes <= n; i += lanes) {
    const auto v = hn::LoadU(d, values + i);
    most = hn::Max(most, v);
    total = hn::Add(total, hn::PromoteTo(wide, hn::LowerHalf(half, v)));
    total = hn::Add(total, hn::PromoteTo(wide, hn::UpperHalf(half, v)));
  }
  best = hn::GetLane(hn::MaxOfLanes(d, most));
  sum = hn::GetLane(hn::SumOfLanes(wide, total));
#endif
  for (; i < n; ++i) {
    best = values[i] > best ? values[i] : best;
    sum += values[i];
  }
  largest = best;
  return sum;
}

}  // namespace table_counter::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace table_counter {
HWY_EXPORT(LargestAndSumLanes);
}  // namespace table_counter

std::int64_t LargestAndSum(const int* values, int n, int& largest) {
  return HWY_DYNAMIC_DISPATCH(table_counter::LargestAndSumLanes)(values, n, largest);
}

TableCounter::TableCounter(int sampleSize, double pHyp) : sampleSize_(sampleSize), pHyp_(pHyp) {}

void TableCounter::SetHypothesis(double pHyp) {
  if (pHyp != pHyp_) {
    // Both go together, because runs_ was built from the entries of expected_.
    expected_.clear();
    runs_ = GroupRuns{};
  }
  pHyp_ = pHyp;
}

void TableCounter::Grow(std::size_t needed) {
  // At least doubles, so repeated growth stays cheap: 64 cells asked to hold 300 become 128, 256,
  // then 512. Old counts keep their places and new cells start at zero, so growing in the middle
  // of a sample loses nothing.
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
    // Cell k's copies lie at 8k .. 8k + 7, at or after k: folded in place.
    for (int k = 0; k < cells; ++k) {
      const int* c = counts + kWays * k;
      int total = 0;
      for (std::ptrdiff_t w = 0; w < kWays; ++w) total += c[w];
      counts[k] = total;
    }
  }
  const TestOutcome outcome = TestTable(counts, expected_.data(), cells, &runs_);
  std::fill(counts, counts + static_cast<std::ptrdiff_t>(cells) * ways_, 0);
  largest_ = 0;
  added_ = 0;
  return outcome.pValue;
}
#endif  // HWY_ONCE
