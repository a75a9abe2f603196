#include "geometric/model/exp_lanes.h"

#include <immintrin.h>

#include <cmath>

#include "common/lanes_isa.h"
#include "common/uniform.h"
#include "geometric/model/draw.h"

namespace {

// ln m for m in [sqrt(1/2), sqrt(2)] as 2 atanh(z), z = (m - 1) / (m + 1),
// |z| <= 0.1716: the series to z^15 leaves out less than
// 2 |z|^17 / 17 / (1 - z^2) < 1.2e-14, and the rounding of some twenty
// operations on numbers below 23 adds no more than 2^-44. With the ln 2 of
// the exponent, the error stays below 2^-40, kLaneLogError.
constexpr double kC3 = 1.0 / 3.0, kC5 = 1.0 / 5.0, kC7 = 1.0 / 7.0, kC9 = 1.0 / 9.0, kC11 = 1.0 / 11.0,
                 kC13 = 1.0 / 13.0, kC15 = 1.0 / 15.0;
constexpr double kLn2 = 0.6931471805599453094;
constexpr double kSqrt2 = 1.4142135623730951;

// The plain quotient is the library's ln u, within a unit of 2^-48 (|ln u| <
// 23), divided by ln(1 - p) with one rounding; the lanes' is their ln u, within
// 2^-40, times a rounded 1 / ln(1 - p), and then moved by the margin with one
// more rounding. Four roundings of numbers below 23 / |ln(1 - p)| add less
// than 2^-45 / |ln(1 - p)|: where the floors of y - margin and y + margin
// agree, the plain quotient lies between them.
double Margin(double logQ) { return 0x1p-39 / -logQ; }

__attribute__((target("avx2"))) inline __m256d LogLanes(__m256d u) {
  const __m256i bits = _mm256_castpd_si256(u);
  const __m256i mantissa = _mm256_set1_epi64x(0x000FFFFFFFFFFFFFLL);
  const __m256i one = _mm256_set1_epi64x(0x3FF0000000000000LL);
  __m256d m = _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, mantissa), one));
  // Exponents to doubles: the high words hold them below the sign.
  const __m256i high =
      _mm256_permutevar8x32_epi32(_mm256_srli_epi64(bits, 52), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  __m256d e = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(high)), _mm256_set1_pd(1023.0));
  const __m256d big = _mm256_cmp_pd(m, _mm256_set1_pd(kSqrt2), _CMP_GT_OQ);
  m = _mm256_blendv_pd(m, _mm256_mul_pd(m, _mm256_set1_pd(0.5)), big);
  e = _mm256_add_pd(e, _mm256_and_pd(big, _mm256_set1_pd(1.0)));
  const __m256d onePd = _mm256_set1_pd(1.0);
  const __m256d z = _mm256_div_pd(_mm256_sub_pd(m, onePd), _mm256_add_pd(m, onePd));
  const __m256d z2 = _mm256_mul_pd(z, z);
  __m256d s = _mm256_set1_pd(kC15);
  s = _mm256_add_pd(_mm256_mul_pd(s, z2), _mm256_set1_pd(kC13));
  s = _mm256_add_pd(_mm256_mul_pd(s, z2), _mm256_set1_pd(kC11));
  s = _mm256_add_pd(_mm256_mul_pd(s, z2), _mm256_set1_pd(kC9));
  s = _mm256_add_pd(_mm256_mul_pd(s, z2), _mm256_set1_pd(kC7));
  s = _mm256_add_pd(_mm256_mul_pd(s, z2), _mm256_set1_pd(kC5));
  s = _mm256_add_pd(_mm256_mul_pd(s, z2), _mm256_set1_pd(kC3));
  s = _mm256_add_pd(_mm256_mul_pd(s, z2), onePd);
  const __m256d logM = _mm256_mul_pd(_mm256_add_pd(z, z), s);
  return _mm256_add_pd(_mm256_mul_pd(e, _mm256_set1_pd(kLn2)), logM);
}

// The uniforms of four states, exactly as UniformOf forms them.
__attribute__((target("avx2"))) inline __m256d Uniforms(__m128i states) {
  const __m128i flipped = _mm_xor_si128(states, _mm_set1_epi32(static_cast<int>(0x80000000u)));
  const __m256d value = _mm256_add_pd(_mm256_cvtepi32_pd(flipped), _mm256_set1_pd(2147483648.0));
  return _mm256_mul_pd(value, _mm256_set1_pd(kUniformScale));
}

