// A monotone step function of the 32-bit random state, read through a table
// over the state's top bits. A bucket that one level covers answers at once;
// the others step through the few breaks inside them. Built from exact
// evaluations of the function, it gives the function's values bit for bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class StateSteps {
 public:
  StateSteps() = default;
  // breaks ascending and distinct, levels one longer: states below breaks[0]
  // give levels[0], states from breaks[i - 1] below breaks[i] give levels[i].
  StateSteps(std::vector<std::uint32_t> breaks, std::vector<int> levels);

  // The tables by value, so that a loop writing ints keeps them in registers.
  struct Reader {
    const std::int32_t* buckets;
    const std::uint32_t* breaks;
    const int* levels;
    std::size_t breakCount;
    int shift;

    int operator()(std::uint32_t state) const {
      const std::int32_t e = buckets[state >> shift];
      if (e >= 0) [[likely]]
        return e;
      return Inside(static_cast<std::size_t>(static_cast<std::uint32_t>(~e)), state);
    }
    [[gnu::noinline]] int Inside(std::size_t i, std::uint32_t state) const {
      while (i < breakCount && breaks[i] <= state) ++i;
      return levels[i];
    }
  };

  Reader Read() const { return {buckets_.data(), breaks_.data(), levels_.data(), breaks_.size(), shift_}; }
  int operator()(std::uint32_t state) const { return Read()(state); }

  // The share of states whose bucket holds a break, so that a lookup steps inside.
  double InsideShare() const { return insideShare_; }
  // The largest level: that of the smallest states where the levels fall
  // as the state grows (exponential), of the largest where they rise (inverse).
  int Most() const { return most_; }

  // The kThresholds breaks next to the end of the smallest levels, in order
  // from that end (the last break repeated where there are fewer), and the
  // levels between them. The number of states at or above each threshold
  // gives the counts of the levels between it and that end; only the states
  // past the last threshold, those of the largest levels, need a lookup.
  static constexpr int kThresholds = 16;
  struct Thresholds {
    std::uint32_t at[kThresholds];
    // level[0] is the level of the states beyond at[0], level[j] of those
    // between at[j - 1] and at[j].
    int level[kThresholds];
    bool rising;  // levels grow with the state
  };
  const Thresholds& Top() const { return top_; }
  // The share of states past the last threshold.
  double PastShare() const { return pastShare_; }
  std::size_t Bytes() const {
    return breaks_.size() * sizeof(std::uint32_t) + levels_.size() * sizeof(int) +
           buckets_.size() * sizeof(std::int32_t);
  }

 private:
  std::vector<std::uint32_t> breaks_;
  std::vector<int> levels_;
  // The level of a bucket that has no break inside it; otherwise ~(the index
  // of the first break above the bucket's first state).
  std::vector<std::int32_t> buckets_{0};
  int shift_ = 32 - 1;
  double insideShare_ = 0.0;
  int most_ = 0;
  Thresholds top_{};
  double pastShare_ = 1.0;
};

// The levels of `count` consecutive draws from `state`, as table(state) gives
// them draw by draw; leaves `state` at the last draw. Reads lanes side by side,
// gathered in vectors where the active lane set has them and a lookup seldom
// steps inside a bucket.
void FillSteps(const StateSteps& table, std::uint32_t& state, int* out, int count);

// The gathered reading whatever the table, for the tests: each lane set's
// gather beside the scalar lanes.
void FillStepsGathered(const StateSteps& table, std::uint32_t& state, int* out, int count);

// Adds the levels of `count` consecutive draws from `state` to their cells,
// ++cells[table(s)] draw by draw, and returns the largest of them (-1 for no
// draws); cells must cover levels up to table.Most(). Leaves `state` at the
// last draw. Where few states lie past the last threshold, counts them
// against the thresholds in the lanes of the active set; otherwise looks each
// one up, in scalar lanes.
int CountSteps(const StateSteps& table, std::uint32_t& state, int count, int* cells);

// The threshold count whatever the table, for the tests: the portable set
// looks each state up.
int CountStepsByThresholds(const StateSteps& table, std::uint32_t& state, int count, int* cells);

// The states where a monotone function of the state changes, found by
// exact evaluation. f(s) is evaluated for states 1 .. 2^32 - 1; state 0,
// which the generator never reaches, takes the level of state 1.
// guessNext(s, level) estimates the first state after s whose level differs
// from `level`; it only speeds the search up, any guess gives the same result.
template <typename F, typename Guess>
StateSteps StepsOf(F&& f, Guess&& guessNext) {
  std::vector<std::uint32_t> breaks;
  std::vector<int> levels;
  std::uint64_t s = 1;
  int level = f(1u);
  levels.push_back(level);
  constexpr std::uint64_t kEnd = std::uint64_t{1} << 32;
  for (;;) {
    // The first state after s with another level: lo has `level`, hi does not
    // (or is the end).
    std::uint64_t lo = s;
    std::uint64_t hi;
    const std::uint64_t g =
        std::max<std::uint64_t>(lo + 1, std::min<std::uint64_t>(guessNext(s, level), kEnd - 1));
    const auto differs = [&](std::uint64_t t) {
      return t >= kEnd || f(static_cast<std::uint32_t>(t)) != level;
    };
    if (differs(g)) {
      hi = g;
      for (std::uint64_t step = 1; hi - lo > step; step *= 2) {
        if (!differs(hi - step)) {
          lo = hi - step;
          break;
        }
        hi = hi - step;
      }
    } else {
      lo = g;
      for (std::uint64_t step = 1;; step *= 2) {
        const std::uint64_t c = std::min(kEnd, lo + step);
        if (differs(c)) {
          hi = c;
          break;
        }
        lo = c;
      }
    }
    while (hi - lo > 1) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      if (differs(mid)) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    if (hi >= kEnd) break;
    s = hi;
    level = f(static_cast<std::uint32_t>(s));
    breaks.push_back(static_cast<std::uint32_t>(s));
    levels.push_back(level);
  }
  return StateSteps(std::move(breaks), std::move(levels));
}
