#include "geometric/model/state_steps.h"

// The lane kernels are written once for every target Highway has; the rest
// of the file is compiled once, under HWY_ONCE.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometric/model/state_steps.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometric/model/lane_states-inl.h"

HWY_BEFORE_NAMESPACE();
namespace state_steps::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using geometric_lanes::HWY_NAMESPACE::States;
using geometric_lanes::HWY_NAMESPACE::StatesAfter;

// The smallest state of `count` draws from `state`, or the largest where the
// levels rise: the state of the largest level. Four vectors a step, so that
// the multiplies overlap.
template <bool kRising>
std::uint32_t ExtremeOf(std::uint32_t state, int count) {
  const States d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto next = geometric_lanes::HWY_NAMESPACE::VectorJump(d);
  const auto jump = hn::Set(d, JumpMultiplier(std::uint64_t{4} * static_cast<std::uint64_t>(lanes)));
  auto s0 = StatesAfter(d, state);
  auto s1 = hn::Mul(s0, next);
  auto s2 = hn::Mul(s1, next);
  auto s3 = hn::Mul(s2, next);
  const auto keep = [](auto most, auto s) { return kRising ? hn::Max(most, s) : hn::Min(most, s); };
  auto most = kRising ? hn::Zero(d) : hn::Set(d, 0xFFFFFFFFu);
  int i = 0;
  for (; i + 4 * lanes <= count; i += 4 * lanes) {
    most = keep(keep(most, s0), s1);
    most = keep(keep(most, s2), s3);
    s0 = hn::Mul(s0, jump);
    s1 = hn::Mul(s1, jump);
    s2 = hn::Mul(s2, jump);
    s3 = hn::Mul(s3, jump);
  }
  for (; i < count; i += lanes) {
    most = hn::IfThenElse(hn::FirstN(d, static_cast<std::size_t>(count - i)), keep(most, s0), most);
    s0 = s1;
    s1 = s2;
    s2 = s3;
  }
  return hn::GetLane(kRising ? hn::MaxOfLanes(d, most) : hn::MinOfLanes(d, most));
}

std::uint32_t Extreme(std::uint32_t state, int count, bool rising) {
  return rising ? ExtremeOf<true>(state, count) : ExtremeOf<false>(state, count);
}

}  // namespace state_steps::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace state_steps {
HWY_EXPORT(Extreme);
}  // namespace state_steps

#include <immintrin.h>

#include <bit>
#include <cmath>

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
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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

// The lanes' reading counted as it goes: no values written and read back.
// A count seldom waits on the store of the one before, as neighbouring
// draws seldom share a level where there are many. The table's fields are
// copied out so that the counts' stores do not make them reloaded; the
// largest level is left to Extreme, as a running maximum here would be
// one chain through every draw.
void CountStepLanes(const StateSteps::Reader& steps, std::uint32_t state, int count, int* __restrict cells) {
  const std::int32_t* const buckets = steps.buckets;
  const int shift = steps.shift;
  const auto level = [&steps, buckets, shift](std::uint32_t s) {
    const std::int32_t e = buckets[s >> shift];
    if (e >= 0) [[likely]]
      return static_cast<std::uint32_t>(e);
    return static_cast<std::uint32_t>(
        steps.Inside(static_cast<std::size_t>(static_cast<std::uint32_t>(~e)), s));
  };
  std::uint32_t lane[kLanes];
  for (int j = 0; j < kLanes; ++j) lane[j] = state * kLaneStart.m[j];
  const std::uint32_t jump = kLaneStart.m[kLanes - 1];
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (int j = 0; j < kLanes; ++j) {
      ++cells[level(lane[j])];
      lane[j] *= jump;
    }
  }
  // The tail's states afresh, so that the lanes need not be stored as they go.
  for (std::uint32_t t = state * JumpMultiplier(static_cast<std::uint64_t>(i)); i < count; ++i)
    ++cells[level(t *= kUniformMultiplier)];
}

// The draws of one round of the vector lanes below, keyed in vectors, then
// looked up and counted one by one: a gather costs more than the scalar
// loads of its lanes.
constexpr int kKeyed = 256;
struct Keyed {
  alignas(64) std::uint32_t key[kKeyed];
  alignas(64) std::uint32_t t[kKeyed];
};