int PlainExp(std::uint32_t state, double logQ) {
  return static_cast<int>(std::floor(std::log(UniformOf(state)) / logQ));
}

// The lanes mark a value they cannot decide as negative (values never are),
// so the loop makes no call and keeps its constants in registers; the marked
// ones, out[i] from draw i + 1 after `state`, take the plain expression here.
void SettleMarked(std::uint32_t state, double logQ, int* out, int count) {
  for (int i = 0; i < count; ++i) {
    if (out[i] < 0) [[unlikely]]
      out[i] = PlainExp(Advance(state, static_cast<std::uint64_t>(i) + 1), logQ);
  }
}

// kShifted moves every lane logarithm by `shift`, so the tests can show that
// the margin covers the error bound; the experiments never shift.
template <bool kShifted>
__attribute__((target("avx2"))) void FillAvx2(double p, std::uint32_t state, int* out, int count,
                                              double shift) {
  const double logQ = std::log(1.0 - p);
  const __m256d inverse = _mm256_set1_pd(1.0 / logQ);
  const __m256d margin = _mm256_set1_pd(Margin(logQ));
  constexpr LaneJumps<8> kStart;
  __m256i lane = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(state)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kStart.m)));
  const __m256i jump = _mm256_set1_epi32(static_cast<int>(kStart.m[7]));
  int marked = 0;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    for (int half = 0; half < 2; ++half) {
      const __m128i states = half == 0 ? _mm256_castsi256_si128(lane) : _mm256_extracti128_si256(lane, 1);
      __m256d log = LogLanes(Uniforms(states));
      if constexpr (kShifted) log = _mm256_add_pd(log, _mm256_set1_pd(shift));
      const __m256d y = _mm256_mul_pd(log, inverse);
      const __m256d lo = _mm256_floor_pd(_mm256_sub_pd(y, margin));
      const __m256d hi = _mm256_floor_pd(_mm256_add_pd(y, margin));
      // An undecided lane's all-ones compare is a NaN, which converts to INT_MIN.
      const __m256d unsure = _mm256_cmp_pd(lo, hi, _CMP_NEQ_UQ);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + std::ptrdiff_t{4} * half),
                       _mm_or_si128(_mm256_cvttpd_epi32(lo), _mm256_cvttpd_epi32(unsure)));
      marked |= _mm256_movemask_pd(unsure);
    }
    lane = _mm256_mullo_epi32(lane, jump);
  }
  if (marked != 0) SettleMarked(state, logQ, out, i);
  alignas(32) std::uint32_t rest[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(rest), lane);
  for (int j = 0; i < count; ++i, ++j) out[i] = PlainExp(rest[j], logQ);
}

__attribute__((target("avx2"))) double LaneLogAvx2(double u) {
  alignas(32) double v[4];
  _mm256_store_pd(v, LogLanes(_mm256_set1_pd(u)));
  return v[0];
}

// GCC 12 warns of the vectors its own AVX-512 intrinsics leave undefined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// LogLanes on eight lanes, the same operations in the same order.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline __m512d LogLanes512(__m512d u) {
  const __m512i bits = _mm512_castpd_si512(u);
  const __m512i mantissa = _mm512_set1_epi64(0x000FFFFFFFFFFFFFLL);
  const __m512i one = _mm512_set1_epi64(0x3FF0000000000000LL);
  __m512d m = _mm512_castsi512_pd(_mm512_or_si512(_mm512_and_si512(bits, mantissa), one));
  __m512d e = _mm512_sub_pd(_mm512_cvtepi64_pd(_mm512_srli_epi64(bits, 52)), _mm512_set1_pd(1023.0));
  const __mmask8 big = _mm512_cmp_pd_mask(m, _mm512_set1_pd(kSqrt2), _CMP_GT_OQ);
  m = _mm512_mask_mul_pd(m, big, m, _mm512_set1_pd(0.5));
  e = _mm512_mask_add_pd(e, big, e, _mm512_set1_pd(1.0));
  const __m512d onePd = _mm512_set1_pd(1.0);
  const __m512d z = _mm512_div_pd(_mm512_sub_pd(m, onePd), _mm512_add_pd(m, onePd));
  const __m512d z2 = _mm512_mul_pd(z, z);
  __m512d s = _mm512_set1_pd(kC15);
  s = _mm512_add_pd(_mm512_mul_pd(s, z2), _mm512_set1_pd(kC13));
  s = _mm512_add_pd(_mm512_mul_pd(s, z2), _mm512_set1_pd(kC11));
  s = _mm512_add_pd(_mm512_mul_pd(s, z2), _mm512_set1_pd(kC9));
  s = _mm512_add_pd(_mm512_mul_pd(s, z2), _mm512_set1_pd(kC7));
  s = _mm512_add_pd(_mm512_mul_pd(s, z2), _mm512_set1_pd(kC5));
  s = _mm512_add_pd(_mm512_mul_pd(s, z2), _mm512_set1_pd(kC3));
  s = _mm512_add_pd(_mm512_mul_pd(s, z2), onePd);
  const __m512d logM = _mm512_mul_pd(_mm512_add_pd(z, z), s);
  return _mm512_add_pd(_mm512_mul_pd(e, _mm512_set1_pd(kLn2)), logM);
}

