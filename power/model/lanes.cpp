#include "power/model/lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#define POWER_LANES_X86 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstddef>

#include "common/uniform.h"
#if POWER_LANES_X86
#include "power/model/state_keys_avx512.h"
#endif

namespace {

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
  groupJump_[0] = PowMod32(jump_, kGroupPortable);
  groupJump_[1] = PowMod32(jump_, kGroupAvx2);
  groupJump_[2] = PowMod32(jump_, kGroupAvx512);
  std::uint32_t m = kUniformMultiplier;
  for (int j = 0; j < kGroupAvx512; ++j) {
    laneFirst_[j] = m;
    m *= jump_;
  }
}

std::uint32_t MaxLanes::Run(std::uint32_t state, int count, std::uint32_t* out) const {
  switch (HandWrittenLaneIsa()) {
    case LaneIsa::kAvx512:
      return RunAvx512(state, count, out);
    case LaneIsa::kAvx2:
      return RunAvx2(state, count, out);
    default:
      break;
  }
  return RunPortable(state, count, out);
}

std::uint32_t MaxLanes::RunPortable(std::uint32_t state, int count, std::uint32_t* out) const {
  int v = 0;
  for (; v + kGroupPortable <= count; v += kGroupPortable) {
    std::uint32_t lane[kGroupPortable];
    std::uint32_t best[kGroupPortable];
    for (int j = 0; j < kGroupPortable; ++j) best[j] = lane[j] = state * laneFirst_[j];
    for (int i = 1; i < draws_; ++i) {
      for (int j = 0; j < kGroupPortable; ++j) {
        lane[j] = StepState(lane[j]);
        best[j] = std::max(best[j], lane[j]);
      }
    }
    std::copy(best, best + kGroupPortable, out + v);
    state *= groupJump_[0];
  }
  for (; v < count; ++v) {
    out[v] = MaxOne(state, draws_);
    state *= jump_;
  }
  return state;
}

#if POWER_LANES_X86
// GCC 12's _mm512_max_epu32 passes the builtin an undefined source that it
// masks off entirely, and warns of it wherever it is inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace {

constexpr std::size_t kMaxChains = MaxLanes::kGroupAvx512 / 16;

// Offsets 1..64 within one variate, for variates whose draws fill many lanes.
constexpr LaneJumps<64> kPowers;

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
  constexpr int kWide = 32;
  const __m256i b = _mm256_set1_epi32(static_cast<int>(base));
  __m256i v0 = _mm256_mullo_epi32(b, Load(kPowers.m));
  __m256i v1 = _mm256_mullo_epi32(b, Load(kPowers.m + 8));
  __m256i v2 = _mm256_mullo_epi32(b, Load(kPowers.m + 16));
  __m256i v3 = _mm256_mullo_epi32(b, Load(kPowers.m + 24));
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
  const __m256i step = _mm256_set1_epi32(static_cast<int>(JumpMultiplier(kWide)));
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

// One variate of many draws: 64 consecutive offsets at a time.
__attribute__((target("avx512f"))) std::uint32_t MaxOneAvx512(std::uint32_t base, int draws) {
  constexpr int kWide = 64;
  const __m512i b = _mm512_set1_epi32(static_cast<int>(base));
  __m512i v0 = _mm512_mullo_epi32(b, _mm512_loadu_si512(kPowers.m));
  __m512i v1 = _mm512_mullo_epi32(b, _mm512_loadu_si512(kPowers.m + 16));
  __m512i v2 = _mm512_mullo_epi32(b, _mm512_loadu_si512(kPowers.m + 32));
  __m512i v3 = _mm512_mullo_epi32(b, _mm512_loadu_si512(kPowers.m + 48));
  __m512i a0 = _mm512_setzero_si512(), a1 = a0, a2 = a0, a3 = a0;
  const __m512i step = _mm512_set1_epi32(static_cast<int>(JumpMultiplier(kWide)));
  for (int c = draws / kWide; c > 0; --c) {
    a0 = _mm512_max_epu32(a0, v0);
    a1 = _mm512_max_epu32(a1, v1);
    a2 = _mm512_max_epu32(a2, v2);
    a3 = _mm512_max_epu32(a3, v3);
    v0 = _mm512_mullo_epi32(v0, step);
    v1 = _mm512_mullo_epi32(v1, step);
    v2 = _mm512_mullo_epi32(v2, step);
    v3 = _mm512_mullo_epi32(v3, step);
  }
  // Offsets past the last draw are left out of the maxima by the masks.
  const int rest = draws % kWide;
  auto part = [rest](int first) -> __mmask16 {
    const int n = std::clamp(rest - first, 0, 16);
    return static_cast<__mmask16>((1u << n) - 1u);
  };
  a0 = _mm512_mask_max_epu32(a0, part(0), a0, v0);
  a1 = _mm512_mask_max_epu32(a1, part(16), a1, v1);
  a2 = _mm512_mask_max_epu32(a2, part(32), a2, v2);
  a3 = _mm512_mask_max_epu32(a3, part(48), a3, v3);
  const __m512i a = _mm512_max_epu32(_mm512_max_epu32(a0, a1), _mm512_max_epu32(a2, a3));
  return HorizontalMax(_mm256_max_epu32(_mm512_castsi512_si256(a), _mm512_extracti64x4_epi64(a, 1)));
}

