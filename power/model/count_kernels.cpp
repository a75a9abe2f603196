// The counting kernels, one source for every target (common/lanes_isa.h
// tells how such a kernel is written and dispatched).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "power/model/count_kernels.cpp"
#include "power/model/count_kernels.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "common/lane_traits-inl.h"
#include "power/model/p_values.h"

#if defined(__x86_64__) || defined(__i386__)
#define POWER_COUNT_X86 1
#include <immintrin.h>

#include "power/model/state_keys_avx512.h"
#endif

HWY_BEFORE_NAMESPACE();
namespace kernel::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using lanes::HWY_NAMESPACE::kMasksAreBits;
using lanes::HWY_NAMESPACE::kVectorRegisters;

// Thresholds are taken B at a time, each state loaded once for all B, and
// each threshold counted in its own counter, so no chain waits on another. A
// state is at or above t when it is above t - 1 (every threshold is at least
// 1), one unsigned compare.
template <int B>
void AboveBlock(const std::uint32_t* states, int count, const std::uint32_t* thresholds,
                std::int32_t* above) {
  const hn::ScalableTag<std::uint32_t> d;
  using V = hn::Vec<decltype(d)>;
  const int n = static_cast<int>(hn::Lanes(d));
  V t[B];
  for (int b = 0; b < B; ++b) t[b] = hn::Set(d, thresholds[b] - 1u);
  int v = 0;
  if constexpr (kMasksAreBits) {
    // Two vectors of states a round, each compare counted by a popcount
    // into general registers; the last states under a mask.
    std::size_t c[B] = {};
    for (; v + 2 * n <= count; v += 2 * n) {
      const V lo = hn::LoadU(d, states + v);
      const V hi = hn::LoadU(d, states + v + n);
      for (int b = 0; b < B; ++b)
        c[b] += hn::CountTrue(d, hn::Gt(lo, t[b])) + hn::CountTrue(d, hn::Gt(hi, t[b]));
    }
    for (; v < count; v += n) {
      const auto live = hn::FirstN(d, static_cast<std::size_t>(count - v));
      const V s = hn::MaskedLoad(live, d, states + v);
      for (int b = 0; b < B; ++b) c[b] += hn::CountTrue(d, hn::And(live, hn::Gt(s, t[b])));
    }
    for (int b = 0; b < B; ++b) above[b] += static_cast<std::int32_t>(c[b]);
  } else {
    // A compare's all-ones lanes subtracted from vector counters.
    V c[B];
    for (int b = 0; b < B; ++b) c[b] = hn::Zero(d);
    for (; v + n <= count; v += n) {
      const V s = hn::LoadU(d, states + v);
      for (int b = 0; b < B; ++b) c[b] = hn::Sub(c[b], hn::VecFromMask(d, hn::Gt(s, t[b])));
    }
    for (int b = 0; b < B; ++b) {
      std::uint32_t k = hn::GetLane(hn::SumOfLanes(d, c[b]));
      for (int r = v; r < count; ++r) k += states[r] >= thresholds[b] ? 1u : 0u;
      above[b] += static_cast<std::int32_t>(k);
    }
  }
}

// With bit masks: the thresholds and two vectors of states (10 registers).
// Otherwise the thresholds, their counters and the state, in 16 registers
// five (six spill), in 32 twelve.
constexpr int kAboveBlock = kMasksAreBits ? 8 : kVectorRegisters == 16 ? 5 : 12;

