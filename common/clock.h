// Elapsed wall-clock time since the process started, on the steady clock.
#pragma once

#include <cstdint>

// In whole milliseconds.
long ClockMs();
// In nanoseconds, the steady clock's own resolution.
std::int64_t ClockNs();