// lane *= step and best = max(best, lane) for the eight chains, in place: GCC
// 12 puts each product in a register of its own and copies it back, an
// instruction more a draw, which the counting beside the draws waits for.
#define POWER_STEP(j) "vpmulld %[s], %[l" #j "], %[l" #j "]\n\tvpmaxud %[l" #j "], %[b" #j "], %[b" #j "]\n\t"
#define POWER_CHAIN(j) [l##j] "+v"(lane[j]), [b##j] "+v"(best[j])
__attribute__((target("avx512f"), always_inline)) inline void StepAll(__m512i (&lane)[kMaxChains],
                                                                      __m512i (&best)[kMaxChains],
                                                                      __m512i step) {
  // Four chains a statement: an asm takes at most 30 operands.
  asm(POWER_STEP(0) POWER_STEP(1) POWER_STEP(2) POWER_STEP(3)
      : POWER_CHAIN(0), POWER_CHAIN(1), POWER_CHAIN(2), POWER_CHAIN(3)
      : [s] "v"(step));
  asm(POWER_STEP(4) POWER_STEP(5) POWER_STEP(6) POWER_STEP(7)
      : POWER_CHAIN(4), POWER_CHAIN(5), POWER_CHAIN(6), POWER_CHAIN(7)
      : [s] "v"(step));
}
#undef POWER_STEP
#undef POWER_CHAIN

}  // namespace

// Six chains: with their maxima and the step, 13 of the 16 registers; eight
// would spill in the inner loop.
__attribute__((target("avx2"))) std::uint32_t MaxLanes::RunAvx2(std::uint32_t state, int count,
                                                                std::uint32_t* out) const {
  constexpr std::size_t kChains = kGroupAvx2 / 8;
  const __m256i step = _mm256_set1_epi32(static_cast<int>(kUniformMultiplier));
  const std::uint32_t groupJump = groupJump_[1];
  int v = 0;
  for (; v + kGroupAvx2 <= count; v += kGroupAvx2) {
    const __m256i b = _mm256_set1_epi32(static_cast<int>(state));
    __m256i lane[kChains];
    __m256i best[kChains];
    for (std::size_t j = 0; j < kChains; ++j)
      best[j] = lane[j] = _mm256_mullo_epi32(b, Load(&laneFirst_[8 * j]));
    for (int i = 1; i < draws_; ++i) {
      for (std::size_t j = 0; j < kChains; ++j) {
        lane[j] = _mm256_mullo_epi32(lane[j], step);
        best[j] = _mm256_max_epu32(best[j], lane[j]);
      }
    }
    for (std::size_t j = 0; j < kChains; ++j) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + v + 8 * j), best[j]);
    }
    state *= groupJump;
  }
  for (; v < count; ++v) {
    out[v] = draws_ >= 8 ? MaxOneAvx2(state, draws_) : MaxOne(state, draws_);
    state *= jump_;
  }
  return state;
}