void CountAboveInFull(const std::uint32_t* states, int count, const std::uint32_t* thresholds,
                      int thresholdCount, std::int32_t* above) {
  ByBlocks<kAboveBlock>(states, count, thresholds, thresholdCount, above,
                        []<int B>(const std::uint32_t* s, int c, const std::uint32_t* first,
                                  std::int32_t* a) { AboveBlock<B>(s, c, first, a); });
}

}  // namespace kernel::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kernel {
namespace {

#if POWER_COUNT_X86
// GCC 12's _mm512_max_epu32 passes the builtin an undefined source that it
// masks off entirely, and warns of it wherever it is inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// AVX-512 compares 32 states with a threshold in two masks and counts their
// bits at once: the accumulators are general registers, and a block of eight
// leaves room for the loop's own.
template <int B>
__attribute__((target("avx512f,popcnt"))) void AboveBlockAvx512(const std::uint32_t* states, int count,
                                                                const std::uint32_t* thresholds,
                                                                std::int32_t* above) {
  __m512i t[B];
  std::uint32_t n[B];
  for (int b = 0; b < B; ++b) {
    t[b] = _mm512_set1_epi32(static_cast<int>(thresholds[b]));
    n[b] = 0;
  }
  int v = 0;
  for (; v + 32 <= count; v += 32) {
    const __m512i lo = _mm512_loadu_si512(states + v);
    const __m512i hi = _mm512_loadu_si512(states + v + 16);
    for (int b = 0; b < B; ++b) {
      const std::uint32_t bits = static_cast<std::uint32_t>(_mm512_cmpge_epu32_mask(lo, t[b])) |
                                 (static_cast<std::uint32_t>(_mm512_cmpge_epu32_mask(hi, t[b])) << 16);
      n[b] += static_cast<std::uint32_t>(__builtin_popcount(bits));
    }
  }
  for (; v < count; v += 16) {
    // The last states, the lanes past them masked off.
    const int left = std::min(count - v, 16);
    const __mmask16 live = static_cast<__mmask16>((1u << left) - 1u);
    const __m512i s = _mm512_maskz_loadu_epi32(live, states + v);
    for (int b = 0; b < B; ++b)
      n[b] += static_cast<std::uint32_t>(__builtin_popcount(_mm512_mask_cmpge_epu32_mask(live, s, t[b])));
  }
  for (int b = 0; b < B; ++b) above[b] += static_cast<std::int32_t>(n[b]);
}

// With 16-bit keys (StateThresholds::Halves): 32 states a comparison, after
// two table lookups that find the states sharing the key of an inexact
// threshold; a vector of 32 with such a state is compared in full. Keys that
// are not the high halves (Windowed) take a maximum and a shift more.
// States is a pointer to the states, or, for variates of one draw each
// (DrawnStates), the state before the first: the states are then drawn in the
// registers where they are counted and never stored.
struct DrawnStates {
  std::uint32_t before;
};
constexpr LaneJumps<32> kDrawPowers;

template <int B, bool Windowed, class States>
__attribute__((target("avx512f,avx512bw,popcnt"))) void AboveBlockHalves(States states, int count,
                                                                         const std::uint32_t* thresholds,
                                                                         const std::uint16_t* limits,
                                                                         const StateThresholds::Halves& h,
                                                                         std::int32_t* above) {
  constexpr bool kDrawn = std::is_same_v<States, DrawnStates>;
  const StateKeyLanes<Windowed> keys(h);
  __m512i g[B];
  std::uint32_t n[B];
  for (int b = 0; b < B; ++b) {
    g[b] = _mm512_set1_epi16(static_cast<short>(limits[b]));
    n[b] = 0;
  }
  __m512i nextLo = _mm512_setzero_si512();
  __m512i nextHi = nextLo;
  __m512i step = nextLo;
  if constexpr (kDrawn) {
    const __m512i before = _mm512_set1_epi32(static_cast<int>(states.before));
    nextLo = _mm512_mullo_epi32(before, _mm512_loadu_si512(kDrawPowers.m));
    nextHi = _mm512_mullo_epi32(before, _mm512_loadu_si512(kDrawPowers.m + 16));
    step = _mm512_set1_epi32(static_cast<int>(JumpMultiplier(32)));
  }
  int v = 0;
  for (; v + 32 <= count; v += 32) {
    __m512i lo;
    __m512i hi;
    if constexpr (kDrawn) {
      lo = nextLo;
      hi = nextHi;
      nextLo = _mm512_mullo_epi32(nextLo, step);
      nextHi = _mm512_mullo_epi32(nextHi, step);
    } else {
      lo = _mm512_loadu_si512(states + v);
      hi = _mm512_loadu_si512(states + v + 16);
    }
    const __m512i w = keys.Keys(lo, hi);
    const __mmask32 shared = keys.Shared(w);
    if (shared == 0) [[likely]] {
      for (int b = 0; b < B; ++b)
        n[b] += static_cast<std::uint32_t>(__builtin_popcount(_mm512_cmpgt_epu16_mask(w, g[b])));
    } else {
      for (int b = 0; b < B; ++b) {
        const __m512i t = _mm512_set1_epi32(static_cast<int>(thresholds[b]));
        const std::uint32_t bits = static_cast<std::uint32_t>(_mm512_cmpge_epu32_mask(lo, t)) |
                                   (static_cast<std::uint32_t>(_mm512_cmpge_epu32_mask(hi, t)) << 16);
        n[b] += static_cast<std::uint32_t>(__builtin_popcount(bits));
      }
    }
  }
  for (int b = 0; b < B; ++b) above[b] += static_cast<std::int32_t>(n[b]);
  if (v == count) return;
  if constexpr (kDrawn) {
    std::uint32_t rest[32];
    _mm512_storeu_si512(rest, nextLo);
    _mm512_storeu_si512(rest + 16, nextHi);
    AboveBlockAvx512<B>(rest, count - v, thresholds, above);
  } else {
    AboveBlockAvx512<B>(states + v, count - v, thresholds, above);
  }
}

#pragma GCC diagnostic pop
#endif

}  // namespace

