#include "geometric/model/state_steps.h"

#include <immintrin.h>

#include <bit>

#include "common/lanes_isa.h"
#include "common/uniform.h"

namespace {

// Some 32 buckets per break keep the buckets with a break inside rare, up to
// 16 MB of buckets.
constexpr int kBucketsPerBreakBits = 5;
constexpr int kFewestBucketBits = 6;
constexpr int kMostBucketBits = 22;

constexpr int kLanes = 8;
constexpr std::ptrdiff_t kHalf = std::ptrdiff_t{2} * kLanes;  // lanes of one AVX-512 vector
constexpr LaneJumps<kLanes> kLaneStart;
constexpr LaneJumps<2 * kLanes> kWideStart;
constexpr LaneJumps<4 * kLanes> kWidestStart;

// Eight lanes of states side by side, so the multiplies overlap. Scalar
// lookups, each with its own branch for a bucket that holds a break: where
// some 1% of states land in one, as at most p, they beat a gather with its
// one branch for sixteen lanes.
void FillStepLanes(const StateSteps::Reader& steps, std::uint32_t state, int* out, int count) {
  std::uint32_t lane[kLanes];
  for (int j = 0; j < kLanes; ++j) lane[j] = state * kLaneStart.m[j];
  const std::uint32_t jump = kLaneStart.m[kLanes - 1];
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (int j = 0; j < kLanes; ++j) {
      out[i + j] = steps(lane[j]);
      lane[j] *= jump;
    }
  }
  for (int j = 0; i < count; ++i, ++j) out[i] = steps(lane[j]);
}

// Below this share of states in buckets that hold a break (p 0.5, where the
// breaks fall on powers of two), the gather's branch is seldom taken and the
// gather is the faster.
constexpr double kGatherInsideShare = 0.002;

// Sixteen lanes, their buckets gathered; a lane whose bucket holds a break
// is looked up on its own.
__attribute__((target("avx2"))) void FillStepsAvx2(const StateSteps::Reader& steps, std::uint32_t state,
                                                   int* out, int count) {
  const auto* start = reinterpret_cast<const __m256i*>(kWideStart.m);
  const __m256i s = _mm256_set1_epi32(static_cast<int>(state));
  __m256i a = _mm256_mullo_epi32(s, _mm256_loadu_si256(start));
  __m256i b = _mm256_mullo_epi32(s, _mm256_loadu_si256(start + 1));
  const __m256i jump = _mm256_set1_epi32(static_cast<int>(kWideStart.m[2 * kLanes - 1]));
  const __m128i shift = _mm_cvtsi32_si128(steps.shift);
  const auto* buckets = reinterpret_cast<const int*>(steps.buckets);
  int i = 0;
  for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
    const __m256i ea = _mm256_i32gather_epi32(buckets, _mm256_srl_epi32(a, shift), 4);
    const __m256i eb = _mm256_i32gather_epi32(buckets, _mm256_srl_epi32(b, shift), 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), ea);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + kLanes), eb);
    const unsigned inside = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(ea))) |
                            (static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(eb))) << kLanes);
    if (inside != 0) [[unlikely]] {
      alignas(32) std::uint32_t lane[2 * kLanes];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lane), a);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lane + kLanes), b);
      for (unsigned m = inside; m != 0; m &= m - 1) {
        const int j = __builtin_ctz(m);
        out[i + j] = steps(lane[j]);
      }
    }
    a = _mm256_mullo_epi32(a, jump);
    b = _mm256_mullo_epi32(b, jump);
  }
  alignas(32) std::uint32_t lane[2 * kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane), a);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane + kLanes), b);
  for (int j = 0; i < count; ++i, ++j) out[i] = steps(lane[j]);
}

