#include "geometric/model/table_counter.h"

#include <immintrin.h>

#include <algorithm>

#include "common/lanes_isa.h"
#include "geometric/model/frequencies.h"

namespace {

std::int64_t LargestAndSumPortable(const int* values, int n, int& largest) {
  int most = largest;
  std::int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    most = values[i] > most ? values[i] : most;
    sum += values[i];
  }
  largest = most;
  return sum;
}

// Eight values at a time, summed in 64-bit lanes.
__attribute__((target("avx2"))) std::int64_t LargestAndSumAvx2(const int* values, int n, int& largest) {
  __m256i most = _mm256_set1_epi32(largest);
  __m256i total = _mm256_setzero_si256();  // four 64-bit sums
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
    most = _mm256_max_epi32(most, v);
    total = _mm256_add_epi64(total, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)));
    total = _mm256_add_epi64(total, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
  }
  alignas(32) int m[8];
  alignas(32) std::int64_t t[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(m), most);
  _mm256_store_si256(reinterpret_cast<__m256i*>(t), total);
  int best = largest;
  for (const int x : m) best = std::max(best, x);
  largest = best;
  return t[0] + t[1] + t[2] + t[3] + LargestAndSumPortable(values + i, n - i, largest);
}

// GCC 12 warns of the vectors its own AVX-512 intrinsics leave undefined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixteen values at a time; the sum is of integers, so its order does not matter.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) std::int64_t LargestAndSumAvx512(
    const int* values, int n, int& largest) {
  __m512i most = _mm512_set1_epi32(largest);
  __m512i total = _mm512_setzero_si512();  // eight 64-bit sums
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i v = _mm512_loadu_si512(values + i);
    most = _mm512_max_epi32(most, v);
    total = _mm512_add_epi64(total, _mm512_cvtepi32_epi64(_mm512_castsi512_si256(v)));
    total = _mm512_add_epi64(total, _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(v, 1)));
  }
  largest = std::max(largest, _mm512_reduce_max_epi32(most));
  return _mm512_reduce_add_epi64(total) + LargestAndSumPortable(values + i, n - i, largest);
}

#pragma GCC diagnostic pop

}  // namespace

std::int64_t LargestAndSum(const int* values, int n, int& largest) {
  switch (HandWrittenLaneIsa()) {
    case LaneIsa::kAvx512:
      return LargestAndSumAvx512(values, n, largest);
    case LaneIsa::kAvx2:
      return LargestAndSumAvx2(values, n, largest);
    default:
      break;
  }
  return LargestAndSumPortable(values, n, largest);
}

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
