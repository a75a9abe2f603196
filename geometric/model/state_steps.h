// A monotone step function of the 32-bit random state, read through a table
// over the state's top bits, or, where that leaves the first-level cache,
// through one over the place of the leading one of the distance to an end. A
// bucket that one level covers answers at once; the others step through the
// few breaks inside them. Built from exact evaluations of the function, it
// gives the function's values bit for bit.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class StateSteps {
 public:
  StateSteps() = default;
  // breaks ascending and distinct, levels one longer: states below breaks[0]
  // give levels[0], states from breaks[i - 1] below breaks[i] give levels[i].
  StateSteps(std::vector<std::uint32_t> breaks, std::vector<int> levels)
      : StateSteps(std::move(breaks), std::move(levels), Index::kChosen) {}

  // Which index the counting and filling loops read; every one gives the same levels.
  enum class Index { kChosen, kBuckets, kLog };
  StateSteps(std::vector<std::uint32_t> breaks, std::vector<int> levels, Index index);

  // The same steps read through another index, for the tests and benchmarks.
  StateSteps Indexed(Index index) const { return {breaks_, levels_, index}; }

  // The breaks after the i-th, stepped through from a bucket's first state.
  struct Breaks {
    const std::uint32_t* breaks;
    const int* levels;
    std::size_t breakCount;

    [[gnu::noinline]] int Inside(std::size_t i, std::uint32_t state) const {
      while (i < breakCount && breaks[i] <= state) ++i;
      return levels[i];
    }
  };

  // The tables by value, so that a loop writing ints keeps them in registers.
  struct Reader : Breaks {
    const std::int32_t* buckets;
    int shift;

    int operator()(std::uint32_t state) const {
      const std::int32_t e = buckets[state >> shift];
      if (e >= 0) [[likely]]
        return e;
      return Inside(static_cast<std::size_t>(static_cast<std::uint32_t>(~e)), state);
    }
  };

  // The breaks crowd towards one end of the states, spaced in proportion to
  // the distance t from it (t = state, or ~state where the levels rise). A
  // bucket here is the states of one place of t's leading one and of the
  // next `bits` bits after it, so that its width is a share of t below the
  // breaks' relative spacing and it holds at most one break: the level is
  // `after` from `at` on and one more before it. The few states of buckets
  // with more (after < 0, ~ the index of the first break above the bucket's
  // first state) step through the breaks. The buckets of the largest t,
  // those of almost every draw, take some KB.
  struct LogEntry {
    std::uint32_t at;
    std::int32_t after;
  };
  struct LogReader : Breaks {
    const LogEntry* entries;
    std::uint32_t flip;
    int bits;
    std::uint32_t fastFrom;  // no bucket from this key on steps through the breaks

    // t >> 8 has 24 bits, which a float holds exactly: its exponent and the
    // first bits of its mantissa are the place of the leading one and the
    // bits after it, in the order of t. The last bit of t >> 8 is set, so
    // that the exponent is never that of 0; it is below every bucket's width
    // but in the few smallest, which step. Vector lanes convert the same way.
    static std::uint32_t Key(std::uint32_t t, int bits) {
      const auto v = static_cast<float>(static_cast<std::int32_t>((t >> 8) | 1u));
      return (std::bit_cast<std::uint32_t>(v) >> (23 - bits)) - (127u << bits);
    }
    // The first t of the bucket of `key`, 2^32 past the last.
    static std::uint64_t First(std::uint32_t key, int bits);
    static std::size_t Keys(int bits) { return std::size_t{24} << bits; }

    int operator()(std::uint32_t state) const {
      const std::uint32_t t = state ^ flip;
      const LogEntry e = entries[Key(t, bits)];
      if (e.after >= 0) [[likely]]
        return e.after + static_cast<int>(t < e.at);
      return Inside(static_cast<std::size_t>(static_cast<std::uint32_t>(~e.after)), state);
    }
  };

  Reader Read() const { return {{breaks_.data(), levels_.data(), breaks_.size()}, buckets_.data(), shift_}; }
  int operator()(std::uint32_t state) const { return Read()(state); }
  // The log index, where it was built (UsesLog()).
  LogReader ReadLog() const {
    return {{breaks_.data(), levels_.data(), breaks_.size()},
            log_.data(),
            top_.rising ? ~0u : 0u,
            logBits_,
            logFastFrom_};
  }
  bool UsesLog() const { return !log_.empty(); }
  // The share of states of the log index's buckets that step through the breaks.
  double LogInsideShare() const { return logInsideShare_; }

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
           buckets_.size() * sizeof(std::int32_t) + log_.size() * sizeof(LogEntry);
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
  std::vector<LogEntry> log_;  // empty where the buckets are read
  int logBits_ = 0;
  std::uint32_t logFastFrom_ = 0;
  double logInsideShare_ = 0.0;
};

// The levels of `count` consecutive draws from `state`, as table(state) gives
// them draw by draw; leaves `state` at the last draw. Reads lanes side by side,
// gathered in vectors where the active lane set has them and a lookup seldom
// steps inside a bucket.
void FillSteps(const StateSteps& table, std::uint32_t& state, int* out, int count);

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
// Each state looked up whatever the table, for the tests: through the log
// index where the table has one and the lane set forms its keys.
int CountStepsEach(const StateSteps& table, std::uint32_t& state, int count, int* cells);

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
