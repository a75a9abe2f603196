/*
 * Holds one process-wide thread count, where 0 means unset and makes ThreadCount ask the hardware.
 */
#include "common/threads.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<int> g_threads{0};

int HardwareThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when it cannot tell.
  return n == 0 ? 1 : static_cast<int>(n);
}
}  // namespace

int ThreadCount() {
  const int n = g_threads.load(std::memory_order_relaxed);
  return n > 0 ? n : HardwareThreads();
}

void SetThreadCount(int threads) { g_threads.store(threads > 0 ? threads : 0, std::memory_order_relaxed); }
