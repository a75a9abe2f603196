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
  // chains as the target keeps in its registers with their maxima and the
  // step (six in 16 registers, eight in 32): a group.
  // A run of this many variates is whole groups on every target.
  static constexpr int kWholeGroups = 768;

  // Draws on `target`, or the widest below it that the switch allows
  // (LaneIsaUpTo): a run's plan may narrow the switch, never widen it.
  explicit MaxLanes(int draws, LaneIsa target = ActiveLaneIsa());

  int draws() const { return draws_; }
  // The target every kernel of these lanes runs on.
  LaneIsa target() const { return target_; }
  // The group of that target, and of any target this processor has.
  int GroupSize() const { return GroupSizeOn(target_); }
  static int GroupSizeOn(LaneIsa target);
  // The multiplier of one variate's draws.
  std::uint32_t jump() const { return jump_; }

  // out[v] = the largest of the states of variate v; returns the state after
  // the last draw of the `count` variates.
  std::uint32_t Run(std::uint32_t state, int count, std::uint32_t* out) const;

  // The first variates of such a run counted instead of stored: above[j] +=
  // how many of their largest states are at or above thresholds[j] (each at
  // least 1). Advances state past them and returns how many: whole groups
  // where the target counts while it draws (CountsWhileDrawing), else none.
  // With keys (their limits, of the same thresholds), two states a compare
  // where there are at least kKeysMinThresholds and the target looks keys up.
  static constexpr int kKeysMinThresholds = 5;
  int RunAbove(std::uint32_t& state, int count, const std::uint32_t* thresholds, int thresholdCount,
               std::int32_t* above, const StateThresholds::Halves* keys = nullptr) const;
  // Whether RunAbove counts anything on that target: where compares give
  // bit masks, their counts fit between the multiplies of the next group.
  bool CountsWhileDrawing() const;

 private:
  int draws_;
  std::uint32_t jump_;
  LaneIsa target_;
};
