// The functions of Highway's runtime that its dynamic dispatch needs:
// which targets this processor runs, a narrowing of them, and the chosen
// target every HWY_DYNAMIC_DISPATCH reads; and Abort, which an operation's
// check of its arguments calls where the compiler keeps that check. Highway's own shared library
// measures its timer's resolution when it is loaded, some 3 ms of every
// start of every program, for benchmarks the programs do not run; these
// few lines stand in for it, so nothing links libhwy.
#include <hwy/targets.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif
#if HWY_ARCH_ARM_A64 && defined(__linux__)
#include <sys/auxv.h>
#include <sys/prctl.h>
#endif

namespace hwy {
namespace {

#if HWY_ARCH_X86
// A feature bit of CPUID leaf `leaf` (sub-leaf 0), register ECX, for the two
// features Clang's __builtin_cpu_supports does not name.
bool EcxBit(unsigned leaf, unsigned bit) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid_count(leaf, 0, &a, &b, &c, &d) != 0 && ((c >> bit) & 1u) != 0;
}
#endif

// Each target needs every feature its code is compiled with (Highway's
// HWY_TARGET_STR of the target); the compiler's own check of a feature
// includes the operating system's saving of the wider registers.
std::int64_t DetectTargets() {
  std::int64_t targets = HWY_SCALAR | HWY_EMU128;
#if HWY_ARCH_X86
  __builtin_cpu_init();
  const bool sse4 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") &&
                    __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
                    __builtin_cpu_supports("aes");
  const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                    __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                    __builtin_cpu_supports("fma") && EcxBit(1, 29);  // F16C
  const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  const bool avx3dl = avx3 && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512vbmi") &&
                      __builtin_cpu_supports("avx512vbmi2") && EcxBit(7, 9) /* VAES */ &&
                      __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("avx512bitalg") &&
                      __builtin_cpu_supports("avx512vpopcntdq");
  if (sse4) targets |= HWY_SSE4;
  if (avx2) targets |= HWY_AVX2;
  if (avx3) targets |= HWY_AVX3;
  if (avx3dl) targets |= HWY_AVX3_DL;
#elif HWY_ARCH_ARM_A64 && defined(__linux__)
  const unsigned long hw = getauxval(AT_HWCAP);
  const unsigned long hw2 = getauxval(AT_HWCAP2);
  // NEON is compiled with the crypto extension.
  if ((hw & HWCAP_AES) != 0 && (hw & HWCAP_PMULL) != 0) targets |= HWY_NEON;
  if ((hw & HWCAP_SVE) != 0) {
    targets |= HWY_SVE;
    const int bytes = prctl(PR_SVE_GET_VL) & PR_SVE_VL_LEN_MASK;
    if (bytes == 32) targets |= HWY_SVE_256;
    if ((hw2 & HWCAP2_SVE2) != 0 && (hw2 & HWCAP2_SVEAES) != 0) {
      targets |= HWY_SVE2;
      if (bytes == 16) targets |= HWY_SVE2_128;
    }
  }
#else
  targets |= HWY_STATIC_TARGET;
#endif
  return targets;
}

std::atomic<std::int64_t> g_disabled{0};
std::atomic<std::int64_t> g_forTest{0};

}  // namespace

std::int64_t SupportedTargets() {
  static const std::int64_t detected = DetectTargets();
  const std::int64_t forTest = g_forTest.load();
  const std::int64_t targets = (forTest != 0 ? forTest : detected) & ~g_disabled.load();
  return targets != 0 ? targets : HWY_STATIC_TARGET;
}

void DisableTargets(std::int64_t disabledTargets) {
  g_disabled.store(disabledTargets);
  GetChosenTarget().Update(SupportedTargets());
}

void SetSupportedTargetsForTest(std::int64_t targets) {
  g_forTest.store(targets);
  GetChosenTarget().Update(SupportedTargets());
}

ChosenTarget& GetChosenTarget() {
  static ChosenTarget chosen;
  return chosen;
}

void Abort(const char* file, int line, const char* format, ...) {
  std::fprintf(stderr, "Abort at %s:%d: ", file, line);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace hwy
