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

#include <cstdint>

HWY_BEFORE_NAMESPACE();
// A kernel's per-target namespace takes all of this one, Highway's
// operations as hn:: among them:
//   namespace my_kernels::HWY_NAMESPACE {
//   using namespace lanes::HWY_NAMESPACE;
namespace lanes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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

// A lookup of 16-bit words in a table of 64 (two vectors of 32) by indices
// below 64, where one instruction does it (AVX-512 BW's two-table permute):
// Highway has no such operation for words yet. Kernels that need it are
// compiled only where kHasWordTableLookup (#if SIM_HAS_WORD_TABLE_LOOKUP).
#undef SIM_HAS_WORD_TABLE_LOOKUP
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
#define SIM_HAS_WORD_TABLE_LOOKUP 1
inline constexpr bool kHasWordTableLookup = true;
HWY_INLINE hwy::HWY_NAMESPACE::Vec512<std::uint16_t> LookupWords64(
    hwy::HWY_NAMESPACE::Vec512<std::uint16_t> lo, hwy::HWY_NAMESPACE::Vec512<std::uint16_t> hi,
    hwy::HWY_NAMESPACE::Vec512<std::uint16_t> index) {
  return hwy::HWY_NAMESPACE::Vec512<std::uint16_t>{_mm512_permutex2var_epi16(lo.raw, index.raw, hi.raw)};
}
#else
#define SIM_HAS_WORD_TABLE_LOOKUP 0
inline constexpr bool kHasWordTableLookup = false;
#endif

}  // namespace lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // SIM_COMMON_LANE_TRAITS_INL_H_
