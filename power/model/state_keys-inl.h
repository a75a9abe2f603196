// The 16-bit keys of the states of two vectors in one (StateThresholds::Halves)
// and the two table lookups that find a state on the key of an inexact
// threshold, for the counting kernels of count_kernels.cpp and lanes.cpp.
// Per target (Highway's per-target header idiom); only where the target has
// the lookup of words (SIM_HAS_WORD_TABLE_LOOKUP).
#if defined(SIM_POWER_STATE_KEYS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef SIM_POWER_STATE_KEYS_INL_H_
#undef SIM_POWER_STATE_KEYS_INL_H_
#else
#define SIM_POWER_STATE_KEYS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "common/lane_traits-inl.h"
#include "power/model/state_cells.h"

HWY_BEFORE_NAMESPACE();
namespace kernel::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if SIM_HAS_WORD_TABLE_LOOKUP
// Keys that are not the high halves (Windowed) take a maximum and a shift
// more. The counting kernels hold one of these in registers for a whole run.
template <bool Windowed>
struct StateKeyLanes {
  using D32 = hn::ScalableTag<std::uint32_t>;
  using D16 = hn::Repartition<std::uint16_t, D32>;
  using V32 = hn::Vec<D32>;
  using V16 = hn::Vec<D16>;
  using M16 = hn::Mask<D16>;

  V32 floor;
  V16 floorKey;
  int shift;
  V16 table0Lo;
  V16 table0Hi;
  V16 table1Lo;
  V16 table1Hi;
  V16 m0;
  V16 m1;

  explicit StateKeyLanes(const StateThresholds::Halves& h)
      : floor(hn::Set(D32(), h.floorKey << h.shift)),
        floorKey(hn::Set(D16(), static_cast<std::uint16_t>(h.floorKey))),
        shift(h.shift),
        table0Lo(hn::Load(D16(), h.table[0])),
        table0Hi(hn::Load(D16(), h.table[0] + 32)),
        table1Lo(hn::Load(D16(), h.table[1])),
        table1Hi(hn::Load(D16(), h.table[1] + 32)),
        m0(hn::Set(D16(), h.multiplier[0])),
        m1(hn::Set(D16(), h.multiplier[1])) {}

  // StateThresholds::Key of the states of lo and hi, in some order: the
  // order of the states does not change their counts.
  V16 Keys(V32 lo, V32 hi) const {
    const D16 d16;
    if constexpr (Windowed) {
      const V32 a = hn::ShiftRightSame(hn::Max(lo, floor), shift);
      const V32 b = hn::ShiftRightSame(hn::Max(hi, floor), shift);
      return hn::Sub(hn::ConcatEven(d16, hn::BitCast(d16, b), hn::BitCast(d16, a)), floorKey);
    } else {
      // The high halves of lo in the even words, of hi in the odd ones.
      return hn::OddEven(hn::BitCast(d16, hi), hn::BitCast(d16, hn::ShiftRight<16>(lo)));
    }
  }

  // Whether a word of w is the key of an inexact threshold. The two masks
  // are joined as plain bits: a mask-register OR and test wait longer for
  // the compares.
  bool AnyShared(V16 w) const {
    const V16 i0 = hn::ShiftRight<10>(hn::Mul(w, m0));
    const V16 i1 = hn::ShiftRight<10>(hn::Mul(w, m1));
    const M16 a = hn::Eq(lanes::HWY_NAMESPACE::LookupWords64(table0Lo, table0Hi, i0), w);
    const M16 b = hn::Eq(lanes::HWY_NAMESPACE::LookupWords64(table1Lo, table1Hi, i1), w);
    return (static_cast<std::uint32_t>(a.raw) | static_cast<std::uint32_t>(b.raw)) != 0u;
  }
};
#endif

}  // namespace kernel::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // SIM_POWER_STATE_KEYS_INL_H_
