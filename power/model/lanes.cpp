// The maximum-of-n lanes, one source for every target (common/lanes_isa.h
// tells how such a kernel is written and dispatched).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "power/model/lanes.cpp"
#include "power/model/lanes.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/lane_traits-inl.h"
#include "common/uniform.h"
#include "power/model/state_keys-inl.h"

HWY_BEFORE_NAMESPACE();
namespace power_lanes::HWY_NAMESPACE {
using namespace lanes::HWY_NAMESPACE;  // hn:: and the target's traits

using D = hn::ScalableTag<std::uint32_t>;
using V = hn::Vec<D>;

// Chains of one group: with their maxima and the step, 13 of 16 registers
// for six (eight would spill in the inner loop), 17 of 32 for eight.
constexpr int kChains = kVectorRegisters == 16 ? 6 : 8;

// The variates after the last whole group, where each has at least four
// vectors of draws, are drawn as a group of the chains they need once they
// need this many, and each alone over its draws in four vectors otherwise:
// one alone waits on its multiplies, a group keeps them busy.
// BM_MaxLanesRun, 100 variates of 100 draws, AVX-512: 287 ns each alone,
// 110 ns as a group of seven chains (AVX2 191 ns); P-Levels of 20 variates
// of 100 draws, AVX-512: 0.240 ms each alone, AVX2 0.171 ms with three chains.
constexpr int kTailGroupMinChains = 2;

int Lanes() { return static_cast<int>(hn::Lanes(D())); }

// One variate of `draws` draws after `base`, one draw at a time.
inline std::uint32_t MaxOne(std::uint32_t base, int draws) {
  std::uint32_t s = base;
  std::uint32_t best = 0;
  for (int i = 0; i < draws; ++i) {
    s = RandomState::Step(s);
    best = std::max(best, s);
  }
  return best;
}

// Offsets 1 .. 4 vectors within one variate, for variates whose draws fill
// many lanes.
constexpr LaneJumps<HWY_MAX_BYTES> kPowers;

// One variate of many draws, four vectors of consecutive offsets at a time;
// `step` jumps four vectors. Inlined: called with a vector, GCC 12 left Run
// returning with the upper halves of the registers dirty, and the scalar
// code after it ran at half speed on AVX2 (a sample test of 100 variates of
// 100 draws: 1.22 us against 0.71 us inlined, SSE4 0.87).
HWY_INLINE std::uint32_t MaxOneWide(std::uint32_t base, int draws, V step) {
  const D d;
  const std::ptrdiff_t n = Lanes();
  const V b = hn::Set(d, base);
  V v0 = hn::Mul(b, hn::LoadU(d, kPowers.m));
  V v1 = hn::Mul(b, hn::LoadU(d, kPowers.m + n));
  V v2 = hn::Mul(b, hn::LoadU(d, kPowers.m + 2 * n));
  V v3 = hn::Mul(b, hn::LoadU(d, kPowers.m + 3 * n));
  V a0 = hn::Zero(d), a1 = a0, a2 = a0, a3 = a0;
  for (std::ptrdiff_t c = draws / (4 * n); c > 0; --c) {
    a0 = hn::Max(a0, v0);
    a1 = hn::Max(a1, v1);
    a2 = hn::Max(a2, v2);
    a3 = hn::Max(a3, v3);
    v0 = hn::Mul(v0, step);
    v1 = hn::Mul(v1, step);
    v2 = hn::Mul(v2, step);
    v3 = hn::Mul(v3, step);
  }
  // Offsets past the last draw are zeroed, which no maximum notices.
  const std::ptrdiff_t rest = draws % (4 * n);
  auto part = [&](std::ptrdiff_t first) {
    return hn::FirstN(d, static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(rest - first, 0, n)));
  };
  a0 = hn::Max(a0, hn::IfThenElseZero(part(0), v0));
  a1 = hn::Max(a1, hn::IfThenElseZero(part(n), v1));
  a2 = hn::Max(a2, hn::IfThenElseZero(part(2 * n), v2));
  a3 = hn::Max(a3, hn::IfThenElseZero(part(3 * n), v3));
  return hn::GetLane(hn::MaxOfLanes(d, hn::Max(hn::Max(a0, a1), hn::Max(a2, a3))));
}