// Sixteen states a step, eight uniforms (an exact unsigned conversion, then
// UniformOf's multiply) per half.
template <bool kShifted>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void FillAvx512(double p, std::uint32_t state,
                                                                              int* out, int count,
                                                                              double shift) {
  const double logQ = std::log(1.0 - p);
  const __m512d inverse = _mm512_set1_pd(1.0 / logQ);
  const __m512d margin = _mm512_set1_pd(Margin(logQ));
  const __m512d scale = _mm512_set1_pd(kUniformScale);
  constexpr LaneJumps<16> kStart;
  __m512i lane = _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(state)), _mm512_loadu_si512(kStart.m));
  const __m512i jump = _mm512_set1_epi32(static_cast<int>(kStart.m[15]));
  unsigned marked = 0;
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    for (int half = 0; half < 2; ++half) {
      const __m256i states = half == 0 ? _mm512_castsi512_si256(lane) : _mm512_extracti64x4_epi64(lane, 1);
      __m512d log = LogLanes512(_mm512_mul_pd(_mm512_cvtepu32_pd(states), scale));
      if constexpr (kShifted) log = _mm512_add_pd(log, _mm512_set1_pd(shift));
      const __m512d y = _mm512_mul_pd(log, inverse);
      const __m512d lo =
          _mm512_roundscale_pd(_mm512_sub_pd(y, margin), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      const __m512d hi =
          _mm512_roundscale_pd(_mm512_add_pd(y, margin), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      const __mmask8 unsure = _mm512_cmp_pd_mask(lo, hi, _CMP_NEQ_UQ);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + std::ptrdiff_t{8} * half),
                          _mm256_mask_mov_epi32(_mm512_cvttpd_epi32(lo), unsure, _mm256_set1_epi32(-1)));
      marked |= unsure;
    }
    lane = _mm512_mullo_epi32(lane, jump);
  }
  if (marked != 0) SettleMarked(state, logQ, out, i);
  alignas(64) std::uint32_t rest[16];
  _mm512_store_si512(rest, lane);
  for (int j = 0; i < count; ++i, ++j) out[i] = PlainExp(rest[j], logQ);
}

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) double LaneLogAvx512(double u) {
  alignas(64) double v[8];
  _mm512_store_pd(v, LogLanes512(_mm512_set1_pd(u)));
  return v[0];
}

#pragma GCC diagnostic pop

template <bool kShifted>
void Fill(double p, std::uint32_t& state, int* out, int count, double shift) {
  if (count <= 0) return;
  switch (HandWrittenLaneIsa()) {
    case LaneIsa::kAvx512:
      FillAvx512<kShifted>(p, state, out, count, shift);
      break;
    case LaneIsa::kAvx2:
      FillAvx2<kShifted>(p, state, out, count, shift);
      break;
    default:
      DrawExp(state, p, count, [&out](int v) { *out++ = v; });
      return;
  }
  state *= JumpMultiplier(static_cast<std::uint64_t>(count));
}

}  // namespace

double LaneLog(double u) {
  switch (HandWrittenLaneIsa()) {
    case LaneIsa::kAvx512:
      return LaneLogAvx512(u);
    case LaneIsa::kAvx2:
      return LaneLogAvx2(u);
    default:
      break;
  }
  return std::log(u);
}

void FillExpLanes(double p, std::uint32_t& state, int* out, int count) {
  Fill<false>(p, state, out, count, 0.0);
}

void FillExpLanesShifted(double p, std::uint32_t& state, int* out, int count, double logShift) {
  Fill<true>(p, state, out, count, logShift);
}