// A round none of whose keys lies below fastFrom needs no look at the sign
// of `after`; the other rounds, a few in a million, read each draw whole.
// Written out, as GCC 12 makes the compare a setb, an add and a zero
// extension, three operations more in a loop of six; needs BMI2 (RORX,
// which leaves the flags alone). Counted, the draws go in any order; filled,
// `to` is the round's first value.
template <bool kFill>
[[gnu::always_inline]] inline void ReadKeyed(const StateSteps::LogReader& steps, const Keyed& k, int n,
                                             bool fast, int* __restrict to) {
  const StateSteps::LogEntry* const entries = steps.entries;
  if (fast) [[likely]] {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      std::uint64_t e;
      std::uint64_t level;
      if constexpr (kFill) {
        asm("movq (%[entries],%[key],8), %[e]\n\t"
            "rorxq $32, %[e], %[level]\n\t"
            "cmpl %k[e], %[t]\n\t"
            "adcl $0, %k[level]"
            : [e] "=&r"(e), [level] "=&r"(level)
            : [entries] "r"(entries), [key] "r"(static_cast<std::uint64_t>(k.key[i])), [t] "m"(k.t[i])
            : "cc");
        to[i] = static_cast<int>(level);
      } else {
        asm volatile(
            "movq (%[entries],%[key],8), %[e]\n\t"
            "rorxq $32, %[e], %[level]\n\t"
            "cmpl %k[e], %[t]\n\t"
            "adcl $0, %k[level]\n\t"
            "addl $1, (%[cells],%[level],4)"
            : [e] "=&r"(e), [level] "=&r"(level)
            : [entries] "r"(entries), [key] "r"(static_cast<std::uint64_t>(k.key[i])), [t] "m"(k.t[i]),
              [cells] "r"(to)
            : "cc", "memory");
      }
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const int level = steps(k.t[i] ^ steps.flip);
    if constexpr (kFill) {
      to[i] = level;
    } else {
      ++to[level];
    }
  }
}

// The draws i .. count - 1 past the last whole round, one at a time; returns
// the smallest t of all, given that of the rounds.
template <bool kFill>
std::uint32_t LogTail(const StateSteps::LogReader& steps, std::uint32_t state, int i, int count, int* to,
                      std::uint32_t least) {
  for (std::uint32_t x = state * JumpMultiplier(static_cast<std::uint64_t>(i)); i < count; ++i) {
    x *= kUniformMultiplier;
    if constexpr (kFill) {
      to[i] = steps(x);
    } else {
      ++to[steps(x)];
    }
    least = std::min(least, x ^ steps.flip);
  }
  return least;
}

// The levels of `count` draws counted into `to`, or written to it in order;
// returns the smallest t of the draws, whose level is the largest.
template <bool kFill>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,bmi2"))) std::uint32_t LogLanesAvx512(
    const StateSteps::LogReader& steps, std::uint32_t state, int count, int* to) {
  constexpr int kVectors = 4;
  constexpr int kStep = kVectors * static_cast<int>(kHalf);
  const __m512i jump = _mm512_set1_epi32(static_cast<int>(JumpMultiplier(kStep)));
  const __m512i next = _mm512_set1_epi32(static_cast<int>(kWideStart.m[kHalf - 1]));
  const __m512i flip = _mm512_set1_epi32(static_cast<int>(steps.flip));
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i base = _mm512_set1_epi32(static_cast<int>(127u << steps.bits));
  const __m512i fastFrom = _mm512_set1_epi32(static_cast<int>(steps.fastFrom));
  const __m128i down = _mm_cvtsi32_si128(23 - steps.bits);
  __m512i s[kVectors];
  s[0] = _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(state)),
                            _mm512_loadu_si512(reinterpret_cast<const __m512i*>(kWideStart.m)));
  for (int v = 1; v < kVectors; ++v) s[v] = _mm512_mullo_epi32(s[v - 1], next);
  __m512i low = _mm512_set1_epi32(-1);
  Keyed k;
  int i = 0;
  for (; i + kKeyed <= count; i += kKeyed) {
    __mmask16 slow = 0;
    for (int j = 0; j < kKeyed; j += kStep) {
      for (int v = 0; v < kVectors; ++v) {
        const __m512i t = _mm512_xor_si512(s[v], flip);
        const __m512i f =
            _mm512_castps_si512(_mm512_cvtepi32_ps(_mm512_or_si512(_mm512_srli_epi32(t, 8), one)));
        const __m512i key = _mm512_sub_epi32(_mm512_srl_epi32(f, down), base);
        _mm512_store_si512(k.key + j + v * kHalf, key);
        _mm512_store_si512(k.t + j + v * kHalf, t);
        slow = static_cast<__mmask16>(slow | _mm512_cmplt_epu32_mask(key, fastFrom));
        low = _mm512_min_epu32(low, t);
        s[v] = _mm512_mullo_epi32(s[v], jump);
      }
    }
    ReadKeyed<kFill>(steps, k, kKeyed, slow == 0, kFill ? to + i : to);
  }
  return LogTail<kFill>(steps, state, i, count, to, _mm512_reduce_min_epu32(low));
}

