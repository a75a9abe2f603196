#include "common/uniform.h"

#include <ctime>

std::uint32_t g_randomState = 1u;

void SeedFromClock() {
  g_randomState = OddSeed(static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr))));
}

void SeedFixed() { g_randomState = 1u; }