// Where the lanes of a group start: lane j of chain c draws variate
// c * Lanes() + j, whose first draw is the group's state times
// M jump^(c * Lanes() + j). Made once a run, in a few multiplies.
struct Starts {
  V first;                       // M jump^j
  std::uint32_t chain[kChains];  // jump^(c * Lanes())
  std::uint32_t group;           // jump^(kChains * Lanes()): the next group

  explicit Starts(std::uint32_t jump) {
    const D d;
    const V iota = hn::Iota(d, 0);
    first = hn::Set(d, RandomState::kMultiplier);
    std::uint32_t power = jump;  // jump^(2^b)
    for (int b = 0; (1 << b) < Lanes(); ++b) {
      const auto odd = hn::Ne(hn::And(iota, hn::Set(d, 1u << b)), hn::Zero(d));
      first = hn::Mul(first, hn::IfThenElse(odd, hn::Set(d, power), hn::Set(d, 1u)));
      power *= power;
    }
    chain[0] = 1u;
    for (int c = 1; c < kChains; ++c) chain[c] = chain[c - 1] * power;
    group = chain[kChains - 1] * power;
  }
};

// The chains of one group. Each step takes the maximum before it
// multiplies, so that GCC multiplies each chain in its own register: the
// other order makes it put each product in a scratch register and copy it
// back, an instruction more a draw. The price is one multiply a variate past
// its last draw.
template <int C>
struct Group {
  V lane[C];
  V best[C];

  HWY_INLINE Group(std::uint32_t state, const Starts& starts) {
    const D d;
    const V b = hn::Mul(hn::Set(d, state), starts.first);
    for (int c = 0; c < C; ++c) {
      lane[c] = c == 0 ? b : hn::Mul(b, hn::Set(d, starts.chain[c]));
      best[c] = hn::Zero(d);
    }
  }
  HWY_INLINE void Step(V step) {
    for (int c = 0; c < C; ++c) {
      best[c] = hn::Max(best[c], lane[c]);
      lane[c] = hn::Mul(lane[c], step);
    }
  }
  HWY_INLINE void Draw(int draws, V step) {
    for (int i = 0; i < draws; ++i) Step(step);
  }
};

// The last variates, fewer than a group, as one group of the C chains they
// need; lanes past them draw variates no one asked for.
template <int C>
void TailGroup(std::uint32_t state, int count, std::uint32_t* out, int draws, const Starts& starts) {
  const D d;
  const std::ptrdiff_t n = Lanes();
  Group<C> g(state, starts);
  g.Draw(draws, hn::Set(d, RandomState::kMultiplier));
  for (std::ptrdiff_t c = 0; c < C - 1; ++c) hn::StoreU(g.best[c], d, out + c * n);
  const std::ptrdiff_t rest = count - (C - 1) * n;
  if constexpr (kMasksAreBits) {
    // A masked store of its own: elsewhere Highway may emulate it by
    // writing the whole vector, past the end of out.
    hn::BlendedStore(g.best[C - 1], hn::FirstN(d, static_cast<std::size_t>(rest)), d, out + (C - 1) * n);
  } else {
    std::uint32_t last[HWY_MAX_BYTES / 4];
    hn::StoreU(g.best[C - 1], d, last);
    std::copy(last, last + rest, out + (C - 1) * n);
  }
}

template <int... C>
void TailGroupOf(int chains, std::uint32_t state, int count, std::uint32_t* out, int draws,
                 const Starts& starts, std::integer_sequence<int, C...>) {
  ((chains == C + 1 ? TailGroup<C + 1>(state, count, out, draws, starts) : void()), ...);
}

// One lane a vector (Highway's plain C++): GCC would pack the chains into
// SSE2 vectors, which multiply by shifts and adds, four times slower.
#undef POWER_LANES_NOT_PACKED
#if HWY_TARGET == HWY_SCALAR
#define POWER_LANES_NOT_PACKED __attribute__((optimize("no-tree-slp-vectorize", "no-tree-loop-vectorize")))
#else
#define POWER_LANES_NOT_PACKED
#endif

