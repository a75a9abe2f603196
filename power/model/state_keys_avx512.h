// The 16-bit keys of 32 states in one vector (StateThresholds::Halves) and
// the two table lookups that find a state on the key of an inexact
// threshold, shared by the AVX-512 counting kernels of count_kernels.cpp and
// lanes.cpp. For x86 translation units only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "power/model/state_cells.h"

// Keys that are not the high halves (Windowed) take a maximum and a shift
// more. The counting kernels hold one of these in registers for a whole run.
template <bool Windowed>
struct StateKeyLanes {
  __m512i lowWords;
  __m512i floor;
  __m512i floorKey;
  __m128i shift;
  __m512i table0Lo;
  __m512i table0Hi;
  __m512i table1Lo;
  __m512i table1Hi;
  __m512i m0;
  __m512i m1;

  __attribute__((target("avx512f,avx512bw"))) explicit StateKeyLanes(const StateThresholds::Halves& h) {
    alignas(64) static constexpr std::uint16_t kLowWords[32] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20,
                                                                22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42,
                                                                44, 46, 48, 50, 52, 54, 56, 58, 60, 62};
    lowWords = _mm512_load_si512(kLowWords);
    floor = _mm512_set1_epi32(static_cast<int>(h.floorKey << h.shift));
    floorKey = _mm512_set1_epi16(static_cast<short>(h.floorKey));
    shift = _mm_cvtsi32_si128(h.shift);
    table0Lo = _mm512_load_si512(h.table[0]);
    table0Hi = _mm512_load_si512(h.table[0] + 32);
    table1Lo = _mm512_load_si512(h.table[1]);
    table1Hi = _mm512_load_si512(h.table[1] + 32);
    m0 = _mm512_set1_epi16(static_cast<short>(h.multiplier[0]));
    m1 = _mm512_set1_epi16(static_cast<short>(h.multiplier[1]));
  }

  // StateThresholds::Key of the 32 states of lo and hi, in some order: the
  // order of the states does not change their counts.
  __attribute__((target("avx512f,avx512bw"))) __m512i Keys(__m512i lo, __m512i hi) const {
    if constexpr (Windowed) {
      const __m512i a = _mm512_srl_epi32(_mm512_max_epu32(lo, floor), shift);
      const __m512i b = _mm512_srl_epi32(_mm512_max_epu32(hi, floor), shift);
      return _mm512_sub_epi16(_mm512_permutex2var_epi16(a, lowWords, b), floorKey);
    } else {
      // The high halves of lo in the low words, of hi in the high ones.
      return _mm512_mask_blend_epi16(0xAAAAAAAAu, _mm512_srli_epi32(lo, 16), hi);
    }
  }

  // The words of w that are the key of an inexact threshold.
  __attribute__((target("avx512f,avx512bw"))) __mmask32 Shared(__m512i w) const {
    const __m512i i0 = _mm512_srli_epi16(_mm512_mullo_epi16(w, m0), 10);
    const __m512i i1 = _mm512_srli_epi16(_mm512_mullo_epi16(w, m1), 10);
    return _mm512_cmpeq_epi16_mask(_mm512_permutex2var_epi16(table0Lo, i0, table0Hi), w) |
           _mm512_cmpeq_epi16_mask(_mm512_permutex2var_epi16(table1Lo, i1, table1Hi), w);
  }
};
