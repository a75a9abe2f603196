// The one uniform random source of the process: a 32-bit multiplicative
// congruential generator. Every draw advances g_randomState once.
#pragma once

#include <cstdint>
#include <string>

extern std::uint32_t g_randomState;

inline constexpr std::uint32_t kUniformMultiplier = 663608941u;
// 2^-32 to twelve digits; the literal, not 2^-32, fixes every value drawn.
inline constexpr double kUniformScale = 2.32830643654e-10;

// The uniform in (0, 1) that belongs to a state.
inline double UniformOf(std::uint32_t state) { return static_cast<double>(state) * kUniformScale; }

// One step of the generator on a state held elsewhere (a register in a hot loop).
inline std::uint32_t StepState(std::uint32_t state) { return state * kUniformMultiplier; }

inline double NextUniform() {
  g_randomState = StepState(g_randomState);
  return UniformOf(g_randomState);
}

// a^k mod 2^32 by repeated squaring.
constexpr std::uint32_t PowMod32(std::uint32_t a, std::uint64_t k) {
  std::uint32_t result = 1u;
  while (k != 0) {
    if (k & 1u) result *= a;
    a *= a;
    k >>= 1;
  }
  return result;
}

// The multiplier that advances a state by k steps at once.
constexpr std::uint32_t JumpMultiplier(std::uint64_t k) { return PowMod32(kUniformMultiplier, k); }

// The state k draws after `state`.
constexpr std::uint32_t Advance(std::uint32_t state, std::uint64_t k) { return state * JumpMultiplier(k); }

// The generator's period from an odd state: after it every draw repeats.
inline constexpr std::uint64_t kPeriod = std::uint64_t{1} << 30;

// How a period note reads: the whole sentence with plain digits (the command
// line), the whole sentence with the digits grouped (a tooltip), or a short
// one that fits a window's status bar.
enum class NoteForm { Plain, Grouped, Short };

// What a run that drew `draws` numbers must tell about its samples: "" within
// the period, else that they repeat.
std::string PeriodNote(std::uint64_t draws, NoteForm form = NoteForm::Plain);

// A seed is made odd by adding 1 to an even value, so the state never reaches 0.
constexpr std::uint32_t OddSeed(std::uint32_t value) { return (value % 2u == 0u) ? value + 1u : value; }

// Low 32 bits of the calendar time in seconds, made odd.
void SeedFromClock();
// The fixed start of a program that repeats its results from run to run.
void SeedFixed();