POWER_LANES_NOT_PACKED std::uint32_t Run(const MaxLanes& lanes, std::uint32_t state, int count,
                                         std::uint32_t* out) {
  const D d;
  const int n = Lanes();
  const int group = kChains * n;
  const int draws = lanes.draws();
  const V step = hn::Set(d, RandomState::kMultiplier);
  const Starts starts(lanes.jump());
  int v = 0;
  for (; v + group <= count; v += group) {
    Group<kChains> g(state, starts);
    g.Draw(draws, step);
    for (std::ptrdiff_t c = 0; c < kChains; ++c) hn::StoreU(g.best[c], d, out + v + c * n);
    state *= starts.group;
  }
  if (v == count) return state;
  const int rest = count - v;
  if (draws < 4 * n || rest > (kTailGroupMinChains - 1) * n) {
    // Few draws a variate, or variates for a few chains: one more group of
    // the chains the rest needs, rather than each variate alone.
    TailGroupOf((rest + n - 1) / n, state, rest, out + v, draws, starts,
                std::make_integer_sequence<int, kChains>{});
    return state * RandomState::PowMod32(lanes.jump(), static_cast<std::uint64_t>(rest));
  }
  const V wideStep = hn::Set(d, RandomState::JumpMultiplier(4 * static_cast<std::uint64_t>(n)));
  for (; v < count; ++v) {
    out[v] = MaxOneWide(state, draws, wideStep);
    state *= lanes.jump();
  }
  return state;
}

int GroupSize() { return kChains * Lanes(); }

bool CountsWhileDrawing() { return kMasksAreBits; }

// above += the lanes of the group's maxima at or above t (at least 1).
template <int C>
HWY_INLINE void AboveOne(const V (&best)[C], std::uint32_t t, std::int32_t& above) {
  const D d;
  const V limit = hn::Set(d, t - 1u);
  std::size_t n = 0;
  for (const V& x : best) n += hn::CountTrue(d, hn::Gt(x, limit));
  above += static_cast<std::int32_t>(n);
}

// The largest states of one group are compared with the thresholds while the
// next group draws, one threshold a draw: the multiplies leave the compares
// and counts room beside them. countAt(k) counts the kept states against
// threshold k; keep(best) keeps a group's maxima for that. The first group's
// kept states are below every threshold.
template <class CountAt, class Keep>
HWY_INLINE int CountWhileDrawing(const MaxLanes& lanes, std::uint32_t& state, int count, int thresholdCount,
                                 const CountAt& countAt, const Keep& keep) {
  const D d;
  const int group = GroupSize();
  const int draws = lanes.draws();
  const V step = hn::Set(d, RandomState::kMultiplier);
  if (count < group) return 0;
  const Starts starts(lanes.jump());
  const int counted = std::min(draws, thresholdCount);
  int v = 0;
  for (; v + group <= count; v += group) {
    Group<kChains> g(state, starts);
    int i = 0;
    for (; i < counted; ++i) {
      g.Step(step);
      countAt(i);
    }
    for (; i < draws; ++i) g.Step(step);
    for (int k = counted; k < thresholdCount; ++k) countAt(k);
    keep(g.best);
    state *= starts.group;
  }
  for (int k = 0; k < thresholdCount; ++k) countAt(k);
  return v;
}

int RunAboveInFull(const MaxLanes& lanes, std::uint32_t& state, int count, const std::uint32_t* thresholds,
                   int thresholdCount, std::int32_t* above) {
  V previous[kChains];
  for (V& p : previous) p = hn::Zero(D());
  return CountWhileDrawing(
      lanes, state, count, thresholdCount, [&](int k) { AboveOne(previous, thresholds[k], above[k]); },
      [&](const V(&best)[kChains]) {
        for (int c = 0; c < kChains; ++c) previous[c] = best[c];
      });
}

#if SIM_HAS_WORD_TABLE_LOOKUP
using kernel::HWY_NAMESPACE::StateKeyLanes;
using D16 = hn::Repartition<std::uint16_t, D>;
using V16 = hn::Vec<D16>;
constexpr int kKeys = kChains / 2;

