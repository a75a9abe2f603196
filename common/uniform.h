// The one uniform random source of the process: a 32-bit multiplicative
// congruential generator. Every draw advances g_randomState once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern std::uint32_t g_randomState;

// Everything done to a state of the generator: its uniform, a step, a jump of
// many steps, its class and its place in the cycle of that class. The states
// themselves stay plain words, so that hot loops keep them in registers.
class RandomState {
 public:
  static constexpr std::uint32_t kMultiplier = 663608941u;
  // 2^-32 to twelve digits; the literal, not 2^-32, fixes every value drawn.
  static constexpr double kScale = 2.32830643654e-10;
  // An odd state runs through the 2^30 states of its class mod 4 (1 or 3) in
  // one cycle: after it every draw repeats.
  static constexpr std::uint64_t kCycle = std::uint64_t{1} << 30;

  // The uniform in (0, 1) that belongs to a state.
  static constexpr double Uniform(std::uint32_t state) { return static_cast<double>(state) * kScale; }
  static constexpr std::uint32_t Step(std::uint32_t state) { return state * kMultiplier; }

  // a^k mod 2^32 by repeated squaring.
  static constexpr std::uint32_t PowMod32(std::uint32_t a, std::uint64_t k) {
    std::uint32_t result = 1u;
    while (k != 0) {
      if (k & 1u) result *= a;
      a *= a;
      k >>= 1;
    }
    return result;
  }
  // The multiplier that advances a state by k steps at once.
  static constexpr std::uint32_t JumpMultiplier(std::uint64_t k) { return PowMod32(kMultiplier, k); }
  // The state k draws after `state`.
  static constexpr std::uint32_t Advance(std::uint32_t state, std::uint64_t k) {
    return state * JumpMultiplier(k);
  }
  // The multiplier that takes a step back: the inverse of kMultiplier mod 2^32.
  static constexpr std::uint32_t kUnstep = [] {
    std::uint32_t x = kMultiplier;  // right to 3 bits for an odd number; each round doubles them
    for (int i = 0; i < 4; ++i) x *= 2u - kMultiplier * x;
    return x;
  }();

  // The class of an odd state, 1 or 3: what it is mod 4, which no step changes.
  static constexpr std::uint32_t ClassOf(std::uint32_t state) { return state & 3u; }
  // t in [0, 2^30) with kMultiplier^t = x mod 2^32, for x = 1 mod 4.
  static std::uint32_t CycleLog(std::uint32_t x);
  // The place of an odd state in the cycle of its class: the number of draws
  // from the class's first state (1 or 3) to it.
  static std::uint32_t Place(std::uint32_t state);
  // A student's name as a state, the same on every machine: the 32-bit
  // FNV-1a hash of its UTF-8 bytes (offset basis 2166136261, prime
  // 16777619), made odd as every seed is.
  static std::uint32_t OfName(std::string_view utf8);
};

inline double NextUniform() {
  g_randomState = RandomState::Step(g_randomState);
  return RandomState::Uniform(g_randomState);
}

// How a period note reads: the whole sentence with plain digits (the command
// line), the whole sentence with the digits grouped (a tooltip), or a short
// one that fits a window's status bar.
enum class NoteForm { Plain, Grouped, Short };

// What a run that drew `draws` numbers must tell about its samples: "" within
// the period, else that they repeat.
std::string PeriodNote(std::uint64_t draws, NoteForm form = NoteForm::Plain);

// What a dialog says before OK of a run that will draw `draws` numbers (on
// average, when `expected`): "" within the period, else that its samples
// will repeat.
std::string PeriodWarning(std::uint64_t draws, bool expected);

// A seed is made odd by adding 1 to an even value, so the state never reaches 0.
constexpr std::uint32_t OddSeed(std::uint32_t value) { return (value % 2u == 0u) ? value + 1u : value; }

// Low 32 bits of the calendar time in seconds, made odd.
void SeedFromClock();
// The fixed start of a program that repeats its results from run to run.
void SeedFixed();
