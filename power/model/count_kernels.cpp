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
#include "power/model/state_keys-inl.h"

HWY_BEFORE_NAMESPACE();
namespace kernel::HWY_NAMESPACE {
using namespace lanes::HWY_NAMESPACE;  // hn:: and the target's traits
#if SIM_HAS_WORD_TABLE_LOOKUP
using kernel::HWY_NAMESPACE::StateKeyLanes;
#endif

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

// For variates of one draw each: the state before the first. The states are
// drawn in the registers where they are counted and never stored.
struct DrawnStates {
  std::uint32_t before;
};

#if SIM_HAS_WORD_TABLE_LOOKUP
// With 16-bit keys (StateThresholds::Halves): two vectors of states a
// compare, after two table lookups that find the states sharing the key of an
// inexact threshold; a pair of vectors with such a state is compared in full.
// States is a pointer to the states, or DrawnStates.
constexpr LaneJumps<HWY_MAX_BYTES / 2> kDrawPowers;

template <int B, bool Windowed, class States>
void AboveBlockByKeys(States states, int count, const std::uint32_t* thresholds, const std::uint16_t* limits,
                      const StateThresholds::Halves& h, std::int32_t* above) {
  constexpr bool kDrawn = std::is_same_v<States, DrawnStates>;
  const hn::ScalableTag<std::uint32_t> d;
  const hn::Repartition<std::uint16_t, decltype(d)> d16;
  using V = hn::Vec<decltype(d)>;
  using V16 = hn::Vec<decltype(d16)>;
  const int n = static_cast<int>(hn::Lanes(d));
  const StateKeyLanes<Windowed> keys(h);
  V16 g[B];
  // 32-bit counters: with twelve of them the loop's own fit in the general
  // registers beside.
  std::uint32_t c[B];
  for (int b = 0; b < B; ++b) {
    g[b] = hn::Set(d16, limits[b]);
    c[b] = 0;
  }
  // Drawn, the next states are multiplied first in each round: the
  // multiplies then run ahead of the compares that wait for them.
  V nextLo = hn::Zero(d);
  V nextHi = nextLo;
  V step = nextLo;
  if constexpr (kDrawn) {
    const V before = hn::Set(d, states.before);
    nextLo = hn::Mul(before, hn::LoadU(d, kDrawPowers.m));
    nextHi = hn::Mul(before, hn::LoadU(d, kDrawPowers.m + n));
    step = hn::Set(d, RandomState::JumpMultiplier(static_cast<std::uint64_t>(2 * n)));
  }
  int v = 0;
  for (; v + 2 * n <= count; v += 2 * n) {
    V lo;
    V hi;
    if constexpr (kDrawn) {
      lo = nextLo;
      hi = nextHi;
      nextLo = hn::Mul(nextLo, step);
      nextHi = hn::Mul(nextHi, step);
    } else {
      lo = hn::LoadU(d, states + v);
      hi = hn::LoadU(d, states + v + n);
    }
    const V16 w = keys.Keys(lo, hi);
    if (!keys.AnyShared(w)) [[likely]] {
      for (int b = 0; b < B; ++b) c[b] += static_cast<std::uint32_t>(hn::CountTrue(d16, hn::Gt(w, g[b])));
    } else {
      for (int b = 0; b < B; ++b) {
        const V t = hn::Set(d, thresholds[b] - 1u);
        c[b] += static_cast<std::uint32_t>(hn::CountTrue(d, hn::Gt(lo, t)) + hn::CountTrue(d, hn::Gt(hi, t)));
      }
    }
  }
  for (int b = 0; b < B; ++b) above[b] += static_cast<std::int32_t>(c[b]);
  if (v == count) return;
  if constexpr (kDrawn) {
    // Unaligned: an aligned buffer would take the frame pointer from the
    // loop's counters.
    std::uint32_t rest[HWY_MAX_BYTES / 2];
    hn::StoreU(nextLo, d, rest);
    hn::StoreU(nextHi, d, rest + n);
    AboveBlock<B>(rest, count - v, thresholds, above);
  } else {
    AboveBlock<B>(states + v, count - v, thresholds, above);
  }
}

// Twelve limits, the tables, the multipliers and the states: 26 of 32
// registers, and the floor, its key and the shift beside them.
template <class States>
void CountByKeys(States states, int count, const StateThresholds& thresholds, std::int32_t* above) {
  const std::uint32_t* t = thresholds.thresholds();
  const StateThresholds::Halves& h = thresholds.halves();
  auto blocks = [&]<bool Windowed>() {
    ByBlocks<12>(states, count, t, thresholds.count(), above,
                 [&h, t]<int B>(States s, int c, const std::uint32_t* first, std::int32_t* a) {
                   AboveBlockByKeys<B, Windowed>(s, c, first, h.limit + (first - t), h, a);
                 });
  };
  if (h.shift == 16) {
    blocks.template operator()<false>();
  } else {
    blocks.template operator()<true>();
  }
}
#endif

void CountAbove(const std::uint32_t* states, int count, const StateThresholds& thresholds,
                std::int32_t* above) {
#if SIM_HAS_WORD_TABLE_LOOKUP
  // Below that many thresholds the keys and their lookups cost more than
  // the compares they save.
  if (thresholds.halves().usable && thresholds.count() >= MaxLanes::kKeysMinThresholds)
    return CountByKeys(states, count, thresholds, above);
#endif
  CountAboveInFull(states, count, thresholds.thresholds(), thresholds.count(), above);
}

bool CountDrawnAbove(std::uint32_t& state, int count, const StateThresholds& thresholds,
                     std::int32_t* above) {
#if SIM_HAS_WORD_TABLE_LOOKUP
  if (!thresholds.halves().usable) return false;
  // Each pass draws the same states again: two multiplies per two vectors.
  CountByKeys(DrawnStates{state}, count, thresholds, above);
  state *= RandomState::JumpMultiplier(static_cast<std::uint64_t>(std::max(count, 0)));
  return true;
#else
  (void)state;
  (void)count;
  (void)thresholds;
  (void)above;
  return false;
#endif
}

}  // namespace kernel::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kernel {
HWY_EXPORT(CountAbove);
HWY_EXPORT(CountDrawnAbove);

void CountAbove(const std::uint32_t* states, int count, const StateThresholds& thresholds,
                std::int32_t* above, LaneIsa target) {
  SIM_DISPATCH_ON(target, CountAbove)(states, count, thresholds, above);
}

bool CountDrawnAbove(std::uint32_t& state, int count, const StateThresholds& thresholds, std::int32_t* above,
                     LaneIsa target) {
  return SIM_DISPATCH_ON(target, CountDrawnAbove)(state, count, thresholds, above);
}

}  // namespace kernel

bool CountSampleFast(Stacks& stacks, Generator& generator, std::uint32_t& state) {
  return kernel::WithStateRule(stacks, generator, [&](const MaxLanes& lanes, const auto& rule, bool) {
    state = kernel::CountSample(lanes, rule, nullptr, stacks.sampleSize, state, stacks.counts.data());
  });
}
#endif  // HWY_ONCE
