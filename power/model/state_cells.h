// The cell of a variate as a function of the random state it comes from. That
// function only rises with the state, so it is fixed by the states where it
// steps up: the cell of a state is the cell of state 0 plus the number of
// those thresholds at or below it. Many states are then counted at once by
// comparing them with the thresholds (CountAbove in count_kernels.h).
#pragma once

#include <cstdint>

class StateThresholds {
 public:
  // The rise is checked at both ends of 2^kBits ranges of states.
  static constexpr int kBits = 12;
  static constexpr int kShift = 32 - kBits;
  // Cells the thresholds can describe; a test has at most 50.
  static constexpr int kMaxCells = 64;

  // Finds the thresholds of the exact rule cellOf(state) by bisection. Returns
  // false, leaving the object unusable, if the rule is not seen to rise or
  // gives a cell outside 0 .. kMaxCells - 1.
  template <class CellOfState>
  bool Build(const CellOfState& cellOf) {
    usable_ = false;
    count_ = 0;
    int previous = -1;
    for (std::uint32_t b = 0; b < (1u << kBits); ++b) {
      const std::uint32_t lo = b << kShift;
      const std::uint32_t hi = lo | ((1u << kShift) - 1u);
      const int first = cellOf(lo);
      const int last = cellOf(hi);
      if (first < previous || last < first) return false;
      previous = last;
    }
    base_ = cellOf(0u);
    const int top = cellOf(~0u);
    if (base_ < 0 || top >= kMaxCells) return false;
    for (int j = base_ + 1; j <= top; ++j) {
      // cellOf(lo) < j <= cellOf(hi) throughout.
      std::uint32_t lo = 0u;
      std::uint32_t hi = ~0u;
      while (hi - lo > 1u) {
        const std::uint32_t mid = lo + (hi - lo) / 2u;
        if (cellOf(mid) >= j) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      thresholds_[count_++] = hi;
    }
    usable_ = true;
    return true;
  }

  bool usable() const { return usable_; }
  // The cell of state 0, and the thresholds in rising order (a cell that no
  // state reaches repeats the threshold of the next).
  int base() const { return base_; }
  int count() const { return count_; }
  const std::uint32_t* thresholds() const { return thresholds_; }

  int CellOf(std::uint32_t state) const {
    int cell = base_;
    for (int j = 0; j < count_; ++j) cell += state >= thresholds_[j] ? 1 : 0;
    return cell;
  }

 private:
  bool usable_ = false;
  int base_ = 0;
  int count_ = 0;
  std::uint32_t thresholds_[kMaxCells] = {};
};
