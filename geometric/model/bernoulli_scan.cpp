#include "geometric/model/bernoulli_scan.h"

// The lane kernels are written once for every target Highway has; the rest
// of the file is compiled once, under HWY_ONCE.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometric/model/bernoulli_scan.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <type_traits>

#include "common/lanes_isa.h"
#include "common/uniform.h"
#include "geometric/model/lane_states-inl.h"
#include "geometric/model/sampling_plan.h"

HWY_BEFORE_NAMESPACE();
namespace bernoulli_scan::HWY_NAMESPACE {
using namespace lanes::HWY_NAMESPACE;  // hn:: and the target's traits
using geometric_lanes::HWY_NAMESPACE::States;
using V = hn::Vec<States>;
using M = hn::Mask<States>;

// Steps between two foldings of the lane counts, far below their 2^32.
constexpr std::int64_t kFoldSteps = std::int64_t{1} << 22;

// One more in each lane of `misses` whose state lies below the threshold: a
// merging add where compares give bit masks, else the all-ones compare
// subtracted.
HWY_INLINE V AddMisses(States d, V misses, V state, V t) {
  if constexpr (kMasksAreBits) {
    return hn::IfThenElse(hn::Lt(state, t), hn::Add(misses, hn::Set(d, 1u)), misses);
  } else {
    return hn::Sub(misses, hn::VecFromMask(d, hn::Lt(state, t)));
  }
}

// Four vectors of states, each counted into its own lane counts (so that no
// add waits on the one before it), and moved on by `jump`.
HWY_INLINE void CountFour(States d, V t, V jump, V& c0, V& c1, V& c2, V& c3, V& a, V& b, V& c, V& e) {
  c0 = AddMisses(d, c0, a, t);
  c1 = AddMisses(d, c1, b, t);
  c2 = AddMisses(d, c2, c, t);
  c3 = AddMisses(d, c3, e, t);
  a = hn::Mul(a, jump);
  b = hn::Mul(b, jump);
  c = hn::Mul(c, jump);
  e = hn::Mul(e, jump);
}

// The successes of `draws` draws after `state`, a whole number of steps of
// `StepDraws()`: eight vectors a step, or sixteen where there are 32 registers.
constexpr int kGroups = kVectorRegisters / 8;
std::int64_t StepDraws() {
  return std::int64_t{4} * kGroups * static_cast<std::int64_t>(hn::Lanes(States()));
}

std::int64_t CountLanes(std::uint32_t state, std::uint32_t threshold, std::int64_t steps) {
  const States d;
  const auto next = geometric_lanes::HWY_NAMESPACE::VectorJump(d);
  const auto jump = hn::Set(d, RandomState::JumpMultiplier(static_cast<std::uint64_t>(StepDraws())));
  const auto t = hn::Set(d, threshold);
  V v0 = geometric_lanes::HWY_NAMESPACE::StatesAfter(d, state), v1 = hn::Mul(v0, next),
    v2 = hn::Mul(v1, next), v3 = hn::Mul(v2, next), v4 = hn::Mul(v3, next), v5 = hn::Mul(v4, next),
    v6 = hn::Mul(v5, next), v7 = hn::Mul(v6, next), v8 = hn::Mul(v7, next), v9 = hn::Mul(v8, next),
    v10 = hn::Mul(v9, next), v11 = hn::Mul(v10, next), v12 = hn::Mul(v11, next), v13 = hn::Mul(v12, next),
    v14 = hn::Mul(v13, next), v15 = hn::Mul(v14, next);
  std::int64_t misses = 0;
  for (std::int64_t left = steps; left > 0;) {
    const std::int64_t run = std::min(left, kFoldSteps);
    V c0 = hn::Zero(d), c1 = hn::Zero(d), c2 = hn::Zero(d), c3 = hn::Zero(d);
    for (std::int64_t k = 0; k < run; ++k) {
      CountFour(d, t, jump, c0, c1, c2, c3, v0, v1, v2, v3);
      CountFour(d, t, jump, c0, c1, c2, c3, v4, v5, v6, v7);
      if constexpr (kGroups == 4) {
        CountFour(d, t, jump, c0, c1, c2, c3, v8, v9, v10, v11);
        CountFour(d, t, jump, c0, c1, c2, c3, v12, v13, v14, v15);
      }
    }
    // Each lane holds at most 4 kFoldSteps, so a sum of 64 lanes fits.
    misses += static_cast<std::int64_t>(hn::GetLane(hn::SumOfLanes(d, c0))) +
              static_cast<std::int64_t>(hn::GetLane(hn::SumOfLanes(d, c1))) +
              static_cast<std::int64_t>(hn::GetLane(hn::SumOfLanes(d, c2))) +
              static_cast<std::int64_t>(hn::GetLane(hn::SumOfLanes(d, c3)));
    left -= run;
  }
  return steps * StepDraws() - misses;
}

// --- Values ---
// A word is the success mask of 64 consecutive draws (bit i: draw i + 1
// succeeded), or of 32 where 64 draws' vectors would crowd the registers of
// a step. Its vectors' lanes are given the draws whose bits the reading of
// their compares puts them at, so that no lane is moved to read a word.

constexpr int kLanes = static_cast<int>(hn::MaxLanes(States()));
constexpr bool kOneLane = kLanes == 1;
constexpr int kWordDraws = kOneLane || kLanes * kVectorRegisters / 2 < 64 ? 32 : 64;
using Word = std::conditional_t<kWordDraws == 64, std::uint64_t, std::uint32_t>;
constexpr int kWordVectors = kWordDraws / kLanes;
// The wide steps hold half the registers in states: four words a step where
// there are 32 registers of sixteen lanes, else one.
constexpr int kStepWords = std::max(1, kVectorRegisters / 2 / kWordVectors);
constexpr int kStepVectors = kStepWords * kWordVectors;
constexpr int kStepDraws = kStepWords * kWordDraws;
constexpr int kBlock = 32;
static_assert(kWordDraws % kBlock == 0 && kStepDraws % kBlock == 0);

// An unsigned integer of kBytes bytes, which StoreMaskBits fills whole.
template <int kBytes>
using UintOf = std::conditional_t<kBytes == 1, std::uint8_t,
                                  std::conditional_t<kBytes == 2, std::uint16_t, std::uint32_t>>;

// The bits StoreMaskBits writes for `m`, as one integer.
template <class D>
HWY_INLINE std::uint64_t MaskBits(D d, hn::Mask<D> m) {
  constexpr int kBytes = static_cast<int>((hn::MaxLanes(D()) + 7) / 8);
  static_assert(kBytes <= 4);
  UintOf<kBytes> bits;
  hn::StoreMaskBits(d, m, reinterpret_cast<std::uint8_t*>(&bits));
  return bits;
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Four masks of sixteen lanes joined in the mask registers and moved out
// once: moved out one by one, then shifted and joined, a wide step's words
// took half again as long.
HWY_INLINE std::uint64_t JoinMasks(const M* m) {
  return _cvtmask64_u64(
      _mm512_kunpackd(_mm512_kunpackw(m[3].raw, m[2].raw), _mm512_kunpackw(m[1].raw, m[0].raw)));
}
#endif

// The bits of `count` masks of a target's own lanes, lowest first: the
// masks' bits where compares give them; else the all-ones lanes narrowed
// twice with signed saturation, which keeps the top bit of every byte of the
// lanes it joins (two 16-bit lanes of 0 or all ones read as one 32-bit lane
// narrow to a 16-bit lane whose two bytes keep their top bits), so that one
// byte's top bit stands for one lane.
template <int kCount, class MaskAt>
HWY_INLINE std::uint64_t BitsOf(const MaskAt& m) {
  const States d;
  std::uint64_t bits = 0;
  if constexpr (kOneLane) {
    for (int i = 0; i < kCount; ++i) bits |= static_cast<std::uint64_t>(hn::CountTrue(d, m(i))) << i;
  } else if constexpr (kMasksAreBits) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    if constexpr (kCount == 4) {
      const M joined[4] = {m(0), m(1), m(2), m(3)};
      return JoinMasks(joined);
    }
#endif
    for (int i = 0; i < kCount; ++i) bits |= MaskBits(d, m(i)) << (i * kLanes);
  } else {
#if HWY_TARGET != HWY_SCALAR  // which has one lane, read above
    static_assert(kCount % 4 == 0);
    const hn::RebindToSigned<States> di;
    const hn::Repartition<std::int16_t, States> d16;
    const hn::Repartition<std::int8_t, States> d8;
    for (int i = 0; i < kCount; i += 4) {
      const auto a = hn::ReorderDemote2To(d16, hn::BitCast(di, hn::VecFromMask(d, m(i))),
                                          hn::BitCast(di, hn::VecFromMask(d, m(i + 1))));
      const auto b = hn::ReorderDemote2To(d16, hn::BitCast(di, hn::VecFromMask(d, m(i + 2))),
                                          hn::BitCast(di, hn::VecFromMask(d, m(i + 3))));
      const auto bytes = hn::BitCast(d8, hn::ReorderDemote2To(d16, hn::BitCast(di, a), hn::BitCast(di, b)));
      bits |= MaskBits(d8, hn::Lt(bytes, hn::Zero(d8))) << (i * kLanes);
    }
#endif
  }
  return bits;
}

// The place of the lowest set bit of `m`; any place from the width less one
// up when none is set, for the slots written past the last success. No
// branch either way: from AVX2 up, tzcnt, which counts the width for zero;
// elsewhere the count of `m` with its top bit set, never zero, as a plain
// count of zero puts a branch around it.
template <typename Mask>
HWY_INLINE int LowestBit(Mask m) {
#if HWY_ARCH_X86_64 && HWY_TARGET <= HWY_AVX2
  if constexpr (sizeof(Mask) == 8) return static_cast<int>(_tzcnt_u64(m));
  return static_cast<int>(_tzcnt_u32(m));
#else
  constexpr int kWidth = 8 * static_cast<int>(sizeof(Mask));
  return std::countr_zero(static_cast<Mask>(m | (Mask{1} << (kWidth - 1))));
#endif
}

// The multipliers of a wide step's lanes: lane l of vector v holds the draw
// whose bit BitsOf puts it at, found by reading a mask of that lane alone.
struct StepJumps {
  HWY_ALIGN std::uint32_t m[kStepDraws];
};
HWY_INLINE const StepJumps& TheStepJumps() {
  static const StepJumps jumps = [] {
    const States d;
    StepJumps j{};
    for (int v = 0; v < kWordVectors; ++v) {
      for (int l = 0; l < kLanes; ++l) {
        const auto alone = [d, v, l](int k) HWY_ATTR {
          return k == v ? hn::Eq(hn::Iota(d, 0u), hn::Set(d, static_cast<std::uint32_t>(l)))
                        : hn::FirstN(d, 0);
        };
        const int bit = std::countr_zero(BitsOf<kWordVectors>(alone));
        for (int w = 0; w < kStepWords; ++w)
          j.m[(w * kWordVectors + v) * kLanes + l] =
              RandomState::JumpMultiplier(static_cast<std::uint64_t>(w * kWordDraws + bit) + 1);
      }
    }
    return j;
  }();
  return jumps;
}

// Whether a draw succeeds, its state at or above the threshold, as one
// compare of `cut` (CutOf): above the state below the threshold where an
// unsigned compare is one instruction; on x86 below AVX-512, where it takes
// the sign of both flipped, the larger of state and threshold equal to the
// state. A threshold of 0 never comes here.
constexpr bool kUnsignedCompareIsOne = kMasksAreBits || kOneLane || !HWY_ARCH_X86;
HWY_INLINE V CutOf(std::uint32_t threshold) {
  return hn::Set(States(), kUnsignedCompareIsOne ? threshold - 1u : threshold);
}
HWY_INLINE M Succeeds(V v, V cut) {
  if constexpr (kUnsignedCompareIsOne) {
    return hn::Gt(v, cut);
  } else {
    return hn::Eq(hn::Max(v, cut), v);
  }
}

// The success word of `v`'s kWordVectors vectors.
HWY_INLINE Word WordOf(const V* v, V cut) {
  return static_cast<Word>(BitsOf<kWordVectors>([v, cut](int i) HWY_ATTR { return Succeeds(v[i], cut); }));
}

// `count` vectors of states `base` on, as the wide step's lanes hold them.
template <int kCount>
HWY_INLINE void StartLanes(const StepJumps& jumps, std::uint32_t base, V* v) {
  const States d;
  for (int i = 0; i < kCount; ++i)
    v[i] = hn::Mul(hn::Set(d, base), hn::Load(d, jumps.m + std::ptrdiff_t{i} * kLanes));
}

constexpr LaneJumps<kWordDraws> kDrawJump;
constexpr std::uint32_t kBlockJump = RandomState::JumpMultiplier(kBlock);
constexpr std::uint32_t kWordJump = RandomState::JumpMultiplier(kWordDraws);

// Where a scan call writes and how far it may go.
struct Out {
  int* out;
  int maxValues;
  std::int64_t room;  // how many values `out` holds
};

// Reads the values off a success mask of one word or block (bit i: draw
// i + 1 succeeded). Returns true when the last wanted value was written; the
// scan then stands right after that success. The failures are the caller's
// local, so that they stay in a register from word to word.
template <typename Mask, bool kBranchOnEmpty>
HWY_INLINE bool TakeMask(Mask mask, std::uint32_t base, std::int64_t& failures, std::uint32_t& state,
                         int& written, const Out& o) {
  constexpr int kWidth = 8 * static_cast<int>(sizeof(Mask));
  if (kBranchOnEmpty && mask == 0) {
    failures += kWidth;
    return false;
  }
  const int hits = std::popcount(mask);
  if (written + hits < o.maxValues && written + kWidth <= o.room) [[likely]] {
    // Values four at a time without a branch per success; the writes past
    // the last success are overwritten later or never read.
    int* to = o.out + written;
    std::int64_t previous = -1 - failures;  // where the last success was
    Mask m = mask;
    int j = 0;
    do {
      for (int u = 0; u < 4; ++u) {
        const int b = LowestBit(m);
        to[j + u] = static_cast<int>(b - previous - 1);
        previous = b;
        m &= m - 1;
      }
      j += 4;
    } while (j < hits);
    written += hits;
    // The failures after the last success, added to the earlier ones when
    // there was none, without a branch: the count of the zeros above the
    // top bit, or one less than the width for none (a plain count of zero
    // puts a branch around it where there is no lzcnt).
    const std::int64_t keep = -static_cast<std::int64_t>(mask == 0);
    failures = std::countl_zero(static_cast<Mask>(mask | 1u)) + ((failures + 1) & keep);
    return false;
  }
  if (mask == 0) {
    failures += kWidth;
    return false;
  }
  int pos = -1;
  std::int64_t f = failures;
  do {
    const int b = std::countr_zero(mask);
    o.out[written++] = static_cast<int>(f + (b - pos - 1));
    f = 0;
    pos = b;
    if (written == o.maxValues) {
      state = base * kDrawJump.m[b];
      failures = 0;
      return true;
    }
    mask &= mask - 1;
  } while (mask != 0);
  failures = (kWidth - 1) - pos;
  return false;
}

// One word a step, each read off by TakeMask; a last odd block of 32 draws
// read off the first half of a word of 64. Stops exactly where the trials
// would.
int TakeWords(BernoulliScan& scan, std::uint32_t threshold, std::int64_t maxBlocks, const Out& limits) {
  const States d;
  // Copied, so that the values' stores do not make it reloaded.
  const Out o = limits;
  std::uint32_t base = scan.state;
  V v[kWordVectors];
  StartLanes<kWordVectors>(TheStepJumps(), base, v);
  const V step = hn::Set(d, kWordJump);
  const V t = CutOf(threshold);
  int written = 0;
  std::int64_t failures = scan.failures;
  constexpr int kWordBlocks = kWordDraws / kBlock;
  std::int64_t block = 0;
  for (; block + kWordBlocks <= maxBlocks; block += kWordBlocks) {
    const Word word = WordOf(v, t);
    if (TakeMask<Word, kWordBlocks == 1>(word, base, failures, scan.state, written, o)) {
      scan.failures = failures;
      return written;
    }
    base *= kWordJump;
    for (int i = 0; i < kWordVectors; ++i) v[i] = hn::Mul(v[i], step);
  }
  if (block < maxBlocks) {
    if (TakeMask<std::uint32_t, true>(static_cast<std::uint32_t>(WordOf(v, t)), base, failures, scan.state,
                                      written, o)) {
      scan.failures = failures;
      return written;
    }
    base *= kBlockJump;
  }
  scan.state = base;
  scan.failures = failures;
  return written;
}

// Where the scan has room to spare, wider steps write the positions of their
// successes in a run of steps, and a pass over the run turns them into values
// (a position less the one before, less one) while they are still in the
// first cache: no success then waits for the one before it, and a step's
// bookkeeping is one compare of its success count. The last values before
// the room ends and the blocks after the last whole step are left to
// TakeWords, which stops exactly.
// Draws of one run: its positions and the failures after them stay exact in
// 32 bits.
constexpr std::int64_t kRunDraws = std::int64_t{1} << 30;
// Values of one run: 16 KB of positions, read back from the first cache.
constexpr int kRunValues = 4096;

// Writes the positions of the set bits of `word` (bit i: position first + i)
// at o, and returns their count: the first kPerWord without a branch
// (the lowest set bit, cleared), the rest, seldom there, in a loop. Slots up
// to kPerWord may be written past the count.
template <int kPerWord>
HWY_INLINE int WritePositions(Word word, int count, std::uint32_t first, int* o) {
  Word m = word;
#pragma GCC unroll 16
  for (int j = 0; j < kPerWord; ++j) {
    o[j] = static_cast<int>(first + static_cast<std::uint32_t>(LowestBit(m)));
    m &= m - 1;
  }
  if (count > kPerWord) [[unlikely]] {
    int j = kPerWord;
    do {
      o[j++] = static_cast<int>(first + static_cast<std::uint32_t>(std::countr_zero(m)));
      m &= m - 1;
    } while (m != 0);
  }
  return count;
}

// Positions to values in place; `before` is the position of the success
// before the first (the failures before the run, negated, less one). From
// the end down, so that each vector's positions before it are still
// positions.
void PositionsToValues(int* v, int n, std::uint32_t before) {
  const hn::ScalableTag<std::int32_t> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto one = hn::Set(d, 1);
  int i = n;
  for (; i - lanes >= 1; i -= lanes) {
    const auto at = hn::LoadU(d, v + i - lanes);
    hn::StoreU(hn::Sub(hn::Sub(at, hn::LoadU(d, v + i - lanes - 1)), one), d, v + i - lanes);
  }
  for (--i; i >= 1; --i)
    v[i] = static_cast<int>(static_cast<std::uint32_t>(v[i]) - static_cast<std::uint32_t>(v[i - 1]) - 1u);
  if (n > 0) v[0] = static_cast<int>(static_cast<std::uint32_t>(v[0]) - before - 1u);
}

// The failures after a run of `draws` draws that wrote the positions
// out[from, to), before they become values.
HWY_INLINE std::int64_t FailuresAfterRun(const int* out, int from, int to, std::int64_t draws,
                                         std::int64_t failures) {
  if (to == from) return failures + draws;
  return draws - 1 - static_cast<std::uint32_t>(out[to - 1]);
}

// Runs of steps of `Step`'s vectors, each step's successes read, its lanes
// moved on, and its positions written where they keep to the run's limit;
// then the blocks left to
// TakeWords. A step that would pass the room ends the scan's runs.
// GCC 12 turns the wide steps' counts and pairs of position stores into a
// slower vector sequence; clang does not, and has no such option.
#if defined(__clang__)
#define SIM_NO_STORE_PAIRING
#else
#define SIM_NO_STORE_PAIRING __attribute__((optimize("no-tree-slp-vectorize")))
#endif

template <class Step>
SIM_NO_STORE_PAIRING int ScanRuns(BernoulliScan& scan, std::uint32_t threshold, std::int64_t maxBlocks,
                                  const Out& o) {
  const States d;
  constexpr int kVectors = Step::kVectors;
  constexpr int kDraws = kVectors * kLanes;
  const V step = hn::Set(d, RandomState::JumpMultiplier(kDraws));
  const V t = CutOf(threshold);
  const std::uint32_t start = scan.state;
  std::int64_t failures = scan.failures;
  // Copied out, so that the stores of positions do not make them reloaded.
  int* const out = o.out;
  const std::int64_t room = o.room - Step::kSlack;
  int written = 0;
  const std::int64_t steps = maxBlocks / (kDraws / kBlock);
  const StepJumps& jumps = TheStepJumps();
  std::int64_t done = 0;
  bool full = false;
  while (done < steps && !full) {
    // Each run starts its lanes afresh, so that none is live past its loop.
    V v[kVectors];
    StartLanes<kVectors>(jumps,
                         start * RandomState::JumpMultiplier(static_cast<std::uint64_t>(done) * kDraws), v);
    const int runStart = written;
    const std::int64_t limit = std::min<std::int64_t>(room, std::int64_t{written} + kRunValues);
    const auto runEnd = static_cast<std::uint32_t>(std::min(steps - done, kRunDraws / kDraws) * kDraws);
    std::uint32_t at = 0;
    int stopped = 0;  // the values of the step that would pass the limit
    for (; at != runEnd; at += kDraws) {
      Step read;
      read.Read(v, t);
      if constexpr (Step::kMoveFirst)
        for (int i = 0; i < kVectors; ++i) v[i] = hn::Mul(v[i], step);
      if (written + read.total > limit) {
        stopped = read.total;
        break;
      }
      read.Write(out + written, at);
      written += read.total;
      if constexpr (!Step::kMoveFirst)
        for (int i = 0; i < kVectors; ++i) v[i] = hn::Mul(v[i], step);
    }
    // Past the room, not only the run's limit: the scan's runs end here.
    full = std::int64_t{written} + stopped > room;
    const std::int64_t next = FailuresAfterRun(out, runStart, written, at, failures);
    PositionsToValues(out + runStart, written - runStart, ~static_cast<std::uint32_t>(failures));
    failures = next;
    done += at / kDraws;
  }
  scan.state = start * RandomState::JumpMultiplier(static_cast<std::uint64_t>(done) * kDraws);
  scan.failures = failures;
  const std::int64_t blocksLeft = maxBlocks - done * (kDraws / kBlock);
  if (blocksLeft == 0) return written;
  const Out rest{out + written, o.maxValues - written, o.room - written};
  return written + TakeWords(scan, threshold, blocksLeft, rest);
}

// A wide step: each word's positions written as WritePositions writes them,
// so that at sparse p whether a word holds a success is no branch's to
// predict.
template <int kPerWord>
struct WideStep {
  static constexpr int kVectors = kStepVectors;
  static constexpr int kSlack = kPerWord;
  // Lanes moved on before the positions are written, so that a mispredicted
  // branch among them does not hold up the next step's compares (AVX-512,
  // p 0.02: 1.06 times as long the other way).
  static constexpr bool kMoveFirst = true;
  Word word[kStepWords];
  int count[kStepWords];
  int total;

