// Lanes of consecutive random states, computed side by side: the instruction
// sets they run on, the one switch every lane kernel obeys, and the
// multipliers that space lanes one draw apart.
//
// How a lane kernel is written and dispatched
// -------------------------------------------
// A kernel family is one source file on Highway, compiled once per target by
// foreach_target.h (see power/model/lanes.cpp for the whole pattern):
//
//   #undef HWY_TARGET_INCLUDE
//   #define HWY_TARGET_INCLUDE "power/model/lanes.cpp"  // this very file
//   #include <hwy/foreach_target.h>
//   #include <hwy/highway.h>
//
//   HWY_BEFORE_NAMESPACE();
//   namespace my_kernels::HWY_NAMESPACE {
//   namespace hn = hwy::HWY_NAMESPACE;
//   std::uint32_t RunMine(...) { const hn::ScalableTag<std::uint32_t> d; ... }
//   }  // namespace my_kernels::HWY_NAMESPACE
//   HWY_AFTER_NAMESPACE();
//
//   #if HWY_ONCE
//   namespace my_kernels {
//   HWY_EXPORT(RunMine);
//   }
//   std::uint32_t Mine(...) { return HWY_DYNAMIC_DISPATCH(my_kernels::RunMine)(...); }
//   #endif
//
// - The kernel sources are listed to sim_kernel_sources() in CMake, which
//   builds them at -O3: at -O2 GCC keeps arrays of vectors in memory.
// - Keep the loop state in named vectors (v0, v1, ...; or a fixed-size struct
//   the compiler can scalarise) and choose the chain count per target from
//   hn::Lanes(d) and HWY_TARGET, so that the chains, their maxima and the
//   constants fit the target's registers (16 on AVX2 and SSE4, 32 on AVX-512
//   and NEON). Read the generated code with objdump -d.
// - Where a target changes the algorithm itself (a 16-bit key, a compress
//   store), write the other way as a specialisation in the same source, named
//   by what it does, and choose it by a trait of common/lane_traits-inl.h
//   (kMasksAreBits, kVectorRegisters, SIM_HAS_WORD_TABLE_LOOKUP); a missing
//   Highway operation goes there too, as a named function.
// - No kernel links Highway's library: common/hwy_targets.cpp is its runtime.
//   SVE is not built (its sizeless vectors cannot be array elements).
// - The switch below is the only selector: it narrows the targets that
//   HWY_DYNAMIC_DISPATCH may choose, so every kernel follows it with no
//   switch statement of its own. Every target gives the same numbers.
#pragma once

#include <hwy/detect_targets.h>
#include <hwy/targets.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/uniform.h"

// Highway's targets, by the value of their bit. Within one architecture a
// larger value is a plainer target. kPortable is Highway's plain C++ target:
// its 128-bit emulation (HWY_EMU128), or one lane a vector (HWY_SCALAR) with
// compilers Highway finds faulty in the emulation (GCC before 12.3). On x86
// SSE4 is the plainest target a run chooses by itself, as every processor in
// use has it; kPortable is for tests.
enum class LaneIsa : std::int64_t {
  kPortable = HWY_BASELINE_SCALAR,
  kSse4 = HWY_SSE4,
  kAvx2 = HWY_AVX2,
  kAvx512 = HWY_AVX3,
  kAvx512Dl = HWY_AVX3_DL,  // AVX-512 with VNNI, VBMI2, BITALG, VPOPCNTDQ
  kNeon = HWY_NEON,
};

// Whether this processor runs `isa` and the kernels are built for it.
bool LaneIsaAvailable(LaneIsa isa);
// The widest target this processor has.
LaneIsa BestLaneIsa();
// Every target this processor can run, plainest first.
std::vector<LaneIsa> AvailableLaneIsas();
// "portable", "SSE4", "AVX2", "AVX-512", "AVX-512 DL", "NEON".
std::string_view LaneIsaName(LaneIsa isa);
// A name as an option gives it: the name above in lower case without '-' or
// ' ' ("avx512", "avx512dl", "sse4", "portable"...); nothing for another.
std::optional<LaneIsa> LaneIsaFromOption(std::string_view name);
// The name with only letters, digits and '_', for a test's parameter.
std::string LaneIsaIdentifier(LaneIsa isa);

// The one switch of every lane kernel: the widest target by default. Tests
// and benchmarks set it, while no run is going on; a target the processor
// lacks falls back to the widest it has below it.
LaneIsa ActiveLaneIsa();
void SetLaneIsa(LaneIsa isa);

// The widest target this processor has at or below both `isa` and the
// switch: where a kernel's plan narrows the switch for one run. It never widens.
LaneIsa LaneIsaUpTo(LaneIsa isa);
// The bytes of a vector of `isa`: 16, 32 or 64.
int LaneIsaVectorBytes(LaneIsa isa);
// The widest target at or below the switch whose vectors hold at most `bytes`
// (the plainest one where none does): a plan narrows by the width it wants,
// whatever the architecture.
LaneIsa WidestLaneIsaOfBytes(int bytes);

// The entry of a kernel's HWY_EXPORT table for `isa`, a target this processor
// has (one that LaneIsaUpTo gives): SIM_DISPATCH_ON(isa, Kernel)(args...)
// calls the kernel compiled for that target, whatever the switch says.
inline std::size_t LaneDispatchIndex(LaneIsa isa) {
  const auto bit = static_cast<std::int64_t>(isa);
  return hwy::Num0BitsBelowLS1Bit_Nonzero64(static_cast<std::uint64_t>(
      (HWY_CHOSEN_TARGET_SHIFT(bit) | HWY_CHOSEN_TARGET_MASK_SCALAR) & HWY_CHOSEN_TARGET_MASK_TARGETS));
}
#define SIM_DISPATCH_ON(isa, FUNC_NAME) (*(HWY_DISPATCH_TABLE(FUNC_NAME)[LaneDispatchIndex(isa)]))

// Sets the switch for one scope and puts the previous choice back after it.
class ScopedLaneIsa {
 public:
  explicit ScopedLaneIsa(LaneIsa isa) : previous_(ActiveLaneIsa()) { SetLaneIsa(isa); }
  ~ScopedLaneIsa() { SetLaneIsa(previous_); }
  ScopedLaneIsa(const ScopedLaneIsa&) = delete;
  ScopedLaneIsa& operator=(const ScopedLaneIsa&) = delete;

 private:
  LaneIsa previous_;
};

// m[i] advances a state by i + 1 draws.
template <int N>
struct LaneJumps {
  std::uint32_t m[N];
  constexpr LaneJumps() : m() {
    for (int i = 0; i < N; ++i) m[i] = RandomState::JumpMultiplier(static_cast<std::uint64_t>(i) + 1);
  }
};
