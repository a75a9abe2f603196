// The cell of a variate as a function of the random state it comes from. That
// function only rises with the state, so it is fixed by the states where it
// steps up: the cell of a state is the cell of state 0 plus the number of
// those thresholds at or below it. Many states are then counted at once by
// comparing them with the thresholds (CountAbove in count_kernels.h).
#pragma once

#include <algorithm>
#include <cmath>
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

  // For comparing 16-bit keys of states, 32 to a vector: the key of a state is
  // its high half, or, where every threshold lies high in the range, 16 bits
  // from bit `shift` of the state raised to a floor (Key), so that the keys
  // of the crowded top part of the range are as fine as 16 bits allow. A state
  // whose key is not that of a threshold above the first state of its key
  // ("inexact") is at or above threshold j exactly when its key is above
  // limit[j]. The keys of inexact thresholds sit in two hash tables of 64
  // entries (cuckoo placement), so that the rare state that shares one is
  // found by two lookups and compared in full. A slot without a key holds a
  // value whose hash is another slot, so it matches no state.
  struct Halves {
    bool usable = false;
    // Keys are state >> 16 when shift is 16 (floorKey is then 0).
    int shift = 16;
    std::uint32_t floorKey = 0;
    std::uint16_t limit[kMaxCells] = {};
    std::uint16_t multiplier[2] = {};
    alignas(64) std::uint16_t table[2][64] = {};
  };
  static std::uint16_t Key(std::uint32_t state, const Halves& h) {
    const std::uint32_t floor = h.floorKey << h.shift;
    return static_cast<std::uint16_t>((std::max(state, floor) >> h.shift) - h.floorKey);
  }
  static int HalfSlot(std::uint16_t high, std::uint16_t multiplier) {
    return static_cast<std::uint16_t>(high * multiplier) >> 10;
  }
  const Halves& halves() const { return halves_; }
  // Counts every state in full from now on, as when no tables are found.
  void DropHalves() { halves_.usable = false; }

  // The share of states, each the largest of `draws` uniform ones, that fall
  // in the key of an inexact threshold: those a vector of 32 states sends to
  // the full comparison.
  double SharedHalfShare(int draws) const {
    double share = 0.0;
    std::uint32_t previous = 0x10000u;  // no key
    for (int j = 0; j < count_; ++j) {
      const std::uint32_t key = Key(thresholds_[j], halves_);
      if (Exact(thresholds_[j]) || key == previous) continue;
      previous = key;
      // The states of that key, [first, first + 2^shift).
      const double first =
          std::ldexp(static_cast<double>(key) + static_cast<double>(halves_.floorKey), halves_.shift);
      const double width = std::ldexp(1.0, halves_.shift);
      share += IntPow((first + width) / 4294967296.0, draws) - IntPow(first / 4294967296.0, draws);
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
  // The first state of its key. Every threshold has a key of at least 1 (the
  // floor is one key below the first, and a threshold is at least 1), so key
  // 0, which holds every state below the floor, is never a threshold's.
  bool Exact(std::uint32_t t) const {
    const std::uint32_t low = (1u << halves_.shift) - 1u;
    return (t & low) == 0u;
  }

  // The finest keys that still reach the top state from a floor one key below
  // the first threshold; the high halves where the thresholds reach that low.
  void ChooseKeys() {
    halves_.shift = 16;
    halves_.floorKey = 0;
    if (count_ == 0) return;
    for (int shift = 0; shift < 16; ++shift) {
      const std::uint32_t firstKey = thresholds_[0] >> shift;
      if (firstKey == 0u) continue;
      if ((~0u >> shift) - (firstKey - 1u) > 0xFFFFu) continue;
      halves_.shift = shift;
      halves_.floorKey = firstKey - 1u;
      return;
    }
  }

  void PrepareHalves() {
    halves_ = Halves{};
    ChooseKeys();
    std::uint16_t keys[kMaxCells];
    int keyCount = 0;
    for (int j = 0; j < count_; ++j) {
      const std::uint16_t key = Key(thresholds_[j], halves_);
      const bool exact = Exact(thresholds_[j]);
      // An exact threshold has a key of at least 1.
      halves_.limit[j] = static_cast<std::uint16_t>(exact ? key - 1u : key);
      if (!exact && (keyCount == 0 || keys[keyCount - 1] != key)) keys[keyCount++] = key;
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
