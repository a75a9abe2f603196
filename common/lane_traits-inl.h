// What a lane kernel needs to know of the target it is being compiled for,
// by what it does rather than by instruction set. Included by kernel sources
// after <hwy/highway.h>, once per target (Highway's per-target header idiom).
#if defined(SIM_COMMON_LANE_TRAITS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef SIM_COMMON_LANE_TRAITS_INL_H_
#undef SIM_COMMON_LANE_TRAITS_INL_H_
#else
#define SIM_COMMON_LANE_TRAITS_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace lanes::HWY_NAMESPACE {

// Compares give bit masks (AVX-512's mask registers, SVE's predicates): a
// compare's states are counted by one popcount, and a masked operation costs
// nothing more than a plain one. Elsewhere a mask is a vector of all-ones
// lanes, counted by subtracting it from vector counters.
inline constexpr bool kMasksAreBits = HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL ||
                                      HWY_TARGET == HWY_SVE || HWY_TARGET == HWY_SVE2 ||
                                      HWY_TARGET == HWY_SVE_256 || HWY_TARGET == HWY_SVE2_128;

// Vector registers a kernel can keep its chains, maxima and constants in.
inline constexpr int kVectorRegisters =
    (HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3 ||
     HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128)
        ? 16
        : 32;

}  // namespace lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // SIM_COMMON_LANE_TRAITS_INL_H_