HWY_EXPORT(CountAboveInFull);

void CountAbove(const std::uint32_t* states, int count, const StateThresholds& thresholds,
                std::int32_t* above) {
  const std::uint32_t* t = thresholds.thresholds();
  const int thresholdCount = thresholds.count();
#if POWER_COUNT_X86
  switch (HandWrittenLaneIsa()) {
    case LaneIsa::kAvx512:
      if (thresholds.halves().usable) {
        // Twelve limits, the tables, the multipliers and the states: 26 of 32
        // registers, and the floor, its key and the shift beside them.
        const StateThresholds::Halves& h = thresholds.halves();
        if (h.shift == 16) {
          ByBlocks<12>(
              states, count, t, thresholdCount, above,
              [&h, t]<int B>(const std::uint32_t* s, int c, const std::uint32_t* first, std::int32_t* a) {
                AboveBlockHalves<B, false>(s, c, first, h.limit + (first - t), h, a);
              });
        } else {
          ByBlocks<12>(
              states, count, t, thresholdCount, above,
              [&h, t]<int B>(const std::uint32_t* s, int c, const std::uint32_t* first, std::int32_t* a) {
                AboveBlockHalves<B, true>(s, c, first, h.limit + (first - t), h, a);
              });
        }
        return;
      }
      break;
    default:
      break;
  }
#endif
  HWY_DYNAMIC_DISPATCH(CountAboveInFull)(states, count, t, thresholdCount, above);
}

bool CountDrawnAbove(std::uint32_t& state, int count, const StateThresholds& thresholds,
                     std::int32_t* above) {
#if POWER_COUNT_X86
  if (HandWrittenLaneIsa() != LaneIsa::kAvx512 || !thresholds.halves().usable) return false;
  const std::uint32_t* t = thresholds.thresholds();
  const StateThresholds::Halves& h = thresholds.halves();
  // Each pass draws the same states again: two multiplies per 32 states.
  const DrawnStates drawn{state};
  if (h.shift == 16) {
    ByBlocks<12>(drawn, count, t, thresholds.count(), above,
                 [&h, t]<int B>(DrawnStates s, int c, const std::uint32_t* first, std::int32_t* a) {
                   AboveBlockHalves<B, false>(s, c, first, h.limit + (first - t), h, a);
                 });
  } else {
    ByBlocks<12>(drawn, count, t, thresholds.count(), above,
                 [&h, t]<int B>(DrawnStates s, int c, const std::uint32_t* first, std::int32_t* a) {
                   AboveBlockHalves<B, true>(s, c, first, h.limit + (first - t), h, a);
                 });
  }
  state *= JumpMultiplier(static_cast<std::uint64_t>(std::max(count, 0)));
  return true;
#else
  (void)state;
  (void)count;
  (void)thresholds;
  (void)above;
  return false;
#endif
}

}  // namespace kernel

bool CountSampleFast(Stacks& stacks, Generator& generator) {
  return kernel::WithStateRule(stacks, generator, [&](const MaxLanes& lanes, const auto& rule, bool) {
    g_randomState =
        kernel::CountSample(lanes, rule, nullptr, stacks.sampleSize, g_randomState, stacks.counts.data());
  });
}
#endif  // HWY_ONCE