template <bool kFill>
__attribute__((target("avx2,bmi2"))) std::uint32_t LogLanesAvx2(const StateSteps::LogReader& steps,
                                                                std::uint32_t state, int count, int* to) {
  constexpr int kVectors = 4;
  constexpr int kStep = kVectors * kLanes;
  const __m256i jump = _mm256_set1_epi32(static_cast<int>(JumpMultiplier(kStep)));
  const __m256i next = _mm256_set1_epi32(static_cast<int>(kLaneStart.m[kLanes - 1]));
  const __m256i flip = _mm256_set1_epi32(static_cast<int>(steps.flip));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i base = _mm256_set1_epi32(static_cast<int>(127u << steps.bits));
  // Unsigned key < fastFrom as a signed compare: keys and fastFrom stay below 2^31.
  const __m256i fastFrom = _mm256_set1_epi32(static_cast<int>(steps.fastFrom));
  const __m128i down = _mm_cvtsi32_si128(23 - steps.bits);
  __m256i s[kVectors];
  s[0] = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(state)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneStart.m)));
  for (int v = 1; v < kVectors; ++v) s[v] = _mm256_mullo_epi32(s[v - 1], next);
  __m256i low = _mm256_set1_epi32(-1);
  Keyed k;
  int i = 0;
  for (; i + kKeyed <= count; i += kKeyed) {
    __m256i slow = _mm256_setzero_si256();
    for (int j = 0; j < kKeyed; j += kStep) {
      for (int v = 0; v < kVectors; ++v) {
        const __m256i t = _mm256_xor_si256(s[v], flip);
        const __m256i f =
            _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_or_si256(_mm256_srli_epi32(t, 8), one)));
        const __m256i key = _mm256_sub_epi32(_mm256_srl_epi32(f, down), base);
        const std::ptrdiff_t at = j + std::ptrdiff_t{v} * kLanes;
        _mm256_store_si256(reinterpret_cast<__m256i*>(k.key + at), key);
        _mm256_store_si256(reinterpret_cast<__m256i*>(k.t + at), t);
        slow = _mm256_or_si256(slow, _mm256_cmpgt_epi32(fastFrom, key));
        low = _mm256_min_epu32(low, t);
        s[v] = _mm256_mullo_epi32(s[v], jump);
      }
    }
    ReadKeyed<kFill>(steps, k, kKeyed, _mm256_testz_si256(slow, slow) != 0, kFill ? to + i : to);
  }
  alignas(32) std::uint32_t l[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l), low);
  return LogTail<kFill>(steps, state, i, count, to, *std::min_element(l, l + kLanes));
}

