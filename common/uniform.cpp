#include "common/uniform.h"

#include <ctime>

std::uint32_t g_randomState = 1u;

void SeedFromClock() {
  g_randomState = OddSeed(static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr))));
}

void SeedFixed() { g_randomState = 1u; }

std::string PeriodNote(std::uint64_t draws) {
  if (draws <= kPeriod) return {};
  return "This run drew " + std::to_string(draws) +
         " random numbers, more than the generator's period of 2^30 = " + std::to_string(kPeriod) +
         ": its samples repeat.";
}
