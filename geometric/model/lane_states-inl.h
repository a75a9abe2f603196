// What every lane kernel of the model does to its states, once per Highway
// target: included after <hwy/highway.h> by a kernel source that
// foreach_target.h compiles for each target.
#if defined(SIM_GEOMETRIC_LANE_STATES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef SIM_GEOMETRIC_LANE_STATES_INL_H_
#undef SIM_GEOMETRIC_LANE_STATES_INL_H_
#else
#define SIM_GEOMETRIC_LANE_STATES_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "common/lane_traits-inl.h"
#include "common/lanes_isa.h"
#include "common/uniform.h"

HWY_BEFORE_NAMESPACE();
namespace geometric_lanes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using States = hn::ScalableTag<std::uint32_t>;

inline constexpr LaneJumps<HWY_MAX_BYTES / 4> kLaneJumps;

// Lane i holds `state` advanced by offset + i + 1 draws.
HWY_INLINE hn::Vec<States> StatesAfter(States d, std::uint32_t state, std::uint64_t offset = 0) {
  return hn::Mul(hn::Set(d, state * RandomState::JumpMultiplier(offset)), hn::LoadU(d, kLaneJumps.m));
}

// Advances a vector of states by one vector's draws.
HWY_INLINE hn::Vec<States> VectorJump(States d) { return hn::Set(d, kLaneJumps.m[hn::Lanes(d) - 1]); }

}  // namespace geometric_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // SIM_GEOMETRIC_LANE_STATES_INL_H_ toggle