// Eight chains: with their maxima and the step, 17 of the 32 registers.
__attribute__((target("avx512f"))) std::uint32_t MaxLanes::RunAvx512(std::uint32_t state, int count,
                                                                     std::uint32_t* out) const {
  constexpr std::size_t kChains = kMaxChains;
  const __m512i step = _mm512_set1_epi32(static_cast<int>(kUniformMultiplier));
  const std::uint32_t groupJump = groupJump_[2];
  int v = 0;
  for (; v + kGroupAvx512 <= count; v += kGroupAvx512) {
    const __m512i b = _mm512_set1_epi32(static_cast<int>(state));
    __m512i lane[kChains];
    __m512i best[kChains];
    for (std::size_t j = 0; j < kChains; ++j)
      best[j] = lane[j] = _mm512_mullo_epi32(b, _mm512_loadu_si512(&laneFirst_[16 * j]));
    for (int i = 1; i < draws_; ++i) StepAll(lane, best, step);
    for (std::size_t j = 0; j < kChains; ++j) _mm512_storeu_si512(out + v + 16 * j, best[j]);
    state *= groupJump;
  }
  for (; v < count; ++v) {
    out[v] = draws_ >= 16 ? MaxOneAvx512(state, draws_) : MaxOne(state, draws_);
    state *= jump_;
  }
  return state;
}

namespace {

// above[j] += the lanes of the eight vectors at or above thresholds[j].
__attribute__((target("avx512f,popcnt"))) inline void AboveOne(const __m512i (&v)[kMaxChains],
                                                               std::uint32_t t, std::int32_t& above) {
  const __m512i tv = _mm512_set1_epi32(static_cast<int>(t));
  std::uint32_t n = 0;
  for (const __m512i& x : v)
    n += static_cast<std::uint32_t>(__builtin_popcount(_mm512_cmpge_epu32_mask(x, tv)));
  above += static_cast<std::int32_t>(n);
}

}  // namespace

// The largest states of one group are compared with the thresholds while the
// next group draws, one threshold a draw: the multiplies leave the compares
// and counts room beside them. The first group's "previous" states are 0,
// below every threshold.
__attribute__((target("avx512f,popcnt"))) int MaxLanes::RunAboveAvx512(std::uint32_t& state, int count,
                                                                       const std::uint32_t* thresholds,
                                                                       int thresholdCount,
                                                                       std::int32_t* above) const {
  const __m512i step = _mm512_set1_epi32(static_cast<int>(kUniformMultiplier));
  const std::uint32_t groupJump = groupJump_[2];
  const int counted = std::min(draws_ - 1, thresholdCount);
  __m512i previous[kMaxChains];
  for (__m512i& p : previous) p = _mm512_setzero_si512();
  int v = 0;
  for (; v + kGroupAvx512 <= count; v += kGroupAvx512) {
    const __m512i b = _mm512_set1_epi32(static_cast<int>(state));
    __m512i lane[kMaxChains];
    __m512i best[kMaxChains];
    for (std::size_t j = 0; j < kMaxChains; ++j)
      best[j] = lane[j] = _mm512_mullo_epi32(b, _mm512_loadu_si512(&laneFirst_[16 * j]));
    int i = 1;
    for (; i <= counted; ++i) {
      StepAll(lane, best, step);
      AboveOne(previous, thresholds[i - 1], above[i - 1]);
    }
    for (; i < draws_; ++i) StepAll(lane, best, step);
    for (int k = counted; k < thresholdCount; ++k) AboveOne(previous, thresholds[k], above[k]);
    for (std::size_t j = 0; j < kMaxChains; ++j) previous[j] = best[j];
    state *= groupJump;
  }
  for (int k = 0; k < thresholdCount; ++k) AboveOne(previous, thresholds[k], above[k]);
  return v;
}

namespace {

// above += the lanes of the four vectors of keys above the limit.
__attribute__((target("avx512f,avx512bw,popcnt"))) inline void KeysAboveOne(
    const __m512i (&k)[kMaxChains / 2], std::uint16_t limit, std::int32_t& above) {
  const __m512i g = _mm512_set1_epi16(static_cast<short>(limit));
  std::uint32_t n = 0;
  for (const __m512i& x : k)
    n += static_cast<std::uint32_t>(__builtin_popcount(_mm512_cmpgt_epu16_mask(x, g)));
  above += static_cast<std::int32_t>(n);
}

}  // namespace

