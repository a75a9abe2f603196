// Bernoulli trials without trials: a trial succeeds when its state is at
// least a threshold, and the generator runs through the states of one class
// mod 4 in a fixed cycle of 2^30. The successes' places in that cycle (their
// discrete logarithms base the multiplier), sorted once, give each value as
// the gap between two successive places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/uniform.h"
#include "geometric/model/bernoulli_scan.h"

inline constexpr std::uint64_t kCycleLength = RandomState::kCycle;

// How many states of a class (1 or 3) are at least `threshold`.
std::uint64_t SuccessCount(std::uint32_t threshold, std::uint32_t stateClass);

class CyclePositions {
 public:
  // The places of the states of `stateClass` (1 or 3) at least `threshold`;
  // there must be at least one.
  CyclePositions(std::uint32_t threshold, std::uint32_t stateClass);

  // ScanBernoulli's contract and results, for a scan whose state is in this class.
  int Scan(BernoulliScan& scan, int maxValues, std::int64_t maxBlocks, int* out) const;

  std::size_t Bytes() const { return places_.size() * sizeof(std::uint32_t); }

 private:
  std::vector<std::uint32_t> places_;  // ascending
  std::uint64_t id_;                   // tells this table's entries in a thread's cache
};
