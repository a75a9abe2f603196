// The cell of a variate as a function of the random state it comes from. That
// function only rises with the state, so it is fixed by the states where it
// steps up: the cell of a state is the cell of state 0 plus the number of
// those thresholds at or below it. Many states are then counted at once by
// comparing them with the thresholds (CountAbove in count_kernels.h).
#pragma once

#include <cstdint>
#include <utility>

#include "common/distributions.h"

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
    const int base = cellOf(0u);
    const int top = cellOf(~0u);
    if (base < 0 || top >= kMaxCells) return false;
    std::uint32_t found[kMaxCells];
    int count = 0;
    for (int j = base + 1; j <= top; ++j) {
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
      found[count++] = hi;
    }
    Set(base, found, count);
    return true;
  }

  // Thresholds given outright: `count` rising states, each at least 1.
  void Set(int base, const std::uint32_t* thresholds, int count) {
    base_ = base;
    count_ = count;
    for (int j = 0; j < count; ++j) thresholds_[j] = thresholds[j];
    PrepareHalves();
    usable_ = true;
  }

  // For comparing the high halves of states, 32 to a vector: a state whose
  // high half is not that of a threshold with a non-zero low half ("inexact")
  // is at or above threshold j exactly when its high half is above limit[j].
  // The high halves of inexact thresholds sit in two hash tables of 64 entries
  // (cuckoo placement), so that the rare state that shares one is found by two
  // lookups and compared in full. A slot without a key holds a value whose
  // hash is another slot, so it matches no state.
  struct Halves {
    bool usable = false;
    std::uint16_t limit[kMaxCells] = {};
    std::uint16_t multiplier[2] = {};
    alignas(64) std::uint16_t table[2][64] = {};
  };
  static int HalfSlot(std::uint16_t high, std::uint16_t multiplier) {
    return static_cast<std::uint16_t>(high * multiplier) >> 10;
  }
  const Halves& halves() const { return halves_; }
  // Counts every state in full from now on, as when no tables are found.
  void DropHalves() { halves_.usable = false; }

  // The share of states, each the largest of `draws` uniform ones, that fall
  // in the high half of an inexact threshold: those a vector of 32 states
  // sends to the full comparison.
  double SharedHalfShare(int draws) const {
    double share = 0.0;
    std::uint32_t previous = 0x10000u;  // no high half
    for (int j = 0; j < count_; ++j) {
      const std::uint32_t high = thresholds_[j] >> 16;
      if ((thresholds_[j] & 0xFFFFu) == 0u || high == previous) continue;
      previous = high;
      share += IntPow((high + 1.0) / 65536.0, draws) - IntPow(high / 65536.0, draws);
    }
    return share;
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
  void PrepareHalves() {
    halves_ = Halves{};
    std::uint16_t keys[kMaxCells];
    int keyCount = 0;
    for (int j = 0; j < count_; ++j) {
      const auto high = static_cast<std::uint16_t>(thresholds_[j] >> 16);
      const bool exact = (thresholds_[j] & 0xFFFFu) == 0u;
      // thresholds_[j] >= 1, so an exact one has a high half of at least 1.
      halves_.limit[j] = static_cast<std::uint16_t>(exact ? high - 1u : high);
      if (!exact && (keyCount == 0 || keys[keyCount - 1] != high)) keys[keyCount++] = high;
    }
    for (int attempt = 0; attempt < 256; ++attempt) {
      const std::uint16_t m[2] = {static_cast<std::uint16_t>(0x9E37u + 4u * attempt),
                                  static_cast<std::uint16_t>(0x6A09u + 6u * attempt)};
      if (PlaceKeys(keys, keyCount, m)) {
        halves_.multiplier[0] = m[0];
        halves_.multiplier[1] = m[1];
        halves_.usable = true;
        return;
      }
    }
  }

  bool PlaceKeys(const std::uint16_t* keys, int keyCount, const std::uint16_t (&m)[2]) {
    bool used[2][64] = {};
    for (int i = 0; i < keyCount; ++i) {
      std::uint16_t key = keys[i];
      int side = 0;
      bool placed = false;
      for (int kick = 0; kick < 4 * kMaxCells && !placed; ++kick, side ^= 1) {
        const int slot = HalfSlot(key, m[side]);
        std::swap(key, halves_.table[side][slot]);
        placed = !used[side][slot];
        used[side][slot] = true;
      }
      if (!placed) return false;
    }
    for (int side = 0; side < 2; ++side) {
      for (int slot = 0; slot < 64; ++slot) {
        if (used[side][slot]) continue;
        std::uint16_t filler = 0;
        while (HalfSlot(filler, m[side]) == slot) ++filler;
        halves_.table[side][slot] = filler;
      }
    }
    return true;
  }

  bool usable_ = false;
  int base_ = 0;
  int count_ = 0;
  std::uint32_t thresholds_[kMaxCells] = {};
  Halves halves_;
};
