#include "geometric/model/state_steps.h"

// The lane kernels are written once for every target Highway has; the rest
// of the file is compiled once, under HWY_ONCE.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometric/model/state_steps.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <bit>
#include <limits>

#include "geometric/model/lane_states-inl.h"

#ifndef SIM_STATE_STEPS_ONCE
#define SIM_STATE_STEPS_ONCE
namespace {

// The draws of one round of the vector lanes below, keyed in vectors, then
// looked up and counted one by one: a gather costs more than the scalar
// loads of its lanes.
constexpr int kKeyed = 256;
struct Keyed {
  alignas(64) std::uint32_t key[kKeyed];
  alignas(64) std::uint32_t t[kKeyed];
};

// The draws i .. count - 1 past the last whole round, one at a time; returns
// the smallest t of all, given that of the rounds.
template <bool kFill>
std::uint32_t LogTail(const StateSteps::LogReader& steps, std::uint32_t state, int i, int count, int* to,
                      std::uint32_t least) {
  for (std::uint32_t x = state * RandomState::JumpMultiplier(static_cast<std::uint64_t>(i)); i < count; ++i) {
    x *= RandomState::kMultiplier;
    if constexpr (kFill) {
      to[i] = steps(x);
    } else {
      ++to[steps(x)];
    }
    least = std::min(least, x ^ steps.flip);
  }
  return least;
}

constexpr int kThresholds = StateSteps::kThresholds;

// For each mask of eight lanes, the lanes set in it, lowest first: a permute
// by these packs them to the front.
constexpr struct PackOrder {
  std::uint8_t lanes[256][8];
  constexpr PackOrder() : lanes() {
    for (unsigned m = 0; m < 256; ++m) {
      int k = 0;
      for (unsigned j = 0; j < 8; ++j) {
        if ((m >> j) & 1u) lanes[m][k++] = static_cast<std::uint8_t>(j);
      }
    }
  }
} kPackOrder;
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
// Out of line: inlined into a lane kernel, GCC 12 at -O3 vectorises its
// running maximum into a slower loop.
[[gnu::noinline]] int LookUp(const StateSteps::Reader& steps, const std::uint32_t* states, int n,
                             int* cells) {
  int most = -1;
  for (int i = 0; i < n; ++i) {
    const int v = steps(states[i]);
    ++cells[v];
    most = std::max(most, v);
  }
  return most;
}

}  // namespace
#endif  // SIM_STATE_STEPS_ONCE

HWY_BEFORE_NAMESPACE();
namespace state_steps::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using geometric_lanes::HWY_NAMESPACE::States;
using geometric_lanes::HWY_NAMESPACE::StatesAfter;

// The level of a draw whose bucket holds at most one break: the entry's
// level, one more below its break. On x86 the compare's carry is added
// straight (GCC 12 makes it a setb, an add and a zero extension, three
// operations more in a loop of six); RORX leaves the flags alone. Whole
// p-levels runs on one thread in plain C++ took, AVX2 then AVX-512, 1.17,
// 1.15 times as long at inverse p 0.01 and 1.06, 1.05 at p 0.001.
HWY_INLINE int LevelWithCarry(const StateSteps::LogEntry* entries, std::uint32_t key,
                              const std::uint32_t& t) {
#if HWY_ARCH_X86_64 && HWY_TARGET <= HWY_AVX2
  std::uint64_t e;
  std::uint64_t level;
  asm("movq (%[entries],%[key],8), %[e]\n\t"
      "rorxq $32, %[e], %[level]\n\t"
      "cmpl %k[e], %[t]\n\t"
      "adcl $0, %k[level]"
      : [e] "=&r"(e), [level] "=&r"(level)
      : [entries] "r"(entries), [key] "r"(static_cast<std::uint64_t>(key)), [t] "m"(t)
      : "cc");
  return static_cast<int>(level);
#else
  const StateSteps::LogEntry e = entries[key];
  return e.after + static_cast<int>(t < e.at);
#endif
}