  HWY_INLINE void Read(const V* v, V cut) {
    total = 0;
#pragma GCC unroll 4
    for (int w = 0; w < kStepWords; ++w) {
      word[w] = WordOf(v + std::ptrdiff_t{w} * kWordVectors, cut);
      count[w] = std::popcount(word[w]);
      total += count[w];
    }
  }
  HWY_INLINE void Write(int* to, std::uint32_t at) const {
#pragma GCC unroll 4
    for (int w = 0; w < kStepWords; ++w)
      to += WritePositions<kPerWord>(word[w], count[w], at + static_cast<std::uint32_t>(kWordDraws * w), to);
  }
};

// The lanes of `positions` that `hit` marks, packed to the front. The
// merging form where compares give bit masks: on Zen 5 the zeroing one that
// Highway's Compress gives costs about twice as much beside a store, and the
// lanes past the count are never read.
HWY_INLINE V CompressPositions(V positions, M hit) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  return V{_mm512_mask_compress_epi32(positions.raw, hit.raw, positions.raw)};
#else
  return hn::Compress(positions, hit);
#endif
}

// Where compares give bit masks, from p 0.038 up: each vector of draws
// compresses the positions of its successes into the run, so that no value
// waits for the last success of the vector before it. A step is one word's
// vectors, whose lanes are in draw order where compares give bit masks.
struct CompressedStep {
  static constexpr int kVectors = kWordVectors;
  static constexpr int kSlack = kLanes;  // a compress writes a whole vector
  // Moved on after the compresses, which have no branch to wait on (p 0.1:
  // 1.17 times as long the other way).
  static constexpr bool kMoveFirst = false;
  M hit[kWordVectors];
  int count[kWordVectors];
  int total;