// Looked up and counted, with the largest level drawn.
int CountEachStep(const StateSteps& table, std::uint32_t state, int count, int* cells) {
  // The log index's keys are formed in vectors; one at a time, they cost
  // more than the misses of the buckets.
  if (table.UsesLog()) {
    const StateSteps::LogReader log = table.ReadLog();
    switch (HandWrittenLaneIsa()) {
      case LaneIsa::kAvx512:
        return log(LogLanesAvx512<false>(log, state, count, cells) ^ log.flip);
      case LaneIsa::kAvx2:
        return log(LogLanesAvx2<false>(log, state, count, cells) ^ log.flip);
      default:
        break;
    }
  }
  CountStepLanes(table.Read(), state, count, cells);
  return table(HWY_DYNAMIC_DISPATCH(state_steps::Extreme)(state, count, table.Top().rising));
}

constexpr int kThresholds = StateSteps::kThresholds;
// Below this share of states past the last threshold (p above about 0.12 for
// the exponential), counting against the thresholds is the faster: at 0.12
// (13% past) both ways cost the same, at 0.1 (18%) looking each state up wins.
constexpr double kThresholdsPastShare = 0.13;
// States counted between two readings of the few past the last threshold.
constexpr int kChunk = 1024;

// Counts from the states at or above each threshold: c[j] of `states`.
int AddThresholdCounts(const StateSteps::Thresholds& top, const std::int64_t (&c)[kThresholds],
                       std::int64_t states, int* cells) {
  int most = -1;
  for (int j = 0; j < kThresholds; ++j) {
    const std::int64_t before = j == 0 ? (top.rising ? states : 0) : c[j - 1];
    const std::int64_t k = top.rising ? before - c[j] : c[j] - before;
    cells[top.level[j]] += static_cast<int>(k);
    if (k != 0) most = std::max(most, top.level[j]);
  }
  return most;
}

// The states past the last threshold, each looked up.
int LookUp(const StateSteps::Reader& steps, const std::uint32_t* states, int n, int* cells) {
  int most = -1;
  for (int i = 0; i < n; ++i) {
    const int v = steps(states[i]);
    ++cells[v];
    most = std::max(most, v);
  }
  return most;
}

// Sixteen states a vector, compared with every threshold; a lane's mask bit
// adds one to the threshold's count. The states past the last threshold are
// packed into a buffer and looked up once a chunk. The counts are sixteen
// variables, each compare and add one statement: as an array, or as
// intrinsics, GCC 12 keeps them in memory or copies each to another register
// and back.
#define SIM_COUNT_AT(j)                          \
  asm("vpcmpnltud %[t]%{1to16%}, %[s], %[m]\n\t" \
      "vpaddd %[one], %[a], %[a]%{%[m]%}"        \
      : [a] "+v"(a##j), [m] "=&Yk"(m)            \
      : [s] "v"(s), [t] "m"(top.at[j]), [one] "v"(one))
static_assert(StateSteps::kThresholds == 16, "the loop below names each threshold");

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,bmi,popcnt"))) int CountThresholdsAvx512(
    const StateSteps::Reader& steps, const StateSteps::Thresholds& top, std::uint32_t state, int count,
    int* cells) {
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i jump = _mm512_set1_epi32(static_cast<int>(kWideStart.m[kHalf - 1]));
  __m512i s = _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(state)),
                                 _mm512_loadu_si512(reinterpret_cast<const __m512i*>(kWideStart.m)));
  // Past the last threshold: at or above it where the levels rise, below where they fall.
  const __mmask16 flip = top.rising ? 0 : 0xFFFF;
  __m512i a0 = _mm512_setzero_si512(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0, a8 = a0,
          a9 = a0, a10 = a0, a11 = a0, a12 = a0, a13 = a0, a14 = a0, a15 = a0;
  alignas(64) std::uint32_t past[kChunk + kHalf];
  int most = -1;
  int i = 0;
  while (i + kHalf <= count) {
    const int end = std::min(count, i + kChunk);
    int n = 0;
    for (; i + kHalf <= end; i += kHalf) {
      __mmask16 m;
      SIM_COUNT_AT(0);
      SIM_COUNT_AT(1);
      SIM_COUNT_AT(2);
      SIM_COUNT_AT(3);
      SIM_COUNT_AT(4);
      SIM_COUNT_AT(5);
      SIM_COUNT_AT(6);
      SIM_COUNT_AT(7);
      SIM_COUNT_AT(8);
      SIM_COUNT_AT(9);
      SIM_COUNT_AT(10);
      SIM_COUNT_AT(11);
      SIM_COUNT_AT(12);
      SIM_COUNT_AT(13);
      SIM_COUNT_AT(14);
      SIM_COUNT_AT(15);
      const __mmask16 out = _kxor_mask16(m, flip);
      _mm512_storeu_si512(past + n, _mm512_maskz_compress_epi32(out, s));
      n += std::popcount(static_cast<unsigned>(out));
      s = _mm512_mullo_epi32(s, jump);
    }
    most = std::max(most, LookUp(steps, past, n, cells));
  }
  const __m512i acc[kThresholds] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
  std::int64_t c[kThresholds];
  for (int j = 0; j < kThresholds; ++j) c[j] = _mm512_reduce_add_epi32(acc[j]);
  most = std::max(most, AddThresholdCounts(top, c, i, cells));
  alignas(64) std::uint32_t lane[kHalf];
  _mm512_store_si512(lane, s);
  return std::max(most, LookUp(steps, lane, count - i, cells));
}
#undef SIM_COUNT_AT

