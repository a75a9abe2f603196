// Lanes of consecutive random states, computed side by side: the instruction
// sets they run on, the one switch every lane kernel reads, and the
// multipliers that space lanes one draw apart.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/uniform.h"

// Ordered from the plainest to the widest.
enum class LaneIsa { kPortable, kAvx2, kAvx512 };

// AVX2, with the POPCNT, BMI1 and BMI2 that come with it, on this processor.
bool Avx2Available();
// AVX-512 F, BW, DQ and VL on this processor (and AVX2 beside them).
bool Avx512Available();
bool LaneIsaAvailable(LaneIsa isa);
// The widest instruction set this processor has.
LaneIsa BestLaneIsa();
// Every instruction set this processor can run, portable first.
int AvailableLaneIsas(LaneIsa (&out)[3]);
std::string_view LaneIsaName(LaneIsa isa);

// The one switch of every lane kernel: the widest set by default. Tests and
// benchmarks set it; a set the processor lacks falls back to the widest it has
// below it. Every set gives the same numbers.
LaneIsa ActiveLaneIsa();
void SetLaneIsa(LaneIsa isa);

// Sets the switch for one scope and puts the previous choice back after it.
class ScopedLaneIsa {
 public:
  explicit ScopedLaneIsa(LaneIsa isa) : previous_(ActiveLaneIsa()) { SetLaneIsa(isa); }
  ~ScopedLaneIsa() { SetLaneIsa(previous_); }
  ScopedLaneIsa(const ScopedLaneIsa&) = delete;
  ScopedLaneIsa& operator=(const ScopedLaneIsa&) = delete;

 private:
  LaneIsa previous_;
};

// m[i] advances a state by i + 1 draws.
template <int N>
struct LaneJumps {
  std::uint32_t m[N];
  constexpr LaneJumps() : m() {
    for (int i = 0; i < N; ++i) m[i] = JumpMultiplier(static_cast<std::uint64_t>(i) + 1);
  }
};