  HWY_INLINE void Read(const V* v, V cut) {
    const States d;
    total = 0;
    for (int i = 0; i < kWordVectors; ++i) {
      hit[i] = Succeeds(v[i], cut);
      count[i] = static_cast<int>(hn::CountTrue(d, hit[i]));
      total += count[i];
    }
  }
  HWY_INLINE void Write(int* to, std::uint32_t at) const {
    const States d;
    const V first = hn::Add(hn::Iota(d, 0u), hn::Set(d, at));
    for (int i = 0; i < kWordVectors; ++i) {
      const V positions = hn::Add(first, hn::Set(d, static_cast<std::uint32_t>(kLanes * i)));
      hn::StoreU(CompressPositions(positions, hit[i]), d, reinterpret_cast<std::uint32_t*>(to));
      to += count[i];
    }
  }
};

ScanWords WordsRead() {
  if constexpr (kMasksAreBits) return ScanWords::kCompressed;
  return kWordDraws == 64 ? ScanWords::kWide : ScanWords::kNarrow;
}

// In the shape `forced` names, or, where it names none, the plan's for this
// target (asked here, so that a call dispatches once).
int ScanLanes(BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks, int* out,
              std::int64_t room, const ScanSteps* forced) {
  const Out o{out, maxValues, room};
  const ScanSteps steps = forced != nullptr ? *forced : PlanScanSteps(threshold, WordsRead());
  if (steps == ScanSteps::kTwoPerWord) return ScanRuns<WideStep<2>>(scan, threshold, maxBlocks, o);
  if (steps == ScanSteps::kFourPerWord) return ScanRuns<WideStep<4>>(scan, threshold, maxBlocks, o);
  if constexpr (kMasksAreBits) return ScanRuns<CompressedStep>(scan, threshold, maxBlocks, o);
  return TakeWords(scan, threshold, maxBlocks, o);
}

}  // namespace bernoulli_scan::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace bernoulli_scan {
HWY_EXPORT(CountLanes);
HWY_EXPORT(StepDraws);
HWY_EXPORT(ScanLanes);
HWY_EXPORT(WordsRead);
}  // namespace bernoulli_scan

