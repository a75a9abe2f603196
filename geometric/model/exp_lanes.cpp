#include "geometric/model/exp_lanes.h"

// Written once for every target Highway has.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometric/model/exp_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>
#include <limits>

#include "common/lanes_isa.h"
#include "common/uniform.h"
#include "geometric/model/draw.h"

#ifndef SIM_EXP_LANES_ONCE
#define SIM_EXP_LANES_ONCE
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

int PlainExp(std::uint32_t state, double logQ) {
  return static_cast<int>(std::floor(std::log(RandomState::Uniform(state)) / logQ));
}

// The lanes mark a value they cannot decide as negative (values never are),
// so the loop makes no call and keeps its constants in registers; the marked
// ones, out[i] from draw i + 1 after `state`, take the plain expression here.
void SettleMarked(std::uint32_t state, double logQ, int* out, int count) {
  for (int i = 0; i < count; ++i) {
    if (out[i] < 0) [[unlikely]]
      out[i] = PlainExp(RandomState::Advance(state, static_cast<std::uint64_t>(i) + 1), logQ);
  }
}

}  // namespace
#endif  // SIM_EXP_LANES_ONCE

HWY_BEFORE_NAMESPACE();
namespace exp_lanes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using Doubles = hn::ScalableTag<double>;
using States = hn::Repartition<std::uint32_t, Doubles>;  // twice the lanes

// ln u in lanes: the exponent, and 2 atanh(z) of the mantissa as above.
hn::Vec<Doubles> LogLanes(Doubles d, hn::Vec<Doubles> u) {
  const hn::RebindToUnsigned<Doubles> du;
  const auto bits = hn::BitCast(du, u);
  auto m = hn::BitCast(
      d, hn::Or(hn::And(bits, hn::Set(du, 0x000FFFFFFFFFFFFFull)), hn::Set(du, 0x3FF0000000000000ull)));
  // The biased exponent as the low bits of 2^52, exactly.
  const auto biased = hn::BitCast(d, hn::Or(hn::ShiftRight<52>(bits), hn::Set(du, 0x4330000000000000ull)));
  auto e = hn::Sub(biased, hn::Set(d, 0x1p52 + 1023.0));
  const auto big = hn::Gt(m, hn::Set(d, kSqrt2));
  m = hn::IfThenElse(big, hn::Mul(m, hn::Set(d, 0.5)), m);
  e = hn::Add(e, hn::IfThenElseZero(big, hn::Set(d, 1.0)));
  const auto one = hn::Set(d, 1.0);
  const auto z = hn::Div(hn::Sub(m, one), hn::Add(m, one));
  const auto z2 = hn::Mul(z, z);
  auto s = hn::Set(d, kC15);
  for (const double c : {kC13, kC11, kC9, kC7, kC5, kC3}) s = hn::Add(hn::Mul(s, z2), hn::Set(d, c));
  s = hn::Add(hn::Mul(s, z2), one);
  const auto logM = hn::Mul(hn::Add(z, z), s);
  return hn::Add(hn::Mul(e, hn::Set(d, kLn2)), logM);
}

// The uniforms of a half vector of states, exactly as UniformOf forms them.
hn::Vec<Doubles> Uniforms(Doubles d, hn::Vec<hn::Rebind<std::int32_t, Doubles>> states) {
  const hn::Rebind<std::int32_t, Doubles> di;
  const auto flipped = hn::Xor(states, hn::Set(di, std::numeric_limits<std::int32_t>::min()));
  const auto value = hn::Add(hn::PromoteTo(d, flipped), hn::Set(d, 2147483648.0));
  return hn::Mul(value, hn::Set(d, RandomState::kScale));
}

