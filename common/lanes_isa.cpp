/*
 * Asks the processor once for each instruction-set group, keeps the answers in function-local
 * statics, and derives the default and the permitted choices from them. One atomic holds the
 * current choice; a new choice passes the same availability test before it is stored.
 */
#include "common/lanes_isa.h"

#include <atomic>

bool Avx2Available() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                                __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return available;
#else
  return false;
#endif
}

bool Avx512Available() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool available = Avx2Available() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                                __builtin_cpu_supports("avx512vl");
  return available;
#else
  return false;
#endif
}

bool LaneIsaAvailable(LaneIsa isa) {
  switch (isa) {
    case LaneIsa::kPortable:
      return true;
    case LaneIsa::kAvx2:
      return Avx2Available();
    case LaneIsa::kAvx512:
      return Avx512Available();
  }
  return false;
}

LaneIsa BestLaneIsa() {
  if (Avx512Available()) return LaneIsa::kAvx512;
  if (Avx2Available()) return LaneIsa::kAvx2;
  return LaneIsa::kPortable;
}

int AvailableLaneIsas(LaneIsa (&out)[3]) {
  int n = 0;
  for (LaneIsa isa : {LaneIsa::kPortable, LaneIsa::kAvx2, LaneIsa::kAvx512})
    if (LaneIsaAvailable(isa)) out[n++] = isa;
  return n;
}

std::string_view LaneIsaName(LaneIsa isa) {
  switch (isa) {
    case LaneIsa::kPortable:
      return "portable";
    case LaneIsa::kAvx2:
      return "AVX2";
    case LaneIsa::kAvx512:
      return "AVX-512";
  }
  return "portable";
}

namespace {
std::atomic<LaneIsa> g_isa{BestLaneIsa()};
}  // namespace

// Relaxed order is enough because the store publishes no other data along with the value.
LaneIsa ActiveLaneIsa() { return g_isa.load(std::memory_order_relaxed); }

// Steps down one enumerator at a time, so it relies on their order and on consecutive values.
// kPortable is available everywhere, which ends the loop: kAvx512 on a processor with only AVX2
// becomes kAvx2.
void SetLaneIsa(LaneIsa isa) {
  while (!LaneIsaAvailable(isa)) isa = static_cast<LaneIsa>(static_cast<int>(isa) - 1);
  g_isa.store(isa, std::memory_order_relaxed);
}