// For each mask of eight lanes, the lanes set in it, lowest first: a permute
// by these packs them to the front.
constexpr struct PackOrder {
  std::uint64_t lanes[256];
  constexpr PackOrder() : lanes() {
    for (unsigned m = 0; m < 256; ++m) {
      std::uint64_t order = 0;
      int k = 0;
      for (unsigned j = 0; j < 8; ++j) {
        if ((m >> j) & 1u) order |= static_cast<std::uint64_t>(j) << (8 * k++);
      }
      lanes[m] = order;
    }
  }
} kPackOrder;

// Eight states a vector; a lane's compare (all ones) taken from the
// threshold's count. The compares are signed, so states and thresholds have
// their top bit flipped, and s >= t is s > t - 1 (no break is 0). Two
// thresholds' compares are packed into one vector of 16-bit counts, so that
// the counts stay in the sixteen registers; a chunk's counts, at most
// kChunk / 8 a lane, are added into 32-bit totals after it.
__attribute__((target("avx2,bmi,popcnt"))) int CountThresholdsAvx2(const StateSteps::Reader& steps,
                                                                   const StateSteps::Thresholds& top,
                                                                   std::uint32_t state, int count,
                                                                   int* cells) {
  constexpr std::size_t kPairs = kThresholds / 2;
  const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  const __m256i jump = _mm256_set1_epi32(static_cast<int>(kLaneStart.m[kLanes - 1]));
  __m256i s = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(state)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneStart.m)));
  __m256i below[kThresholds];
  for (int j = 0; j < kThresholds; ++j)
    below[j] = _mm256_set1_epi32(static_cast<int>((top.at[j] - 1u) ^ 0x80000000u));
  const unsigned flip = top.rising ? 0u : 0xFFu;
  std::int64_t c[kThresholds] = {};
  alignas(32) std::uint32_t past[kChunk + kLanes];
  int most = -1;
  int i = 0;
  while (i + kLanes <= count) {
    const int end = std::min(count, i + kChunk);
    __m256i acc[kPairs];
    for (__m256i& a : acc) a = _mm256_setzero_si256();
    int n = 0;
    for (; i + kLanes <= end; i += kLanes) {
      const __m256i f = _mm256_xor_si256(s, sign);
      __m256i m = _mm256_setzero_si256();
#pragma GCC unroll 8
      for (std::size_t j = 0; j < kPairs; ++j) {
        const __m256i lo = _mm256_cmpgt_epi32(f, below[2 * j]);
        m = _mm256_cmpgt_epi32(f, below[2 * j + 1]);
        acc[j] = _mm256_sub_epi16(acc[j], _mm256_packs_epi32(lo, m));
      }
      const unsigned out = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m))) ^ flip;
      const __m256i order =
          _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPackOrder.lanes[out])));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(past + n), _mm256_permutevar8x32_epi32(s, order));
      n += std::popcount(out);
      s = _mm256_mullo_epi32(s, jump);
    }
    // Each 128-bit half holds four counts of the pair's first threshold, then four of its second.
    for (std::size_t j = 0; j < kPairs; ++j) {
      alignas(32) std::uint16_t t[2 * kLanes];
      _mm256_store_si256(reinterpret_cast<__m256i*>(t), acc[j]);
      for (std::size_t k = 0; k < std::size_t{2} * kLanes; ++k) c[2 * j + ((k >> 2) & 1)] += t[k];
    }
    most = std::max(most, LookUp(steps, past, n, cells));
  }
  most = std::max(most, AddThresholdCounts(top, c, i, cells));
  alignas(32) std::uint32_t lane[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane), s);
  return std::max(most, LookUp(steps, lane, count - i, cells));
}

