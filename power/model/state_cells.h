// The cell of a variate as a function of the random state it comes from. That
// function only rises with the state, so over most ranges of states it is
// constant: a table over the top bits of the state answers for those ranges,
// and a state in a range where the cell changes is evaluated exactly.
#pragma once

#include <cstdint>

#include "common/run_engine.h"

class StateCellTable {
 public:
  static constexpr int kBits = 12;
  static constexpr int kShift = 32 - kBits;

  // Fills the table from the exact rule cellOf(state). Leaves it unusable
  // (every state evaluated exactly) if the rule is not seen to rise.
  template <class CellOfState>
  void Build(const CellOfState& cellOf) {
    table_.assign(std::size_t{1} << kBits, -1);
    int previous = -1;
    for (std::uint32_t b = 0; b < (1u << kBits); ++b) {
      const std::uint32_t lo = b << kShift;
      const std::uint32_t hi = lo | ((1u << kShift) - 1u);
      const int first = cellOf(lo);
      const int last = cellOf(hi);
      if (first < previous || last < first) {
        table_.assign(table_.size(), -1);
        return;
      }
      if (first == last) table_[b] = first;
      previous = last;
    }
  }

  // The cell of every state in the range of `state`, or -1 when it must be evaluated.
  int Find(std::uint32_t state) const { return table_[state >> kShift]; }

 private:
  // Read by every worker of a run: on lines of its own, so that no worker's
  // counts share its hottest (top) line.
  LineVector<std::int32_t> table_;
};