// A vector of states a step, its halves' uniforms side by side. kShifted
// moves every lane logarithm by `shift`, so the tests can show that the
// margin covers the error bound; the experiments never shift.
template <bool kShifted>
void FillLanes(double p, std::uint32_t state, int* out, int count, double shift) {
#if HWY_TARGET == HWY_SCALAR  // one lane: the plain expression
  if constexpr (kShifted) {
    const double logQ = std::log(1.0 - p);
    for (int i = 0; i < count; ++i) out[i] = PlainExp(state *= RandomState::kMultiplier, logQ);
  } else {
    DrawExp(state, p, count, [&out](int v) { *out++ = v; });
  }
  (void)shift;
#else
  const Doubles d;
  const States ds;
  const hn::Repartition<std::int32_t, Doubles> di;
  const hn::Half<decltype(di)> dh;
  const hn::Rebind<std::int32_t, Doubles> dn;  // as many as d has
  const int lanes = static_cast<int>(hn::Lanes(ds));
  const int half = static_cast<int>(hn::Lanes(d));
  const double logQ = std::log(1.0 - p);
  const auto inverse = hn::Set(d, 1.0 / logQ);
  const auto margin = hn::Set(d, Margin(logQ));
  const auto undecided = hn::Set(d, -1.0);
  static constexpr LaneJumps<HWY_MAX_BYTES / 4> kStart;
  auto lane = hn::Mul(hn::Set(ds, state), hn::LoadU(ds, kStart.m));
  const auto jump = hn::Set(ds, kStart.m[lanes - 1]);
  auto marked = hn::Zero(d);
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto states = hn::BitCast(di, lane);
    for (int h = 0; h < 2; ++h) {
      const auto part = h == 0 ? hn::LowerHalf(dh, states) : hn::UpperHalf(dh, states);
      auto log = LogLanes(d, Uniforms(d, hn::BitCast(dn, part)));
      if constexpr (kShifted) log = hn::Add(log, hn::Set(d, shift));
      const auto y = hn::Mul(log, inverse);
      const auto lo = hn::Floor(hn::Sub(y, margin));
      const auto hi = hn::Floor(hn::Add(y, margin));
      // An undecided lane is written as -1, which no value is.
      const auto unsure = hn::Ne(lo, hi);
      hn::StoreU(hn::DemoteTo(dn, hn::IfThenElse(unsure, undecided, lo)), dn,
                 out + i + static_cast<std::ptrdiff_t>(half) * h);
      marked = hn::Or(marked, hn::VecFromMask(d, unsure));
    }
    lane = hn::Mul(lane, jump);
  }
  if (!hn::AllFalse(d, hn::MaskFromVec(marked))) SettleMarked(state, logQ, out, i);
  HWY_ALIGN std::uint32_t rest[HWY_MAX_BYTES / 4];
  hn::Store(lane, ds, rest);
  for (int j = 0; i < count; ++i, ++j) out[i] = PlainExp(rest[j], logQ);
#endif
}

void Fill(double p, std::uint32_t state, int* out, int count) { FillLanes<false>(p, state, out, count, 0.0); }
void FillShifted(double p, std::uint32_t state, int* out, int count, double shift) {
  FillLanes<true>(p, state, out, count, shift);
}

double LaneLogOf(double u) {
  const Doubles d;
  return hn::GetLane(LogLanes(d, hn::Set(d, u)));
}

}  // namespace exp_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace exp_lanes {
HWY_EXPORT(Fill);
HWY_EXPORT(FillShifted);
HWY_EXPORT(LaneLogOf);
}  // namespace exp_lanes

double LaneLog(double u) { return HWY_DYNAMIC_DISPATCH(exp_lanes::LaneLogOf)(u); }

void FillExpLanes(double p, std::uint32_t& state, int* out, int count) {
  if (count <= 0) return;
  HWY_DYNAMIC_DISPATCH(exp_lanes::Fill)(p, state, out, count);
  state *= RandomState::JumpMultiplier(static_cast<std::uint64_t>(count));
}

void FillExpLanesShifted(double p, std::uint32_t& state, int* out, int count, double logShift) {
  if (count <= 0) return;
  HWY_DYNAMIC_DISPATCH(exp_lanes::FillShifted)(p, state, out, count, logShift);
  state *= RandomState::JumpMultiplier(static_cast<std::uint64_t>(count));
}
#endif  // HWY_ONCE