// As RunAboveAvx512, the states of a group turned into 16-bit keys when it is
// drawn (StateThresholds::Halves), half the compares. A group with a state on
// the key of an inexact threshold is counted in full at once, its keys left 0,
// above no limit.
template <bool Windowed>
__attribute__((target("avx512f,avx512bw,popcnt"))) int MaxLanes::RunAboveKeysAvx512(
    std::uint32_t& state, int count, const std::uint32_t* thresholds, int thresholdCount, std::int32_t* above,
    const StateThresholds::Halves& h) const {
  const __m512i step = _mm512_set1_epi32(static_cast<int>(kUniformMultiplier));
  const std::uint32_t groupJump = groupJump_[2];
  const int counted = std::min(draws_ - 1, thresholdCount);
  constexpr std::size_t kKeys = kMaxChains / 2;
  __m512i keys[kKeys];
  for (__m512i& k : keys) k = _mm512_setzero_si512();
  int v = 0;
  for (; v + kGroupAvx512 <= count; v += kGroupAvx512) {
    const __m512i b = _mm512_set1_epi32(static_cast<int>(state));
    __m512i lane[kMaxChains];
    __m512i best[kMaxChains];
    for (std::size_t j = 0; j < kMaxChains; ++j)
      best[j] = lane[j] = _mm512_mullo_epi32(b, _mm512_loadu_si512(&laneFirst_[16 * j]));
    int i = 1;
    for (; i <= counted; ++i) {
      StepAll(lane, best, step);
      KeysAboveOne(keys, h.limit[i - 1], above[i - 1]);
    }
    for (; i < draws_; ++i) StepAll(lane, best, step);
    for (int k = counted; k < thresholdCount; ++k) KeysAboveOne(keys, h.limit[k], above[k]);
    // The keys of this group, and whether any shares an inexact threshold's.
    const StateKeyLanes<Windowed> keyLanes(h);
    __mmask32 shared = 0;
    for (std::size_t q = 0; q < kKeys; ++q) {
      keys[q] = keyLanes.Keys(best[2 * q], best[2 * q + 1]);
      shared |= keyLanes.Shared(keys[q]);
    }
    if (shared != 0) [[unlikely]] {
      for (int k = 0; k < thresholdCount; ++k) AboveOne(best, thresholds[k], above[k]);
      for (__m512i& k : keys) k = _mm512_setzero_si512();
    }
    state *= groupJump;
  }
  for (int k = 0; k < thresholdCount; ++k) KeysAboveOne(keys, h.limit[k], above[k]);
  return v;
}
#pragma GCC diagnostic pop
#endif

int MaxLanes::RunAbove(std::uint32_t& state, int count, const std::uint32_t* thresholds, int thresholdCount,
                       std::int32_t* above, const StateThresholds::Halves* keys) const {
  if (HandWrittenLaneIsa() != LaneIsa::kAvx512) return 0;
#if POWER_LANES_X86
  // The keys of a group cost about what four thresholds compared in full do.
  if (keys != nullptr && keys->usable && thresholdCount >= kKeysMinThresholds) {
    return keys->shift == 16
               ? RunAboveKeysAvx512<false>(state, count, thresholds, thresholdCount, above, *keys)
               : RunAboveKeysAvx512<true>(state, count, thresholds, thresholdCount, above, *keys);
  }
#endif
  return RunAboveAvx512(state, count, thresholds, thresholdCount, above);
}

#if !POWER_LANES_X86
std::uint32_t MaxLanes::RunAvx2(std::uint32_t state, int count, std::uint32_t* out) const {
  return RunPortable(state, count, out);
}
std::uint32_t MaxLanes::RunAvx512(std::uint32_t state, int count, std::uint32_t* out) const {
  return RunPortable(state, count, out);
}
int MaxLanes::RunAboveAvx512(std::uint32_t&, int, const std::uint32_t*, int, std::int32_t*) const {
  return 0;
}
template <bool Windowed>
int MaxLanes::RunAboveKeysAvx512(std::uint32_t&, int, const std::uint32_t*, int, std::int32_t*,
                                 const StateThresholds::Halves&) const {
  return 0;
}
#endif
