/*
 * Both readings count from one steady-clock instant captured while static objects are initialised,
 * so they share an origin and never run backwards.
 */
#include "common/clock.h"

#include <chrono>

namespace {
const auto g_processStart = std::chrono::steady_clock::now();
}

long ClockMs() {
  const auto elapsed = std::chrono::steady_clock::now() - g_processStart;
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::int64_t ClockNs() {
  const auto elapsed = std::chrono::steady_clock::now() - g_processStart;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
}