// GCC 12 warns of the vectors its own AVX-512 intrinsics leave undefined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Thirty-two lanes in two vectors; the sign bits of the gathered entries are
// the mask of the lanes looked up on their own.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,bmi"))) void FillStepsAvx512(
    const StateSteps::Reader& steps, std::uint32_t state, int* out, int count) {
  const auto* start = reinterpret_cast<const __m512i*>(kWidestStart.m);
  const __m512i s = _mm512_set1_epi32(static_cast<int>(state));
  __m512i a = _mm512_mullo_epi32(s, _mm512_loadu_si512(start));
  __m512i b = _mm512_mullo_epi32(s, _mm512_loadu_si512(start + 1));
  const __m512i jump = _mm512_set1_epi32(static_cast<int>(kWidestStart.m[4 * kLanes - 1]));
  const __m128i shift = _mm_cvtsi32_si128(steps.shift);
  const auto* buckets = reinterpret_cast<const int*>(steps.buckets);
  int i = 0;
  for (; i + 4 * kLanes <= count; i += 4 * kLanes) {
    const __m512i ea = _mm512_i32gather_epi32(_mm512_srl_epi32(a, shift), buckets, 4);
    const __m512i eb = _mm512_i32gather_epi32(_mm512_srl_epi32(b, shift), buckets, 4);
    _mm512_storeu_si512(out + i, ea);
    _mm512_storeu_si512(out + i + kHalf, eb);
    const std::uint32_t inside = static_cast<std::uint32_t>(_mm512_movepi32_mask(ea)) |
                                 (static_cast<std::uint32_t>(_mm512_movepi32_mask(eb)) << (2 * kLanes));
    if (inside != 0) [[unlikely]] {
      alignas(64) std::uint32_t lane[4 * kLanes];
      _mm512_store_si512(lane, a);
      _mm512_store_si512(lane + kHalf, b);
      for (std::uint32_t m = inside; m != 0; m &= m - 1) {
        const int j = std::countr_zero(m);
        out[i + j] = steps(lane[j]);
      }
    }
    a = _mm512_mullo_epi32(a, jump);
    b = _mm512_mullo_epi32(b, jump);
  }
  alignas(64) std::uint32_t lane[4 * kLanes];
  _mm512_store_si512(lane, a);
  _mm512_store_si512(lane + kHalf, b);
  for (int j = 0; i < count; ++i, ++j) out[i] = steps(lane[j]);
}

#pragma GCC diagnostic pop

void FillGathered(const StateSteps::Reader& steps, std::uint32_t state, int* out, int count) {
  switch (ActiveLaneIsa()) {
    case LaneIsa::kAvx512:
      FillStepsAvx512(steps, state, out, count);
      return;
    case LaneIsa::kAvx2:
      FillStepsAvx2(steps, state, out, count);
      return;
    case LaneIsa::kPortable:
      FillStepLanes(steps, state, out, count);
      return;
  }
}

}  // namespace

StateSteps::StateSteps(std::vector<std::uint32_t> breaks, std::vector<int> levels)
    : breaks_(std::move(breaks)), levels_(std::move(levels)) {
  const int bits = std::clamp(static_cast<int>(std::bit_width(breaks_.size())) + kBucketsPerBreakBits,
                              kFewestBucketBits, kMostBucketBits);
  shift_ = 32 - bits;
  buckets_.assign(std::size_t{1} << bits, 0);
  const std::size_t n = breaks_.size();
  std::size_t j = 0;  // breaks at or below the bucket's first state
  for (std::size_t b = 0; b < buckets_.size(); ++b) {
    const std::uint64_t first = static_cast<std::uint64_t>(b) << shift_;
    const std::uint64_t last = first + (std::uint64_t{1} << shift_) - 1;
    while (j < n && breaks_[j] <= first) ++j;
    const bool inside = j < n && breaks_[j] <= last;
    buckets_[b] = inside ? ~static_cast<std::int32_t>(j) : levels_[j];
    if (inside) insideShare_ += 1.0;
  }
  insideShare_ /= static_cast<double>(buckets_.size());
}

void FillSteps(const StateSteps& table, std::uint32_t& state, int* out, int count) {
  if (count <= 0) return;
  if (table.InsideShare() < kGatherInsideShare) {
    FillGathered(table.Read(), state, out, count);
  } else {
    FillStepLanes(table.Read(), state, out, count);
  }
  state *= JumpMultiplier(static_cast<std::uint64_t>(count));
}

void FillStepsGathered(const StateSteps& table, std::uint32_t& state, int* out, int count) {
  if (count <= 0) return;
  FillGathered(table.Read(), state, out, count);
  state *= JumpMultiplier(static_cast<std::uint64_t>(count));
}