int CountThresholds(const StateSteps& table, std::uint32_t state, int count, int* cells) {
  if (table.PastShare() >= 1.0) return CountEachStep(table, state, count, cells);  // no breaks
  switch (HandWrittenLaneIsa()) {
    case LaneIsa::kAvx512:
      return CountThresholdsAvx512(table.Read(), table.Top(), state, count, cells);
    case LaneIsa::kAvx2:
      return CountThresholdsAvx2(table.Read(), table.Top(), state, count, cells);
    default:
      break;
  }
  return CountEachStep(table, state, count, cells);
}

void FillGathered(const StateSteps::Reader& steps, std::uint32_t state, int* out, int count) {
  switch (HandWrittenLaneIsa()) {
    case LaneIsa::kAvx512:
      FillStepsAvx512(steps, state, out, count);
      return;
    case LaneIsa::kAvx2:
      FillStepsAvx2(steps, state, out, count);
      return;
    default:
      FillStepLanes(steps, state, out, count);
      return;
  }
}

}  // namespace

namespace {

// The log index's bits after the leading one: the fewest that leave at most
// this share of the states in buckets that step through the breaks.
constexpr int kMostLogBits = 14;
// Where the buckets over the top bits take more than 32 KB, a first-level
// cache, the log index is the faster (p below about 0.1).
constexpr int kLogFromBucketBits = 13;
constexpr double kLogInsideShare = 1.0 / 4096;

struct LogIndex {
  std::vector<StateSteps::LogEntry> entries;
  double insideShare = 0.0;
  std::uint32_t fastFrom = 0;
};

LogIndex BuildLog(const std::vector<std::uint32_t>& breaks, const std::vector<int>& levels, bool rising,
                  int bits) {
  using Log = StateSteps::LogReader;
  LogIndex index;
  index.entries.assign(Log::Keys(bits), StateSteps::LogEntry{0, 0});
  // levels[above(s)] is the level of state s. The buckets' first and last
  // states each move one way through the states (up where the levels fall,
  // down where they rise), so each is followed by a walk over the breaks
  // instead of a search per bucket: a search over a million breaks made the
  // builds of the smallest p take a tenth of a second.
  struct Walk {
    const std::vector<std::uint32_t>& breaks;
    std::size_t i;
    std::size_t operator()(std::uint64_t s) {
      while (i < breaks.size() && breaks[i] <= s) ++i;
      while (i > 0 && breaks[i - 1] > s) --i;
      return i;
    }
  };
  Walk aboveLo{breaks, rising ? breaks.size() : 0};
  Walk aboveHi = aboveLo;
  std::uint64_t lo = 0;
  for (std::uint32_t key = 0; key < Log::Keys(bits); ++key) {
    const std::uint64_t end = Log::First(key + 1, bits);
    if (end <= lo) continue;  // no t has this key
    const std::uint64_t hi = end - 1;
    // The bucket's states; t = lo is the first state where the levels fall, the last where they rise.
    const std::uint64_t sLo = rising ? 0xFFFFFFFFu - hi : lo;
    const std::uint64_t sHi = rising ? 0xFFFFFFFFu - lo : hi;
    const std::size_t iLo = aboveLo(sLo);
    const std::size_t iHi = aboveHi(sHi);
    StateSteps::LogEntry& entry = index.entries[key];
    const int first = levels[rising ? iHi : iLo];  // the level of t = lo
    const int last = levels[rising ? iLo : iHi];
    if (iHi == iLo) {
      entry = {static_cast<std::uint32_t>(lo), first};
    } else if (iHi == iLo + 1 && first == last + 1) {
      const std::uint32_t b = breaks[iLo];
      entry = {rising ? ~b + 1u : b, last};
    } else {
      entry = {0, ~static_cast<std::int32_t>(iLo)};
      index.insideShare += static_cast<double>(end - lo) / 4294967296.0;
      index.fastFrom = key + 1;
    }
    lo = end;
  }
  return index;
}

}  // namespace

