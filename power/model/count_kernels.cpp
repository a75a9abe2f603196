#include "power/model/count_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define POWER_COUNT_X86 1
#include <immintrin.h>
#endif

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
// Thresholds are taken B at a time, each state loaded once for all B; a
// comparison's mask is subtracted from (AVX2) or counted into (AVX-512) the
// threshold's own accumulator, so no chain waits on another.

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

template <int B>
__attribute__((target("avx512f"))) void AboveBlockAvx512(const std::uint32_t* states, int count,
                                                         const std::uint32_t* thresholds,
                                                         std::int32_t* above) {
  const __m512i one = _mm512_set1_epi32(1);
  __m512i t[B];
  __m512i acc[B];
  for (int b = 0; b < B; ++b) {
    t[b] = _mm512_set1_epi32(static_cast<int>(thresholds[b]));
    acc[b] = _mm512_setzero_si512();
  }
  int v = 0;
  for (; v + 16 <= count; v += 16) {
    const __m512i s = _mm512_loadu_si512(states + v);
    for (int b = 0; b < B; ++b) {
      acc[b] = _mm512_mask_add_epi32(acc[b], _mm512_cmpge_epu32_mask(s, t[b]), acc[b], one);
    }
  }
  if (v < count) {
    // The last states, the lanes past them masked off.
    const __mmask16 live = static_cast<__mmask16>((1u << (count - v)) - 1u);
    const __m512i s = _mm512_maskz_loadu_epi32(live, states + v);
    for (int b = 0; b < B; ++b) {
      acc[b] = _mm512_mask_add_epi32(acc[b], _mm512_mask_cmpge_epu32_mask(live, s, t[b]), acc[b], one);
    }
  }
  for (int b = 0; b < B; ++b) above[b] += _mm512_reduce_add_epi32(acc[b]);
}

template <int B, class Block>
void ByBlocks(const std::uint32_t* states, int count, const std::uint32_t* thresholds, int thresholdCount,
              std::int32_t* above, Block block) {
  int j = 0;
  for (; j + B <= thresholdCount; j += B)
    block.template operator()<B>(states, count, thresholds + j, above + j);
  for (; j < thresholdCount; ++j) block.template operator()<1>(states, count, thresholds + j, above + j);
}
#endif

}  // namespace

void CountAbove(const std::uint32_t* states, int count, const std::uint32_t* thresholds, int thresholdCount,
                std::int32_t* above) {
#if POWER_COUNT_X86
  switch (ActiveLaneIsa()) {
    case LaneIsa::kAvx512:
      // Eight thresholds and their accumulators beside the state: 17 of 32 registers.
      ByBlocks<8>(states, count, thresholds, thresholdCount, above,
                  []<int B>(const std::uint32_t* s, int c, const std::uint32_t* t, std::int32_t* a) {
                    AboveBlockAvx512<B>(s, c, t, a);
                  });
      return;
    case LaneIsa::kAvx2:
      // Six, with the bias and the state: 14 of 16.
      ByBlocks<6>(states, count, thresholds, thresholdCount, above,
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
