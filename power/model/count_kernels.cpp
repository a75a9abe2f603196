#include "power/model/count_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define POWER_COUNT_X86 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <utility>

#include "power/model/p_values.h"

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

// The thresholds in as few passes over the states as blocks of at most Max
// allow, the blocks as even as they can be.
template <int Max, class Block>
void ByBlocks(const std::uint32_t* states, int count, const std::uint32_t* thresholds, int thresholdCount,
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
#endif

}  // namespace

void CountAbove(const std::uint32_t* states, int count, const std::uint32_t* thresholds, int thresholdCount,
                std::int32_t* above) {
#if POWER_COUNT_X86
  switch (ActiveLaneIsa()) {
    case LaneIsa::kAvx512:
      // Eight thresholds and two vectors of states: 10 of 32 registers.
      ByBlocks<8>(states, count, thresholds, thresholdCount, above,
                  []<int B>(const std::uint32_t* s, int c, const std::uint32_t* t, std::int32_t* a) {
                    AboveBlockAvx512<B>(s, c, t, a);
                  });
      return;
    case LaneIsa::kAvx2:
      // Five, with their accumulators, the bias and the state: 12 of 16 (six spill).
      ByBlocks<5>(states, count, thresholds, thresholdCount, above,
                  []<int B>(const std::uint32_t* s, int c, const std::uint32_t* t, std::int32_t* a) {
                    AboveBlockAvx2<B>(s, c, t, a);
                  });
      return;
    case LaneIsa::kPortable:
      break;
  }
#endif
  CountAbovePortable(states, count, thresholds, thresholdCount, above);
}

}  // namespace kernel

bool CountSampleFast(Stacks& stacks, Generator& generator) {
  return kernel::WithStateRule(stacks, generator, [&](const MaxLanes& lanes, const auto& rule, bool) {
    g_randomState =
        kernel::CountSample(lanes, rule, nullptr, stacks.sampleSize, g_randomState, stacks.counts.data());
  });
}
