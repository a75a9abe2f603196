#include "common/lanes_isa.h"

#include <hwy/targets.h>

#include <atomic>
#include <cctype>

namespace {

constexpr LaneIsa kEveryIsa[] = {LaneIsa::kPortable, LaneIsa::kSse4,     LaneIsa::kAvx2,
                                 LaneIsa::kAvx512,   LaneIsa::kAvx512Dl, LaneIsa::kNeon};

std::int64_t Bit(LaneIsa isa) { return static_cast<std::int64_t>(isa); }

// The targets this processor runs that every kernel is compiled for: the
// kernels see the same Highway settings as this file (sim_simd in CMake).
// Read once, before any narrowing.
std::int64_t MachineTargets() {
  static const std::int64_t targets = [] {
    std::int64_t known = 0;
    for (const LaneIsa isa : kEveryIsa) known |= Bit(isa);
    // Highway lists only real instruction sets; its plain C++ runs anywhere.
    return (hwy::SupportedTargets() | HWY_BASELINE_SCALAR) & HWY_TARGETS & known;
  }();
  return targets;
}

// The targets at or below `isa`: larger bits are plainer.
std::int64_t TargetsUpTo(LaneIsa isa) {
  const std::uint64_t bit = static_cast<std::uint64_t>(Bit(isa));
  const std::uint64_t plainer = ~(bit - 1u);
  return MachineTargets() & static_cast<std::int64_t>(plainer);
}

LaneIsa Widest(std::int64_t targets) { return static_cast<LaneIsa>(targets & -targets); }

// Narrows Highway's dispatch to `isa` and the targets below it: every
// other target is disabled, and Update makes the next dispatch of every
// kernel read the narrowed set at once.
LaneIsa Narrow(LaneIsa isa) {
  std::int64_t allowed = TargetsUpTo(isa);
  // Plainer than every target here: the plainest one.
  if (allowed == 0)
    allowed = std::int64_t{1} << (63 - __builtin_clzll(static_cast<std::uint64_t>(MachineTargets())));
  hwy::DisableTargets(~allowed);
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  return Widest(allowed);
}

std::atomic<LaneIsa>& Active() {
  static std::atomic<LaneIsa> isa{Narrow(Widest(MachineTargets()))};
  return isa;
}

// Narrowed at start, so that no kernel's first call chooses a target itself.
const bool g_started = (static_cast<void>(Active()), true);

}  // namespace

bool LaneIsaAvailable(LaneIsa isa) { return (MachineTargets() & Bit(isa)) != 0; }

LaneIsa BestLaneIsa() { return Widest(MachineTargets()); }

std::vector<LaneIsa> AvailableLaneIsas() {
  std::vector<LaneIsa> out;
  for (std::int64_t t = MachineTargets(); t != 0; t &= t - 1) out.insert(out.begin(), Widest(t));
  return out;
}

std::string_view LaneIsaName(LaneIsa isa) {
  switch (isa) {
    case LaneIsa::kPortable:
      return "portable";
    case LaneIsa::kSse4:
      return "SSE4";
    case LaneIsa::kAvx2:
      return "AVX2";
    case LaneIsa::kAvx512:
      return "AVX-512";
    case LaneIsa::kAvx512Dl:
      return "AVX-512 DL";
    case LaneIsa::kNeon:
      return "NEON";
  }
  return "unknown";
}

std::optional<LaneIsa> LaneIsaFromOption(std::string_view name) {
  for (const LaneIsa isa : kEveryIsa) {
    std::string folded;
    for (const char c : LaneIsaName(isa))
      if (c != '-' && c != ' ') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (folded == name) return isa;
  }
  return std::nullopt;
}

std::string LaneIsaIdentifier(LaneIsa isa) {
  std::string id;
  for (const char c : LaneIsaName(isa))
    if (c != '-') id += c == ' ' ? '_' : c;
  return id;
}

LaneIsa ActiveLaneIsa() { return Active().load(std::memory_order_relaxed); }

void SetLaneIsa(LaneIsa isa) { Active().store(Narrow(isa), std::memory_order_relaxed); }

LaneIsa LaneIsaUpTo(LaneIsa isa) {
  const std::int64_t allowed = TargetsUpTo(isa) & TargetsUpTo(ActiveLaneIsa());
  return allowed != 0 ? Widest(allowed) : ActiveLaneIsa();
}

int LaneIsaVectorBytes(LaneIsa isa) {
  switch (isa) {
    case LaneIsa::kAvx2:
      return 32;
    case LaneIsa::kAvx512:
    case LaneIsa::kAvx512Dl:
      return 64;
    case LaneIsa::kPortable:
    case LaneIsa::kSse4:
    case LaneIsa::kNeon:
      return 16;
  }
  return 16;
}

LaneIsa WidestLaneIsaOfBytes(int bytes) {
  const std::int64_t allowed = TargetsUpTo(ActiveLaneIsa());
  LaneIsa chosen = Widest(std::int64_t{1} << (63 - __builtin_clzll(static_cast<std::uint64_t>(allowed))));
  for (std::int64_t t = allowed; t != 0; t &= t - 1) {
    const LaneIsa isa = Widest(t);
    if (LaneIsaVectorBytes(isa) <= bytes) return isa;
  }
  return chosen;
}
