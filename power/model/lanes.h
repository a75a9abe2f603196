// Lanes of consecutive random states. The largest of n uniforms is the uniform
// of the largest of their n states (UniformOf is increasing), so a variate by
// the maximum method needs only integer multiplies and maxima, many at a time.
#pragma once

#include <cstdint>

#include "common/lanes_isa.h"
#include "power/model/state_cells.h"

// The largest state of each of a run of variates of `draws` draws each
// (at least one), the draws following one another in the random sequence.
class MaxLanes {
 public:
  // Variates computed side by side: one per lane, in as many independent
  // chains as each instruction set keeps in its registers with their maxima
  // and the step (portable 32; AVX2 6 x 8 of 16 registers; AVX-512 8 x 16 of 32).
  static constexpr int kGroupPortable = 32;
  static constexpr int kGroupAvx2 = 48;
  static constexpr int kGroupAvx512 = 128;
  // A run of this many variates is whole groups in every instruction set.
  static constexpr int kWholeGroups = 768;

  explicit MaxLanes(int draws);

  int draws() const { return draws_; }
  // out[v] = the largest of the states of variate v; returns the state after
  // the last draw of the `count` variates.
  std::uint32_t Run(std::uint32_t state, int count, std::uint32_t* out) const;
  // The first variates of such a run counted instead of stored: above[j] +=
  // how many of their largest states are at or above thresholds[j] (each at
  // least 1). Advances state past them and returns how many: whole groups of
  // the active instruction set where it counts while it draws, else none.
  // With keys (their limits, of the same thresholds), 32 states a compare
  // where there are at least kKeysMinThresholds.
  static constexpr int kKeysMinThresholds = 5;
  int RunAbove(std::uint32_t& state, int count, const std::uint32_t* thresholds, int thresholdCount,
               std::int32_t* above, const StateThresholds::Halves* keys = nullptr) const;

 private:
  std::uint32_t RunPortable(std::uint32_t state, int count, std::uint32_t* out) const;
  std::uint32_t RunAvx2(std::uint32_t state, int count, std::uint32_t* out) const;
  std::uint32_t RunAvx512(std::uint32_t state, int count, std::uint32_t* out) const;
  int RunAboveAvx512(std::uint32_t& state, int count, const std::uint32_t* thresholds, int thresholdCount,
                     std::int32_t* above) const;
  template <bool Windowed>
  int RunAboveKeysAvx512(std::uint32_t& state, int count, const std::uint32_t* thresholds, int thresholdCount,
                         std::int32_t* above, const StateThresholds::Halves& keys) const;

  int draws_;
  std::uint32_t jump_;          // one variate
  std::uint32_t groupJump_[3];  // a group of each instruction set, by LaneIsa
  // Lane j's first draw: j variates and one draw after the start.
  std::uint32_t laneFirst_[kGroupAvx512];
};