// A key's first t is 256 times the first t >> 8 whose float, last bit set,
// reaches the float of the key's bits.
std::uint64_t StateSteps::LogReader::First(std::uint32_t key, int bits) {
  const auto x = std::bit_cast<float>((key + (127u << bits)) << (23 - bits));
  auto v = static_cast<std::uint64_t>(std::ceil(static_cast<double>(x)));
  if ((v & 1u) != 0) --v;  // v - 1 with its last bit set is v
  return v << 8;
}

StateSteps::StateSteps(std::vector<std::uint32_t> breaks, std::vector<int> levels, Index index)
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
  most_ = std::max(levels_.front(), levels_.back());
  top_.rising = levels_.back() > levels_.front();
  if (n == 0) return;
  for (std::size_t j = 0; j < static_cast<std::size_t>(kThresholds); ++j) {
    const std::size_t k = std::min(j, n - 1);  // breaks from the end of the smallest levels
    top_.at[j] = top_.rising ? breaks_[k] : breaks_[n - 1 - k];
    top_.level[j] = top_.rising ? levels_[std::min(j, n)] : levels_[n - std::min(j, n)];
  }
  const double last = static_cast<double>(top_.at[kThresholds - 1]);
  pastShare_ = (top_.rising ? 4294967296.0 - last : last) / 4294967296.0;
  if (index == Index::kBuckets ||
      (index == Index::kChosen && buckets_.size() <= (std::size_t{1} << kLogFromBucketBits)))
    return;
  LogIndex log;
  int logBits = 0;
  for (;; ++logBits) {
    log = BuildLog(breaks_, levels_, top_.rising, logBits);
    if (log.insideShare <= kLogInsideShare || logBits == kMostLogBits) break;
  }
  // Breaks too dense for the largest log index (p below about 0.00005) leave
  // more of its lookups stepping than the buckets' (at p 0.00001 all against
  // a ninth), and a whole run a third slower through it.
  if (log.insideShare >= insideShare_) return;
  log_ = std::move(log.entries);
  logBits_ = logBits;
  logInsideShare_ = log.insideShare;
  logFastFrom_ = log.fastFrom;
}

void FillSteps(const StateSteps& table, std::uint32_t& state, int* out, int count) {
  if (count <= 0) return;
  if (table.UsesLog() && HandWrittenLaneIsa() != LaneIsa::kPortable) {
    if (HandWrittenLaneIsa() == LaneIsa::kAvx512) {
      LogLanesAvx512<true>(table.ReadLog(), state, count, out);
    } else {
      LogLanesAvx2<true>(table.ReadLog(), state, count, out);
    }
  } else if (table.InsideShare() < kGatherInsideShare) {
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

int CountSteps(const StateSteps& table, std::uint32_t& state, int count, int* cells) {
  if (count <= 0) return -1;
  const int most = table.PastShare() < kThresholdsPastShare ? CountThresholds(table, state, count, cells)
                                                            : CountEachStep(table, state, count, cells);
  state *= JumpMultiplier(static_cast<std::uint64_t>(count));
  return most;
}

int CountStepsByThresholds(const StateSteps& table, std::uint32_t& state, int count, int* cells) {
  if (count <= 0) return -1;
  const int most = CountThresholds(table, state, count, cells);
  state *= JumpMultiplier(static_cast<std::uint64_t>(count));
  return most;
}

int CountStepsEach(const StateSteps& table, std::uint32_t& state, int count, int* cells) {
  if (count <= 0) return -1;
  const int most = CountEachStep(table, state, count, cells);
  state *= JumpMultiplier(static_cast<std::uint64_t>(count));
  return most;
}
#endif  // HWY_ONCE
