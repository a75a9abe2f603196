// Lanes of consecutive random states, computed side by side: the instruction
// sets they run on and the multipliers that space them one draw apart.
#pragma once

#include <cstdint>

#include "common/uniform.h"

enum class LaneIsa { kPortable, kAvx2 };

// AVX2, with the POPCNT and BMI1 that come with it, on this processor.
inline bool Avx2Available() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool available =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
  return available;
#else
  return false;
#endif
}

inline LaneIsa BestLaneIsa() { return Avx2Available() ? LaneIsa::kAvx2 : LaneIsa::kPortable; }

// m[i] advances a state by i + 1 draws.
template <int N>
struct LaneJumps {
  std::uint32_t m[N];
  constexpr LaneJumps() : m() {
    for (int i = 0; i < N; ++i) m[i] = JumpMultiplier(static_cast<std::uint64_t>(i) + 1);
  }
};