namespace {
constexpr int kBlock = 32;
}  // namespace

std::uint64_t BernoulliThreshold(double p) {
  // The uniform of a state grows with the state (an exact conversion times a
  // positive constant), so the successes are the states from a threshold up.
  const double q = 1.0 - p;
  std::uint64_t lo = 0;
  std::uint64_t hi = std::uint64_t{1} << 32;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (RandomState::Uniform(static_cast<std::uint32_t>(mid)) < q) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

ScanWords ActiveScanWords() { return HWY_DYNAMIC_DISPATCH(bernoulli_scan::WordsRead)(); }

namespace {

int Scan(const ScanSteps* forced, BernoulliScan& scan, std::uint32_t threshold, int maxValues,
         std::int64_t maxBlocks, int* out) {
  if (maxValues <= 0 || maxBlocks <= 0) return 0;
  const std::int64_t room =
      maxBlocks < (std::int64_t{1} << 40) ? std::min<std::int64_t>(maxValues, kBlock * maxBlocks) : maxValues;
  if (threshold == 0) {
    // Every draw succeeds: each value is 0 but the first, which ends the
    // failures before it. The kernels compare with the state below the
    // threshold, which here is none.
    const auto draws = static_cast<int>(room);
    std::fill(out, out + draws, 0);
    out[0] = static_cast<int>(scan.failures);
    scan.state = RandomState::Advance(scan.state, static_cast<std::uint64_t>(draws));
    scan.failures = 0;
    return draws;
  }
  return HWY_DYNAMIC_DISPATCH(bernoulli_scan::ScanLanes)(scan, threshold, maxValues, maxBlocks, out, room,
                                                         forced);
}

}  // namespace

int ScanBernoulliIn(ScanSteps steps, BernoulliScan& scan, std::uint32_t threshold, int maxValues,
                    std::int64_t maxBlocks, int* out) {
  return Scan(&steps, scan, threshold, maxValues, maxBlocks, out);
}

int ScanBernoulli(BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks,
                  int* out) {
  return Scan(nullptr, scan, threshold, maxValues, maxBlocks, out);
}

std::int64_t CountBernoulli(std::uint32_t state, std::uint32_t threshold, std::int64_t blocks) {
  if (blocks <= 0) return 0;
  const std::int64_t draws = blocks * kBlock;
  const std::int64_t step = HWY_DYNAMIC_DISPATCH(bernoulli_scan::StepDraws)();
  const std::int64_t steps = draws / step;
  std::int64_t count =
      steps == 0 ? 0 : HWY_DYNAMIC_DISPATCH(bernoulli_scan::CountLanes)(state, threshold, steps);
  // The draws after the last whole step, fewer than a step's.
  for (std::uint32_t x = RandomState::Advance(state, static_cast<std::uint64_t>(steps * step)), k = 0;
       k < static_cast<std::uint32_t>(draws - steps * step); ++k)
    count += (x *= RandomState::kMultiplier) >= threshold;
  return count;
}
#endif  // HWY_ONCE
