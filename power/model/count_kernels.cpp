#include "power/model/count_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define POWER_COUNT_X86 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <type_traits>
#include <utility>

#include "power/model/p_values.h"
#if POWER_COUNT_X86
#include "power/model/state_keys_avx512.h"
#endif

namespace kernel {
namespace {

void CountAbovePortable(const std::uint32_t* states, int count, const std::uint32_t* thresholds,
                        int thresholdCount, std::int32_t* above) {
  for (int j = 0; j < thresholdCount; ++j) {
    const std::uint32_t t = thresholds[j];
    std::int32_t n = 0;
    for (int v = 0; v < count; ++v) n += states[v] >= t ? 1 : 0;
    above[j] += n;
  }
}

#if POWER_COUNT_X86
// GCC 12's _mm512_max_epu32 passes the builtin an undefined source that it
// masks off entirely, and warns of it wherever it is inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Thresholds are taken B at a time, each state loaded once for all B, and
// each threshold counted in its own accumulator, so no chain waits on another.

// AVX2 compares signed: a state and a threshold less one, both moved by 2^31,
// compare as the unsigned originals (every threshold is at least 1).
template <int B>
__attribute__((target("avx2"))) void AboveBlockAvx2(const std::uint32_t* states, int count,
                                                    const std::uint32_t* thresholds, std::int32_t* above) {
  const __m256i bias = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  __m256i t[B];
  __m256i acc[B];
  for (int b = 0; b < B; ++b) {
    t[b] = _mm256_set1_epi32(static_cast<int>((thresholds[b] - 1u) ^ 0x80000000u));
    acc[b] = _mm256_setzero_si256();
  }
  int v = 0;
  for (; v + 8 <= count; v += 8) {
    const __m256i s =
        _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + v)), bias);
    for (int b = 0; b < B; ++b) acc[b] = _mm256_sub_epi32(acc[b], _mm256_cmpgt_epi32(s, t[b]));
  }
  for (int b = 0; b < B; ++b) {
    const __m256i a = acc[b];
    __m128i h = _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
    h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
    std::int32_t n = _mm_cvtsi128_si32(h);
    for (int r = v; r < count; ++r) n += states[r] >= thresholds[b] ? 1 : 0;
    above[b] += n;
  }
}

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

// The thresholds in as few passes over the states as blocks of at most Max
// allow, the blocks as even as they can be.
template <int Max, class States, class Block>
void ByBlocks(States states, int count, const std::uint32_t* thresholds, int thresholdCount,
              std::int32_t* above, Block block) {
  if (thresholdCount <= 0) return;
  const int passes = (thresholdCount + Max - 1) / Max;
  int j = 0;
  for (int p = 0; p < passes; ++p) {
    const int width = (thresholdCount - j + (passes - p) - 1) / (passes - p);
    [&]<int... W>(std::integer_sequence<int, W...>) {
      ((width == W + 1 ? block.template operator()<W + 1>(states, count, thresholds + j, above + j) : void()),
       ...);
    }
    (std::make_integer_sequence<int, Max>{});
    j += width;
  }
}
#pragma GCC diagnostic pop
#endif

}  // namespace

void CountAbove(const std::uint32_t* states, int count, const StateThresholds& thresholds,
                std::int32_t* above) {
  const std::uint32_t* t = thresholds.thresholds();
  const int thresholdCount = thresholds.count();
#if POWER_COUNT_X86
  switch (ActiveLaneIsa()) {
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
      // Eight thresholds and two vectors of states: 10 of 32 registers.
      ByBlocks<8>(states, count, t, thresholdCount, above,
                  []<int B>(const std::uint32_t* s, int c, const std::uint32_t* first, std::int32_t* a) {
                    AboveBlockAvx512<B>(s, c, first, a);
                  });
      return;
    case LaneIsa::kAvx2:
      // Five, with their accumulators, the bias and the state: 12 of 16 (six spill).
      ByBlocks<5>(states, count, t, thresholdCount, above,
                  []<int B>(const std::uint32_t* s, int c, const std::uint32_t* first, std::int32_t* a) {
                    AboveBlockAvx2<B>(s, c, first, a);
                  });
      return;
    case LaneIsa::kPortable:
      break;
  }
#endif
  CountAbovePortable(states, count, t, thresholdCount, above);
}

bool CountDrawnAbove(std::uint32_t& state, int count, const StateThresholds& thresholds,
                     std::int32_t* above) {
#if POWER_COUNT_X86
  if (ActiveLaneIsa() != LaneIsa::kAvx512 || !thresholds.halves().usable) return false;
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