// The same level counted into its cell.
HWY_INLINE void CountWithCarry(const StateSteps::LogEntry* entries, std::uint32_t key, const std::uint32_t& t,
                               int* __restrict cells) {
#if HWY_ARCH_X86_64 && HWY_TARGET <= HWY_AVX2
  std::uint64_t e;
  std::uint64_t level;
  asm volatile(
      "movq (%[entries],%[key],8), %[e]\n\t"
      "rorxq $32, %[e], %[level]\n\t"
      "cmpl %k[e], %[t]\n\t"
      "adcl $0, %k[level]\n\t"
      "addl $1, (%[cells],%[level],4)"
      : [e] "=&r"(e), [level] "=&r"(level)
      : [entries] "r"(entries), [key] "r"(static_cast<std::uint64_t>(key)), [t] "m"(t), [cells] "r"(cells)
      : "cc", "memory");
#else
  ++cells[LevelWithCarry(entries, key, t)];
#endif
}

// A round none of whose keys lies below fastFrom needs no look at the sign
// of `after`; the other rounds, a few in a million, read each draw whole.
// Counted, the draws go in any order; filled, `to` is the round's first value.
template <bool kFill>
HWY_INLINE void ReadKeyed(const StateSteps::LogReader& steps, const Keyed& k, int n, bool fast,
                          int* __restrict to) {
  const StateSteps::LogEntry* const entries = steps.entries;
  if (fast) [[likely]] {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      if constexpr (kFill) {
        to[i] = LevelWithCarry(entries, k.key[i], k.t[i]);
      } else {
        CountWithCarry(entries, k.key[i], k.t[i], to);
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

// The smallest state of `count` draws from `state`, or the largest where the
// levels rise: the state of the largest level. Four vectors a step, so that
// the multiplies overlap.
template <bool kRising>
std::uint32_t ExtremeOf(std::uint32_t state, int count) {
  const States d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto next = geometric_lanes::HWY_NAMESPACE::VectorJump(d);
  const auto jump =
      hn::Set(d, RandomState::JumpMultiplier(std::uint64_t{4} * static_cast<std::uint64_t>(lanes)));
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

// The levels of `count` draws counted into `to`, or written to it in order;
// returns the smallest t of the draws, whose level is the largest. Rounds of
// kKeyed draws keyed in four vectors a step, then looked up one by one.
template <bool kFill>
std::uint32_t LogLanes(const StateSteps::LogReader& steps, std::uint32_t state, int count, int* to) {
  const States d;
  const hn::RebindToSigned<States> di;
  const hn::RebindToFloat<States> df;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int step = 4 * lanes;
  const auto next = geometric_lanes::HWY_NAMESPACE::VectorJump(d);
  const auto jump = hn::Set(d, RandomState::JumpMultiplier(static_cast<std::uint64_t>(step)));
  const auto flip = hn::Set(d, steps.flip);
  const auto one = hn::Set(d, 1u);
  const auto base = hn::Set(di, static_cast<std::int32_t>(127u << steps.bits));
  // Keys and fastFrom stay below 2^31, so a signed compare will do.
  const auto fastFrom = hn::Set(di, static_cast<std::int32_t>(steps.fastFrom));
  const int down = 23 - steps.bits;
  auto s0 = StatesAfter(d, state);
  auto s1 = hn::Mul(s0, next);
  auto s2 = hn::Mul(s1, next);
  auto s3 = hn::Mul(s2, next);
  auto low = hn::Set(d, 0xFFFFFFFFu);
  Keyed k;
  // Keys as StateSteps::LogReader::Key forms them.
  const auto keyOf = [&](std::uint32_t* keys, std::uint32_t* ts, auto& s, auto& slow) {
    const auto t = hn::Xor(s, flip);
    const auto f = hn::BitCast(di, hn::ConvertTo(df, hn::BitCast(di, hn::Or(hn::ShiftRight<8>(t), one))));
    const auto key = hn::Sub(hn::ShiftRightSame(f, down), base);
    hn::Store(hn::BitCast(d, key), d, keys);
    hn::Store(t, d, ts);
    slow = hn::Or(slow, hn::VecFromMask(di, hn::Lt(key, fastFrom)));
    low = hn::Min(low, t);
    s = hn::Mul(s, jump);
  };
  int i = 0;
  for (; i + kKeyed <= count; i += kKeyed) {
    auto slow = hn::Zero(di);
    for (int j = 0; j < kKeyed; j += step) {
      keyOf(k.key + j, k.t + j, s0, slow);
      keyOf(k.key + j + lanes, k.t + j + lanes, s1, slow);
      keyOf(k.key + j + 2 * std::ptrdiff_t{lanes}, k.t + j + 2 * std::ptrdiff_t{lanes}, s2, slow);
      keyOf(k.key + j + 3 * std::ptrdiff_t{lanes}, k.t + j + 3 * std::ptrdiff_t{lanes}, s3, slow);
    }
    ReadKeyed<kFill>(steps, k, kKeyed, hn::AllFalse(di, hn::MaskFromVec(slow)), kFill ? to + i : to);
  }
  return LogTail<kFill>(steps, state, i, count, to, hn::GetLane(hn::MinOfLanes(d, low)));
}

void FillLog(const StateSteps::LogReader& steps, std::uint32_t state, int count, int* out) {
  LogLanes<true>(steps, state, count, out);
}
std::uint32_t CountLog(const StateSteps::LogReader& steps, std::uint32_t state, int count, int* cells) {
  return LogLanes<false>(steps, state, count, cells);
}

// Counts of the states of `count` draws against the thresholds nearest the
// smallest levels; the states past the last one are packed by a compress and
// looked up once a chunk. Returns the largest level counted. The states below
// each threshold are counted: where compares give bit masks, into 32-bit
// lane counts of its own, one merging add a compare; elsewhere sixteen counts
// would not fit the registers beside the states, so two thresholds' compares
// are narrowed into one vector of 16-bit counts (at most kChunk / lanes a
// lane), added up after each chunk.
#if HWY_TARGET != HWY_SCALAR  // one lane: nothing to narrow
using V = hn::Vec<States>;
using Pairs = hn::Repartition<std::int16_t, States>;

HWY_INLINE V AddBelow(States d, V below, V s, std::uint32_t at) {
  return hn::IfThenElse(hn::Lt(s, hn::Set(d, at)), hn::Add(below, hn::Set(d, 1u)), below);
}

// Two thresholds' states at or above them, as signed compares of states and
// thresholds with their top bits flipped (s >= t is s > t - 1, no break
// being 0), the thresholds read from memory.
HWY_INLINE hn::Vec<Pairs> AddAbovePair(hn::Vec<Pairs> above, hn::Vec<hn::RebindToSigned<States>> flipped,
                                       const std::int32_t* below) {
  const hn::RebindToSigned<States> di;
  const auto a = hn::VecFromMask(di, hn::Gt(flipped, hn::Load(di, below)));
  const auto b = hn::VecFromMask(di, hn::Gt(flipped, hn::Load(di, below + hn::Lanes(di))));
  return hn::Sub(above, hn::ReorderDemote2To(Pairs(), a, b));
}

// Packs the lanes of `s` that `m` marks to the front of `out`, which has
// room for a whole vector, and returns their number. Where compares give
// bit masks, a compress; elsewhere (at most eight lanes) a permute by a
// table of the lanes each mask keeps: Highway 1.0.3's CompressStore there
// copies its own table onto the stack at every call under GCC 12.
HWY_INLINE std::size_t PackLanes(States d, V s, hn::Mask<States> m, std::uint32_t* out) {
  if constexpr (lanes::HWY_NAMESPACE::kMasksAreBits) {
    // Compressed in a register, then stored: a compress to memory is
    // microcoded on AMD's Zen 4 and 5.
    hn::StoreU(hn::Compress(s, m), d, out);
    return hn::CountTrue(d, m);
  } else {
    std::uint8_t bits[8] = {};
    hn::StoreMaskBits(d, m, bits);
    const hn::Rebind<std::uint8_t, States> d8;
    const auto order = hn::PromoteTo(d, hn::LoadU(d8, kPackOrder.lanes[bits[0]]));
    hn::StoreU(hn::TableLookupLanes(s, hn::IndicesFromVec(d, order)), d, out);
    return static_cast<std::size_t>(std::popcount(static_cast<unsigned>(bits[0])));
  }
}

// Adds a chunk's 16-bit counts of a pair into its two thresholds' 32-bit
// lane totals, by a multiply-add of lane pairs with a weight of one in the
// lanes the narrowing took from that threshold and zero elsewhere (a lane
// holds at most kChunk / lanes). Read out lane by lane, the fold took an
// eighth of a chunk's time on AVX2. `total` holds two vectors a threshold,
// as the multiply-add may leave its sums in either.
HWY_INLINE void FoldPair(hn::Vec<Pairs>& counts, const hn::Vec<Pairs> (&weight)[2], std::int32_t* total) {
  const hn::RebindToSigned<States> di;
  const std::size_t lanes = hn::Lanes(di);
  for (std::size_t k = 0; k < 2; ++k) {
    std::int32_t* const sums = total + 2 * k * lanes;
    auto odd = hn::Load(di, sums + lanes);
    hn::Store(hn::ReorderWidenMulAccumulate(di, counts, weight[k], hn::Load(di, sums), odd), di, sums);
    hn::Store(odd, di, sums + lanes);
  }
  counts = hn::Zero(Pairs());
}

// The counts below each threshold where compares give bit masks: one
// merging add a compare, sixteen totals in registers.
template <bool kRising>
HWY_INLINE void BelowByMasks(const StateSteps::Reader& steps, const std::uint32_t* t, int count, int* cells,
                             std::uint32_t* packed, V& s, int& i, int& most, std::int64_t* below) {
  const States d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto jump = geometric_lanes::HWY_NAMESPACE::VectorJump(d);
  // Past the last threshold: at or above it where the levels rise (above
  // the state before it, no break being 0), below it where they fall.
  const auto past = hn::Set(d, kRising ? t[kThresholds - 1] - 1u : t[kThresholds - 1]);
  V b0 = hn::Zero(d), b1 = b0, b2 = b0, b3 = b0, b4 = b0, b5 = b0, b6 = b0, b7 = b0, b8 = b0, b9 = b0,
    b10 = b0, b11 = b0, b12 = b0, b13 = b0, b14 = b0, b15 = b0;
  while (i + lanes <= count) {
    const int end = std::min(count, i + kChunk);
    std::size_t n = 0;
    for (; i + lanes <= end; i += lanes) {
      b0 = AddBelow(d, b0, s, t[0]);
      b1 = AddBelow(d, b1, s, t[1]);
      b2 = AddBelow(d, b2, s, t[2]);
      b3 = AddBelow(d, b3, s, t[3]);
      b4 = AddBelow(d, b4, s, t[4]);
      b5 = AddBelow(d, b5, s, t[5]);
      b6 = AddBelow(d, b6, s, t[6]);
      b7 = AddBelow(d, b7, s, t[7]);
      b8 = AddBelow(d, b8, s, t[8]);
      b9 = AddBelow(d, b9, s, t[9]);
      b10 = AddBelow(d, b10, s, t[10]);
      b11 = AddBelow(d, b11, s, t[11]);
      b12 = AddBelow(d, b12, s, t[12]);
      b13 = AddBelow(d, b13, s, t[13]);
      b14 = AddBelow(d, b14, s, t[14]);
      b15 = AddBelow(d, b15, s, t[15]);
      n += PackLanes(d, s, kRising ? hn::Gt(s, past) : hn::Lt(s, past), packed + n);
      s = hn::Mul(s, jump);
    }
    most = std::max(most, LookUp(steps, packed, static_cast<int>(n), cells));
  }
  const auto sum = [d](V v) { return static_cast<std::int64_t>(hn::GetLane(hn::SumOfLanes(d, v))); };
  const std::int64_t sums[kThresholds] = {sum(b0),  sum(b1),  sum(b2),  sum(b3), sum(b4),  sum(b5),
                                          sum(b6),  sum(b7),  sum(b8),  sum(b9), sum(b10), sum(b11),
                                          sum(b12), sum(b13), sum(b14), sum(b15)};
  std::copy(sums, sums + kThresholds, below);
}

template <bool kRising>
int ThresholdsOf(const StateSteps::Reader& steps, const StateSteps::Thresholds& top, std::uint32_t state,
                 int count, int* cells) {
  const States d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto jump = geometric_lanes::HWY_NAMESPACE::VectorJump(d);
  const std::uint32_t* t = top.at;
  auto s = StatesAfter(d, state);
  std::int64_t below[kThresholds] = {};
  HWY_ALIGN std::uint32_t packed[kChunk + HWY_MAX_BYTES / 4];
  int most = -1;
  int i = 0;
  if constexpr (lanes::HWY_NAMESPACE::kMasksAreBits) {
    BelowByMasks<kRising>(steps, t, count, cells, packed, s, i, most, below);
  } else {
    const Pairs dp;
    const hn::RebindToSigned<States> di;
    const auto second = hn::Neg(hn::ReorderDemote2To(dp, hn::Zero(di), hn::Set(di, -1)));
    const hn::Vec<Pairs> weight[2] = {hn::Sub(hn::Set(dp, 1), second), second};
    const std::ptrdiff_t stride = lanes;  // offsets in the width of pointers
    HWY_ALIGN std::int32_t totals[2 * kThresholds * HWY_MAX_BYTES / 4] = {};
    HWY_ALIGN std::int32_t flippedBelow[kThresholds * HWY_MAX_BYTES / 4];
    for (int j = 0; j < kThresholds; ++j)
      hn::Store(hn::Set(di, static_cast<std::int32_t>((t[j] - 1u) ^ 0x80000000u)), di,
                flippedBelow + j * stride);
    const auto sign = hn::Set(di, std::numeric_limits<std::int32_t>::min());
    auto p0 = hn::Zero(dp), p1 = p0, p2 = p0, p3 = p0, p4 = p0, p5 = p0, p6 = p0, p7 = p0;
    while (i + lanes <= count) {
      const int end = std::min(count, i + kChunk);
      std::size_t n = 0;
      for (; i + lanes <= end; i += lanes) {
        const auto f = hn::Xor(hn::BitCast(di, s), sign);
        p0 = AddAbovePair(p0, f, flippedBelow + 0 * stride);
        p1 = AddAbovePair(p1, f, flippedBelow + 2 * stride);
        p2 = AddAbovePair(p2, f, flippedBelow + 4 * stride);
        p3 = AddAbovePair(p3, f, flippedBelow + 6 * stride);
        p4 = AddAbovePair(p4, f, flippedBelow + 8 * stride);
        p5 = AddAbovePair(p5, f, flippedBelow + 10 * stride);
        p6 = AddAbovePair(p6, f, flippedBelow + 12 * stride);
        // The last pair's second compare is the last threshold's.
        const auto last = hn::VecFromMask(di, hn::Gt(f, hn::Load(di, flippedBelow + 15 * stride)));
        p7 = hn::Sub(p7,
                     hn::ReorderDemote2To(
                         dp, hn::VecFromMask(di, hn::Gt(f, hn::Load(di, flippedBelow + 14 * stride))), last));
        // Past the last threshold: at or above it where the levels rise, below where they fall.
        n += PackLanes(d, s, hn::RebindMask(d, hn::MaskFromVec(kRising ? last : hn::Not(last))), packed + n);
        s = hn::Mul(s, jump);
      }
      FoldPair(p0, weight, totals + 0 * stride);
      FoldPair(p1, weight, totals + 4 * stride);
      FoldPair(p2, weight, totals + 8 * stride);
      FoldPair(p3, weight, totals + 12 * stride);
      FoldPair(p4, weight, totals + 16 * stride);
      FoldPair(p5, weight, totals + 20 * stride);
      FoldPair(p6, weight, totals + 24 * stride);
      FoldPair(p7, weight, totals + 28 * stride);
      most = std::max(most, LookUp(steps, packed, static_cast<int>(n), cells));
    }
    for (int j = 0; j < kThresholds; ++j) {
      const std::ptrdiff_t pair = 2 * static_cast<std::ptrdiff_t>(j);
      const auto sum =
          hn::Add(hn::Load(di, totals + pair * lanes), hn::Load(di, totals + (pair + 1) * lanes));
      below[j] = i - static_cast<std::int64_t>(hn::GetLane(hn::SumOfLanes(di, sum)));
    }
  }
  std::int64_t atOrAbove[kThresholds];
  for (int j = 0; j < kThresholds; ++j) atOrAbove[j] = i - below[j];
  most = std::max(most, AddThresholdCounts(top, atOrAbove, i, cells));
  HWY_ALIGN std::uint32_t lane[HWY_MAX_BYTES / 4];
  hn::Store(s, d, lane);
  return std::max(most, LookUp(steps, lane, count - i, cells));
}
#endif

std::size_t StateLanes() { return hn::Lanes(States()); }

int Thresholds(const StateSteps::Reader& steps, const StateSteps::Thresholds& top, std::uint32_t state,
               int count, int* cells) {
#if HWY_TARGET == HWY_SCALAR
  (void)steps, (void)top, (void)state, (void)count, (void)cells;
  return -1;
#else
  return top.rising ? ThresholdsOf<true>(steps, top, state, count, cells)
                    : ThresholdsOf<false>(steps, top, state, count, cells);
#endif
}

}  // namespace state_steps::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace state_steps {
HWY_EXPORT(Extreme);
HWY_EXPORT(FillLog);
HWY_EXPORT(CountLog);
HWY_EXPORT(StateLanes);
HWY_EXPORT(Thresholds);
}  // namespace state_steps

#include <bit>
#include <cmath>

#include "common/lanes_isa.h"
#include "common/uniform.h"
#include "geometric/model/sampling_plan.h"

namespace {

// Some 32 buckets per break keep the buckets with a break inside rare, up to
// 16 MB of buckets.
constexpr int kBucketsPerBreakBits = 5;
constexpr int kFewestBucketBits = 6;
constexpr int kMostBucketBits = 22;

constexpr int kLanes = 8;
constexpr LaneJumps<kLanes> kLaneStart;

// Eight lanes of states side by side, so the multiplies overlap; `take` is
// given each draw's index and state, a round of eight at a time. The tail's
// states are formed afresh, so that the lanes need not be stored as they go.
template <typename Take>
inline void WalkStepLanes(std::uint32_t state, int count, const Take& take) {
  std::uint32_t lane[kLanes];
  for (int j = 0; j < kLanes; ++j) lane[j] = state * kLaneStart.m[j];
  const std::uint32_t jump = kLaneStart.m[kLanes - 1];
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (int j = 0; j < kLanes; ++j) {
      take(i + j, lane[j]);
      lane[j] *= jump;
    }
  }
  for (std::uint32_t t = state * RandomState::JumpMultiplier(static_cast<std::uint64_t>(i)); i < count; ++i)
    take(i, t *= RandomState::kMultiplier);
}

// Scalar lookups, each with its own branch for a bucket that holds a break:
// where some 1% of states land in one, as at most p, they beat a gather with
// its one branch for sixteen lanes.
void FillStepLanes(const StateSteps::Reader& steps, std::uint32_t state, int* out, int count) {
  WalkStepLanes(state, count, [&steps, out](int i, std::uint32_t s) { out[i] = steps(s); });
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
  WalkStepLanes(state, count, [&level, cells](int, std::uint32_t s) { ++cells[level(s)]; });
}

// Looked up and counted, with the largest level drawn.
int CountEachStep(const StateSteps& table, std::uint32_t state, int count, int* cells) {
  // The log index's keys are formed in vectors; one at a time, they cost
  // more than the misses of the buckets.
  if (table.UsesLog()) {
    const StateSteps::LogReader log = table.ReadLog();
    return log(HWY_DYNAMIC_DISPATCH(state_steps::CountLog)(log, state, count, cells) ^ log.flip);
  }
  CountStepLanes(table.Read(), state, count, cells);
  return table(HWY_DYNAMIC_DISPATCH(state_steps::Extreme)(state, count, table.Top().rising));
}

std::size_t StateLanes() { return HWY_DYNAMIC_DISPATCH(state_steps::StateLanes)(); }

int CountThresholds(const StateSteps& table, std::uint32_t state, int count, int* cells) {
  if (table.PastShare() >= 1.0) return CountEachStep(table, state, count, cells);  // no breaks
  if (!ThresholdsInLanes(StateLanes())) return CountEachStep(table, state, count, cells);
  return HWY_DYNAMIC_DISPATCH(state_steps::Thresholds)(table.Read(), table.Top(), state, count, cells);
}

}  // namespace

namespace {

// The log index's bits after the leading one: the fewest that leave at most
// this share of the states in buckets that step through the breaks.
constexpr int kMostLogBits = 14;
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
  if (index == Index::kBuckets || (index == Index::kChosen && !LogIndexMayPay(bits))) return;
  LogIndex log;
  int logBits = 0;
  for (;; ++logBits) {
    log = BuildLog(breaks_, levels_, top_.rising, logBits);
    if (log.insideShare <= kLogInsideShare || logBits == kMostLogBits) break;
  }
  // Breaks too dense for the largest log index (p below about 0.00005) leave
  // more of its lookups stepping than the buckets' (at p 0.00001 all against
  // a ninth).
  if (!LogIndexPays(log.insideShare, insideShare_)) return;
  log_ = std::move(log.entries);
  logBits_ = logBits;
  logInsideShare_ = log.insideShare;
  logFastFrom_ = log.fastFrom;
}

void FillSteps(const StateSteps& table, std::uint32_t& state, int* out, int count) {
  if (count <= 0) return;
  if (table.UsesLog()) {
    HWY_DYNAMIC_DISPATCH(state_steps::FillLog)(table.ReadLog(), state, count, out);
  } else {
    FillStepLanes(table.Read(), state, out, count);
  }
  state *= RandomState::JumpMultiplier(static_cast<std::uint64_t>(count));
}

int CountSteps(const StateSteps& table, std::uint32_t& state, int count, int* cells) {
  if (count <= 0) return -1;
  const int most = PlanStepCount(table.PastShare(), StateLanes(), count) == StepCount::kThresholds
                       ? CountThresholds(table, state, count, cells)
                       : CountEachStep(table, state, count, cells);
  state *= RandomState::JumpMultiplier(static_cast<std::uint64_t>(count));
  return most;
}

int CountStepsByThresholds(const StateSteps& table, std::uint32_t& state, int count, int* cells) {
  if (count <= 0) return -1;
  const int most = CountThresholds(table, state, count, cells);
  state *= RandomState::JumpMultiplier(static_cast<std::uint64_t>(count));
  return most;
}

int CountStepsEach(const StateSteps& table, std::uint32_t& state, int count, int* cells) {
  if (count <= 0) return -1;
  const int most = CountEachStep(table, state, count, cells);
  state *= RandomState::JumpMultiplier(static_cast<std::uint64_t>(count));
  return most;
}
#endif  // HWY_ONCE
