#include "power/model/lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#define POWER_LANES_X86 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "common/uniform.h"

namespace {

// Offsets 1..32 within one variate.
constexpr int kWide = 32;
constexpr LaneJumps<kWide> kPowers;
constexpr std::uint32_t kJumpWide = JumpMultiplier(kWide);

// One variate of `draws` draws after `base`, one draw at a time.
inline std::uint32_t MaxOne(std::uint32_t base, int draws) {
  std::uint32_t s = base;
  std::uint32_t best = 0;
  for (int i = 0; i < draws; ++i) {
    s = StepState(s);
    best = std::max(best, s);
  }
  return best;
}

}  // namespace

MaxLanes::MaxLanes(int draws) : draws_(std::max(draws, 1)) {
  jump_ = JumpMultiplier(static_cast<std::uint64_t>(draws_));
  groupJump_ = PowMod32(jump_, kGroup);
  std::uint32_t m = 1u;
  for (int j = 0; j < kGroup; ++j) {
    laneStart_[j] = m;
    m *= jump_;
  }
}

std::uint32_t MaxLanes::Run(std::uint32_t state, int count, std::uint32_t* out) const {
  if (ActiveLaneIsa() >= LaneIsa::kAvx2) return RunAvx2(state, count, out);
  return RunPortable(state, count, out);
}

std::uint32_t MaxLanes::RunPortable(std::uint32_t state, int count, std::uint32_t* out) const {
  int v = 0;
  for (; v + kGroup <= count; v += kGroup) {
    std::uint32_t lane[kGroup];
    std::uint32_t best[kGroup];
    for (int j = 0; j < kGroup; ++j) {
      lane[j] = state * laneStart_[j];
      best[j] = 0;
    }
    for (int i = 0; i < draws_; ++i) {
      for (int j = 0; j < kGroup; ++j) {
        lane[j] = StepState(lane[j]);
        best[j] = std::max(best[j], lane[j]);
      }
    }
    std::copy(best, best + kGroup, out + v);
    state *= groupJump_;
  }
  for (; v < count; ++v) {
    out[v] = MaxOne(state, draws_);
    state *= jump_;
  }
  return state;
}

#if POWER_LANES_X86
namespace {

__attribute__((target("avx2"))) inline __m256i Load(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline std::uint32_t HorizontalMax(__m256i v) {
  __m128i m = _mm_max_epu32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_max_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(m));
}

// One variate of many draws: 32 consecutive offsets at a time.
__attribute__((target("avx2"))) std::uint32_t MaxOneAvx2(std::uint32_t base, int draws) {
  const __m256i b = _mm256_set1_epi32(static_cast<int>(base));
  __m256i v0 = _mm256_mullo_epi32(b, Load(kPowers.m));
  __m256i v1 = _mm256_mullo_epi32(b, Load(kPowers.m + 8));
  __m256i v2 = _mm256_mullo_epi32(b, Load(kPowers.m + 16));
  __m256i v3 = _mm256_mullo_epi32(b, Load(kPowers.m + 24));
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
  const __m256i step = _mm256_set1_epi32(static_cast<int>(kJumpWide));
  for (int c = draws / kWide; c > 0; --c) {
    a0 = _mm256_max_epu32(a0, v0);
    a1 = _mm256_max_epu32(a1, v1);
    a2 = _mm256_max_epu32(a2, v2);
    a3 = _mm256_max_epu32(a3, v3);
    v0 = _mm256_mullo_epi32(v0, step);
    v1 = _mm256_mullo_epi32(v1, step);
    v2 = _mm256_mullo_epi32(v2, step);
    v3 = _mm256_mullo_epi32(v3, step);
  }
  const int rest = draws % kWide;
  if (rest != 0) {
    // Lanes past the last draw are zeroed, which no maximum notices.
    const __m256i r = _mm256_set1_epi32(rest);
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i eight = _mm256_set1_epi32(8);
    const __m256i i1 = _mm256_add_epi32(index, eight);
    const __m256i i2 = _mm256_add_epi32(i1, eight);
    const __m256i i3 = _mm256_add_epi32(i2, eight);
    a0 = _mm256_max_epu32(a0, _mm256_and_si256(v0, _mm256_cmpgt_epi32(r, index)));
    a1 = _mm256_max_epu32(a1, _mm256_and_si256(v1, _mm256_cmpgt_epi32(r, i1)));
    a2 = _mm256_max_epu32(a2, _mm256_and_si256(v2, _mm256_cmpgt_epi32(r, i2)));
    a3 = _mm256_max_epu32(a3, _mm256_and_si256(v3, _mm256_cmpgt_epi32(r, i3)));
  }
  return HorizontalMax(_mm256_max_epu32(_mm256_max_epu32(a0, a1), _mm256_max_epu32(a2, a3)));
}

}  // namespace

__attribute__((target("avx2"))) std::uint32_t MaxLanes::RunAvx2(std::uint32_t state, int count,
                                                                std::uint32_t* out) const {
  constexpr std::size_t kVectors = kGroup / 8;
  __m256i q[kVectors];
  for (std::size_t j = 0; j < kVectors; ++j) q[j] = Load(&laneStart_[8 * j]);
  const __m256i step = _mm256_set1_epi32(static_cast<int>(kUniformMultiplier));
  int v = 0;
  for (; v + kGroup <= count; v += kGroup) {
    const __m256i b = _mm256_set1_epi32(static_cast<int>(state));
    __m256i lane[kVectors];
    __m256i best[kVectors];
    for (std::size_t j = 0; j < kVectors; ++j) {
      lane[j] = _mm256_mullo_epi32(b, q[j]);
      best[j] = _mm256_setzero_si256();
    }
    for (int i = 0; i < draws_; ++i) {
      for (std::size_t j = 0; j < kVectors; ++j) {
        lane[j] = _mm256_mullo_epi32(lane[j], step);
        best[j] = _mm256_max_epu32(best[j], lane[j]);
      }
    }
    for (std::size_t j = 0; j < kVectors; ++j) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(&out[static_cast<std::size_t>(v) + 8 * j]), best[j]);
    }
    state *= groupJump_;
  }
  for (; v < count; ++v) {
    out[v] = draws_ >= 8 ? MaxOneAvx2(state, draws_) : MaxOne(state, draws_);
    state *= jump_;
  }
  return state;
}
#else
std::uint32_t MaxLanes::RunAvx2(std::uint32_t state, int count, std::uint32_t* out) const {
  return RunPortable(state, count, out);
}
#endif