// above += the lanes of the keys above the limit.
HWY_INLINE void KeysAboveOne(const V16 (&k)[kKeys], std::uint16_t limit, std::int32_t& above) {
  const D16 d16;
  const V16 g = hn::Set(d16, limit);
  std::size_t n = 0;
  for (const V16& x : k) n += hn::CountTrue(d16, hn::Gt(x, g));
  above += static_cast<std::int32_t>(n);
}

// As RunAboveInFull, the states of a group turned into 16-bit keys when it is
// drawn (StateThresholds::Halves), half the compares. A group with a state on
// the key of an inexact threshold is counted in full at once, its keys left 0,
// above no limit.
template <bool Windowed>
int RunAboveByKeys(const MaxLanes& lanes, std::uint32_t& state, int count, const std::uint32_t* thresholds,
                   int thresholdCount, std::int32_t* above, const StateThresholds::Halves& h) {
  V16 keys[kKeys];
  for (V16& k : keys) k = hn::Zero(D16());
  return CountWhileDrawing(
      lanes, state, count, thresholdCount, [&](int k) { KeysAboveOne(keys, h.limit[k], above[k]); },
      [&](const V(&best)[kChains]) {
        // The keys of this group, and whether any shares an inexact threshold's.
        const StateKeyLanes<Windowed> keyLanes(h);
        bool shared = false;
        for (int q = 0; q < kKeys; ++q) {
          keys[q] = keyLanes.Keys(best[2 * q], best[2 * q + 1]);
          shared |= keyLanes.AnyShared(keys[q]);
        }
        if (shared) [[unlikely]] {
          for (int k = 0; k < thresholdCount; ++k) AboveOne(best, thresholds[k], above[k]);
          for (V16& k : keys) k = hn::Zero(D16());
        }
      });
}
#endif

int RunAbove(const MaxLanes& lanes, std::uint32_t& state, int count, const std::uint32_t* thresholds,
             int thresholdCount, std::int32_t* above, const StateThresholds::Halves* keys) {
  if constexpr (!kMasksAreBits) {
    return 0;
  } else {
#if SIM_HAS_WORD_TABLE_LOOKUP
    // The keys of a group cost about what four thresholds compared in full do.
    if (keys != nullptr && keys->usable && thresholdCount >= MaxLanes::kKeysMinThresholds) {
      return keys->shift == 16
                 ? RunAboveByKeys<false>(lanes, state, count, thresholds, thresholdCount, above, *keys)
                 : RunAboveByKeys<true>(lanes, state, count, thresholds, thresholdCount, above, *keys);
    }
#else
    (void)keys;
#endif
    return RunAboveInFull(lanes, state, count, thresholds, thresholdCount, above);
  }
}

}  // namespace power_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace power_lanes {
HWY_EXPORT(Run);
HWY_EXPORT(RunAbove);
HWY_EXPORT(GroupSize);
HWY_EXPORT(CountsWhileDrawing);
}  // namespace power_lanes

MaxLanes::MaxLanes(int draws, LaneIsa target)
    : draws_(std::max(draws, 1)),
      jump_(RandomState::JumpMultiplier(static_cast<std::uint64_t>(draws_))),
      target_(LaneIsaUpTo(target)) {}

int MaxLanes::GroupSizeOn(LaneIsa target) { return SIM_DISPATCH_ON(target, power_lanes::GroupSize)(); }

bool MaxLanes::CountsWhileDrawing() const {
  return SIM_DISPATCH_ON(target_, power_lanes::CountsWhileDrawing)();
}

std::uint32_t MaxLanes::Run(std::uint32_t state, int count, std::uint32_t* out) const {
  return SIM_DISPATCH_ON(target_, power_lanes::Run)(*this, state, count, out);
}

int MaxLanes::RunAbove(std::uint32_t& state, int count, const std::uint32_t* thresholds, int thresholdCount,
                       std::int32_t* above, const StateThresholds::Halves* keys) const {
  return SIM_DISPATCH_ON(target_, power_lanes::RunAbove)(*this, state, count, thresholds, thresholdCount,
                                                         above, keys);
}
#endif  // HWY_ONCE
