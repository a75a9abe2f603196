#include "geometric/model/bernoulli_scan.h"

// The lane kernels are written once for every target Highway has; the rest
// of the file is compiled once, under HWY_ONCE.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometric/model/bernoulli_scan.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometric/model/lane_states-inl.h"

HWY_BEFORE_NAMESPACE();
namespace bernoulli_scan::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using geometric_lanes::HWY_NAMESPACE::States;
using V = hn::Vec<States>;

// Steps between two foldings of the lane counts, far below their 2^32.
constexpr std::int64_t kFoldSteps = std::int64_t{1} << 22;

// One more in each lane of `misses` whose state lies below the threshold: a
// merging add where compares give bit masks, else the all-ones compare
// subtracted.
HWY_INLINE V AddMisses(States d, V misses, V state, V t) {
  if constexpr (lanes::HWY_NAMESPACE::kMasksAreBits) {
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
constexpr int kGroups = lanes::HWY_NAMESPACE::kVectorRegisters / 8;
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

}  // namespace bernoulli_scan::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace bernoulli_scan {
HWY_EXPORT(CountLanes);
HWY_EXPORT(StepDraws);
}  // namespace bernoulli_scan

#if HWY_ARCH_X86
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>

#include "common/lanes_isa.h"
#include "common/uniform.h"
#include "geometric/model/sampling_plan.h"

namespace {

constexpr int kBlock = 32;

constexpr LaneJumps<2 * kBlock> kJump;
constexpr std::uint32_t kBlockJump = RandomState::JumpMultiplier(kBlock);
constexpr std::uint32_t kPairJump = RandomState::JumpMultiplier(std::uint64_t{2} * kBlock);

// Reads the values off the success mask of one block, or two (bit i: draw
// i + 1 succeeded). Returns true when the last wanted value was written; the
// scan then stands right after that success. `room` is how many values `out`
// holds. The failures are the caller's local, so that they stay in a register
// from block to block.
template <typename Mask, bool kBranchOnEmpty>
inline bool TakeMask(Mask mask, std::uint32_t base, std::int64_t& failures, std::uint32_t& state,
                     int& written, int maxValues, std::int64_t room, int* out) {
  constexpr int kWidth = 8 * static_cast<int>(sizeof(Mask));
  if (kBranchOnEmpty && mask == 0) {
    failures += kWidth;
    return false;
  }
  const int hits = std::popcount(mask);
  if (written + hits < maxValues && written + kWidth <= room) [[likely]] {
    // Values four at a time without a branch per success; the writes past
    // the last success are overwritten later or never read.
    int* o = out + written;
    std::int64_t previous = -1 - failures;  // where the last success was
    Mask m = mask;
    int j = 0;
    do {
      for (int u = 0; u < 4; ++u) {
        const int b = std::countr_zero(m);  // kWidth once none is left
        o[j + u] = static_cast<int>(b - previous - 1);
        previous = b;
        m &= m - 1;
      }
      j += 4;
    } while (j < hits);
    written += hits;
    // The failures after the last success, added to the earlier ones when
    // there was none (countl_zero of 0 is the width), without a branch.
    const std::int64_t keep = -static_cast<std::int64_t>(mask == 0);
    failures = std::countl_zero(mask) + (failures & keep);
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
    out[written++] = static_cast<int>(f + (b - pos - 1));
    f = 0;
    pos = b;
    if (written == maxValues) {
      state = base * kJump.m[b];
      failures = 0;
      return true;
    }
    mask &= mask - 1;
  } while (mask != 0);
  failures = (kWidth - 1) - pos;
  return false;
}

int ScanPortable(BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks,
                 int* out, std::int64_t room) {
  std::uint32_t lane[kBlock];
  std::uint32_t base = scan.state;
  for (int i = 0; i < kBlock; ++i) lane[i] = base * kJump.m[i];
  int written = 0;
  std::int64_t failures = scan.failures;
  for (std::int64_t block = 0; block < maxBlocks; ++block) {
    std::uint32_t mask = 0;
    for (int i = 0; i < kBlock; ++i) mask |= static_cast<std::uint32_t>(lane[i] >= threshold) << i;
    if (TakeMask<std::uint32_t, true>(mask, base, failures, scan.state, written, maxValues, room, out)) {
      scan.failures = failures;
      return written;
    }
    base *= kBlockJump;
    for (int i = 0; i < kBlock; ++i) lane[i] *= kBlockJump;
  }
  scan.state = base;
  scan.failures = failures;
  return written;
}

#if HWY_ARCH_X86  // the scans still written once per instruction set
// Lane j * 8 + e of a block holds the draw whose bit the packing below puts
// it at: bytes of four compares packed to one vector come out in the order
// c0[0..3] c1[0..3] c2[0..3] c3[0..3] c0[4..7] ... c3[4..7].
struct PackedJumps {
  std::uint32_t m[2 * kBlock];
  constexpr PackedJumps() : m() {
    for (int block = 0; block < 2; ++block) {
      for (int j = 0; j < 4; ++j) {
        for (int e = 0; e < 8; ++e) {
          const int bit = e < 4 ? 4 * j + e : 16 + 4 * j + (e - 4);
          m[block * kBlock + 8 * j + e] =
              RandomState::JumpMultiplier(static_cast<std::uint64_t>(block * kBlock + bit) + 1);
        }
      }
    }
  }
};
constexpr PackedJumps kPacked;

// The success mask of a block of four vectors of lanes (lane >= threshold,
// unsigned: the larger of the two is the lane itself).
__attribute__((target("avx2"))) inline __m256i Hit(__m256i lane, __m256i threshold) {
  return _mm256_cmpeq_epi32(_mm256_max_epu32(lane, threshold), lane);
}

__attribute__((target("avx2"))) inline std::uint32_t BlockMask(const __m256i* v, __m256i threshold) {
  const __m256i low = _mm256_packs_epi32(Hit(v[0], threshold), Hit(v[1], threshold));
  const __m256i high = _mm256_packs_epi32(Hit(v[2], threshold), Hit(v[3], threshold));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(low, high)));
}

// Two blocks at a time: where a success comes every hundred draws or so,
// whether a block has one is a coin toss no branch predicts, while two blocks
// seldom hold more than four values to read off without a branch.
__attribute__((target("avx2,popcnt,bmi,lzcnt"))) int ScanAvx2(BernoulliScan& scan, std::uint32_t threshold,
                                                              int maxValues, std::int64_t maxBlocks, int* out,
                                                              std::int64_t room) {
  std::uint32_t base = scan.state;
  const __m256i start = _mm256_set1_epi32(static_cast<int>(base));
  const auto* jump = reinterpret_cast<const __m256i*>(kPacked.m);
  __m256i v[8];
  for (int i = 0; i < 8; ++i) v[i] = _mm256_mullo_epi32(start, _mm256_loadu_si256(jump + i));
  const __m256i step = _mm256_set1_epi32(static_cast<int>(kPairJump));
  const __m256i t = _mm256_set1_epi32(static_cast<int>(threshold));
  int written = 0;
  std::int64_t failures = scan.failures;
  std::int64_t block = 0;
  for (; block + 2 <= maxBlocks; block += 2) {
    const std::uint64_t mask = BlockMask(v, t) | (std::uint64_t{BlockMask(v + 4, t)} << 32);
    if (TakeMask<std::uint64_t, false>(mask, base, failures, scan.state, written, maxValues, room, out)) {
      scan.failures = failures;
      return written;
    }
    base *= kPairJump;
    for (int i = 0; i < 8; ++i) v[i] = _mm256_mullo_epi32(v[i], step);
  }
  if (block < maxBlocks) {
    if (TakeMask<std::uint32_t, true>(BlockMask(v, t), base, failures, scan.state, written, maxValues, room,
                                      out)) {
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
// the room ends and the blocks after the last whole step are left to the
// scans above, which stop exactly.
// Draws of one run: its positions and the failures after them stay exact in
// 32 bits.
constexpr std::int64_t kRunDraws = std::int64_t{1} << 30;
// Values of one run: 16 KB of positions, read back from the first cache.
constexpr int kRunValues = 4096;

// Writes the positions of the set bits of `word` (bit i: position first + i)
// at o, and returns their count: the first kPerWord without a branch
// (counting the zeros below the lowest set bit, 64 when none is left, and
// clearing it), the rest, seldom there, in a loop. Slots up to kPerWord may
// be written past the count.
template <int kPerWord>
__attribute__((target("popcnt,bmi"), always_inline)) inline int WritePositions(std::uint64_t word, int count,
                                                                               std::uint32_t first, int* o) {
  std::uint64_t m = word;
#pragma GCC unroll 16
  for (int j = 0; j < kPerWord; ++j) {
    o[j] = static_cast<int>(first + static_cast<std::uint32_t>(_tzcnt_u64(m)));
    m = _blsr_u64(m);
  }
  if (count > kPerWord) [[unlikely]] {
    int j = kPerWord;
    do {
      o[j++] = static_cast<int>(first + static_cast<std::uint32_t>(_tzcnt_u64(m)));
      m = _blsr_u64(m);
    } while (m != 0);
  }
  return count;
}

// Positions to values in place; `before` is the position of the success
// before the first (the failures before the run, negated, less one).
void PositionsToValues(int* v, int n, std::uint32_t before) {
  std::uint32_t prior = before;
  for (int i = 0; i < n; ++i) {
    const auto at = static_cast<std::uint32_t>(v[i]);
    v[i] = static_cast<int>(at - prior - 1u);
    prior = at;
  }
}

// The failures after a run of `draws` draws that wrote the positions
// out[from, to), before they become values.
inline std::int64_t FailuresAfterRun(const int* out, int from, int to, std::int64_t draws,
                                     std::int64_t failures) {
  if (to == from) return failures + draws;
  return draws - 1 - static_cast<std::uint32_t>(out[to - 1]);
}

// GCC 12 turns the wide steps' pairs of position stores into a slower vector
// sequence; clang does not, and has no such option.
#if defined(__clang__)
#define SIM_NO_STORE_PAIRING
#else
#define SIM_NO_STORE_PAIRING __attribute__((optimize("no-tree-slp-vectorize")))
#endif

// AVX2: two blocks a step, as ScanAvx2 steps, with the step's mask read as
// WritePositions reads a word.
template <int kPerWord>
__attribute__((target("avx2,popcnt,bmi"))) SIM_NO_STORE_PAIRING int ScanWideAvx2(
    BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks, int* out,
    std::int64_t room) {
  const __m256i step = _mm256_set1_epi32(static_cast<int>(kPairJump));
  const __m256i t = _mm256_set1_epi32(static_cast<int>(threshold));
  constexpr int kStep = 2 * kBlock;
  const std::uint32_t start = scan.state;
  std::int64_t failures = scan.failures;
  int written = 0;
  const std::int64_t steps = maxBlocks / 2;
  std::int64_t done = 0;
  bool full = false;
  while (done < steps && !full) {
    const __m256i base = _mm256_set1_epi32(
        static_cast<int>(start * RandomState::JumpMultiplier(static_cast<std::uint64_t>(done) * kStep)));
    const auto* jump = reinterpret_cast<const __m256i*>(kPacked.m);
    __m256i v[8];
    for (int i = 0; i < 8; ++i) v[i] = _mm256_mullo_epi32(base, _mm256_loadu_si256(jump + i));
    const int runStart = written;
    const std::int64_t limit = std::min<std::int64_t>(room - kPerWord, std::int64_t{written} + kRunValues);
    const auto runEnd = static_cast<std::uint32_t>(std::min(steps - done, kRunDraws / kStep) * kStep);
    std::uint32_t at = 0;
    for (; at != runEnd; at += kStep) {
      const std::uint64_t word = BlockMask(v, t) | (std::uint64_t{BlockMask(v + 4, t)} << 32);
      for (int i = 0; i < 8; ++i) v[i] = _mm256_mullo_epi32(v[i], step);
      const int count = static_cast<int>(_mm_popcnt_u64(word));
      if (written + count > limit) {
        full = written + count > room - kPerWord;
        break;
      }
      written += WritePositions<kPerWord>(word, count, at, out + written);
    }
    const std::int64_t next = FailuresAfterRun(out, runStart, written, at, failures);
    PositionsToValues(out + runStart, written - runStart, ~static_cast<std::uint32_t>(failures));
    failures = next;
    done += at / kStep;
  }
  scan.state = start * RandomState::JumpMultiplier(static_cast<std::uint64_t>(done) * kStep);
  scan.failures = failures;
  const std::int64_t blocksLeft = maxBlocks - done * 2;
  if (blocksLeft == 0) return written;
  return written + ScanAvx2(scan, threshold, maxValues - written, blocksLeft, out + written, room - written);
}

// GCC 12 warns of the vectors its own AVX-512 intrinsics leave undefined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Four vectors of sixteen lanes, in draw order: lane i of vector v holds draw
// 16 v + i + 1 of the pair of blocks, and each compare gives its sixteen bits
// of the mask directly.

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,popcnt,bmi,lzcnt"))) int ScanPairsAvx512(
    BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks, int* out,
    std::int64_t room) {
  std::uint32_t base = scan.state;
  const __m512i start = _mm512_set1_epi32(static_cast<int>(base));
  __m512i v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = _mm512_mullo_epi32(start, _mm512_loadu_si512(kJump.m + std::ptrdiff_t{16} * i));
  const __m512i step = _mm512_set1_epi32(static_cast<int>(kPairJump));
  const __m512i t = _mm512_set1_epi32(static_cast<int>(threshold));
  int written = 0;
  std::int64_t failures = scan.failures;
  std::int64_t block = 0;
  for (; block + 2 <= maxBlocks; block += 2) {
    const std::uint64_t mask = std::uint64_t{_mm512_cmpge_epu32_mask(v[0], t)} |
                               (std::uint64_t{_mm512_cmpge_epu32_mask(v[1], t)} << 16) |
                               (std::uint64_t{_mm512_cmpge_epu32_mask(v[2], t)} << 32) |
                               (std::uint64_t{_mm512_cmpge_epu32_mask(v[3], t)} << 48);
    if (TakeMask<std::uint64_t, false>(mask, base, failures, scan.state, written, maxValues, room, out)) {
      scan.failures = failures;
      return written;
    }
    base *= kPairJump;
    for (int i = 0; i < 4; ++i) v[i] = _mm512_mullo_epi32(v[i], step);
  }
  if (block < maxBlocks) {
    const std::uint32_t mask = std::uint32_t{_mm512_cmpge_epu32_mask(v[0], t)} |
                               (std::uint32_t{_mm512_cmpge_epu32_mask(v[1], t)} << 16);
    if (TakeMask<std::uint32_t, true>(mask, base, failures, scan.state, written, maxValues, room, out)) {
      scan.failures = failures;
      return written;
    }
    base *= kBlockJump;
  }
  scan.state = base;
  scan.failures = failures;
  return written;
}

__attribute__((target("avx512f"))) void PositionsToValuesAvx512(int* v, int n, std::uint32_t before) {
  __m512i carry = _mm512_set1_epi32(static_cast<int>(before));
  const __m512i one = _mm512_set1_epi32(1);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i at = _mm512_loadu_si512(v + i);
    const __m512i prior = _mm512_alignr_epi32(at, carry, 15);
    _mm512_storeu_si512(v + i, _mm512_sub_epi32(_mm512_sub_epi32(at, prior), one));
    carry = at;
  }
  if (i < n) {
    const auto tail = static_cast<__mmask16>((1u << (n - i)) - 1u);
    const __m512i at = _mm512_maskz_loadu_epi32(tail, v + i);
    const __m512i prior = _mm512_alignr_epi32(at, carry, 15);
    _mm512_mask_storeu_epi32(v + i, tail, _mm512_sub_epi32(_mm512_sub_epi32(at, prior), one));
  }
}

// AVX-512: eight blocks a step, sixteen vectors of sixteen lanes in draw
// order (lane i of vector v: draw 16 v + i + 1 of the step), each advanced by
// the jump of a whole step, so that sixteen multiplies wait on none before
// them. Each 64 draws' mask is read as WritePositions reads it: at sparse p
// whether a word holds a success is no branch's to predict.
constexpr int kWideStep = 8 * kBlock;
constexpr LaneJumps<kWideStep> kWideJump;
constexpr std::uint32_t kWideStepJump = RandomState::JumpMultiplier(kWideStep);

template <int kPerWord>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,popcnt,bmi,lzcnt"))) SIM_NO_STORE_PAIRING int
ScanWideAvx512(BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks, int* out,
               std::int64_t room) {
  const __m512i step = _mm512_set1_epi32(static_cast<int>(kWideStepJump));
  const __m512i t = _mm512_set1_epi32(static_cast<int>(threshold));
  const std::uint32_t start = scan.state;
  std::int64_t failures = scan.failures;
  int written = 0;
  const std::int64_t steps = maxBlocks / (kWideStep / kBlock);
  std::int64_t done = 0;
  bool full = false;
  while (done < steps && !full) {
    // Each run starts its lanes afresh, so that none is live past its loop.
    const __m512i base = _mm512_set1_epi32(
        static_cast<int>(start * RandomState::JumpMultiplier(static_cast<std::uint64_t>(done) * kWideStep)));
    __m512i v[16];
    for (int i = 0; i < 16; ++i)
      v[i] = _mm512_mullo_epi32(base, _mm512_loadu_si512(kWideJump.m + std::ptrdiff_t{16} * i));
    const int runStart = written;
    // A step goes on while its values leave the kPerWord slots it may write
    // past them and the run holds at most kRunValues.
    const std::int64_t limit = std::min<std::int64_t>(room - kPerWord, std::int64_t{written} + kRunValues);
    const auto runEnd = static_cast<std::uint32_t>(std::min(steps - done, kRunDraws / kWideStep) * kWideStep);
    std::uint32_t at = 0;
    for (; at != runEnd; at += kWideStep) {
      std::uint64_t word[4];
      int count[4];
#pragma GCC unroll 4
      for (int w = 0; w < 4; ++w) {
        // A word's four compares and their joining before the next word's,
        // so that its masks stay in mask registers.
        const __m512i* u = v + std::ptrdiff_t{4} * w;
        word[w] = _cvtmask64_u64(_mm512_kunpackd(
            _mm512_kunpackw(_mm512_cmpge_epu32_mask(u[3], t), _mm512_cmpge_epu32_mask(u[2], t)),
            _mm512_kunpackw(_mm512_cmpge_epu32_mask(u[1], t), _mm512_cmpge_epu32_mask(u[0], t))));
        count[w] = static_cast<int>(_mm_popcnt_u64(word[w]));
      }
      for (int i = 0; i < 16; ++i) v[i] = _mm512_mullo_epi32(v[i], step);
      const int total = count[0] + count[1] + count[2] + count[3];
      if (written + total > limit) {
        full = written + total > room - kPerWord;
        break;
      }
      int* o = out + written;
#pragma GCC unroll 4
      for (int w = 0; w < 4; ++w) o += WritePositions<kPerWord>(word[w], count[w], at + 64u * w, o);
      written += total;
    }
    const std::int64_t next = FailuresAfterRun(out, runStart, written, at, failures);
    PositionsToValuesAvx512(out + runStart, written - runStart, ~static_cast<std::uint32_t>(failures));
    failures = next;
    done += at / kWideStep;
  }
  scan.state = start * RandomState::JumpMultiplier(static_cast<std::uint64_t>(done) * kWideStep);
  scan.failures = failures;
  const std::int64_t blocksLeft = maxBlocks - done * (kWideStep / kBlock);
  if (blocksLeft == 0) return written;
  return written +
         ScanPairsAvx512(scan, threshold, maxValues - written, blocksLeft, out + written, room - written);
}

// From p 0.04 up: each vector of sixteen draws compresses the positions of
// its successes into the run, so that no value waits for the last success of
// the vector before it, and one pass turns the run's positions into values,
// as the wide steps do. A step is the two blocks of ScanAvx512, four vectors
// in draw order, each advanced by the pair's jump.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,popcnt,bmi,lzcnt"))) int ScanDenseAvx512(
    BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks, int* out,
    std::int64_t room) {
  constexpr int kVectors = 4;
  constexpr int kStep = 16 * kVectors;
  const __m512i step = _mm512_set1_epi32(static_cast<int>(kPairJump));
  const __m512i t = _mm512_set1_epi32(static_cast<int>(threshold));
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // A compress writes all sixteen slots from its first value on.
  constexpr int kSlack = 16;
  const std::uint32_t start = scan.state;
  std::int64_t failures = scan.failures;
  int written = 0;
  const std::int64_t steps = maxBlocks / (kStep / kBlock);
  std::int64_t done = 0;
  bool full = false;
  while (done < steps && !full) {
    const __m512i base = _mm512_set1_epi32(
        static_cast<int>(start * RandomState::JumpMultiplier(static_cast<std::uint64_t>(done) * kStep)));
    __m512i v[kVectors];
    for (int i = 0; i < kVectors; ++i)
      v[i] = _mm512_mullo_epi32(base, _mm512_loadu_si512(kJump.m + std::ptrdiff_t{16} * i));
    const int runStart = written;
    const std::int64_t limit = std::min<std::int64_t>(room - kSlack, std::int64_t{written} + kRunValues);
    const auto runEnd = static_cast<std::uint32_t>(std::min(steps - done, kRunDraws / kStep) * kStep);
    std::uint32_t at = 0;
    for (; at != runEnd; at += kStep) {
      __mmask16 hit[kVectors];
      int count[kVectors];
      int total = 0;
      for (int i = 0; i < kVectors; ++i) {
        hit[i] = _mm512_cmpge_epu32_mask(v[i], t);
        count[i] = std::popcount(static_cast<unsigned>(_cvtmask16_u32(hit[i])));
        total += count[i];
      }
      if (written + total > limit) {
        full = written + total > room - kSlack;
        break;
      }
      for (int i = 0; i < kVectors; ++i) v[i] = _mm512_mullo_epi32(v[i], step);
      const __m512i first = _mm512_add_epi32(lane, _mm512_set1_epi32(static_cast<int>(at)));
      int* o = out + written;
      for (int i = 0; i < kVectors; ++i) {
        const __m512i positions = _mm512_add_epi32(first, _mm512_set1_epi32(16 * i));
        // The merging form: on Zen 5 the zeroing one costs about twice as
        // much beside a store, and the lanes past the count are never read.
        _mm512_storeu_si512(o, _mm512_mask_compress_epi32(positions, hit[i], positions));
        o += count[i];
      }
      written += total;
    }
    const std::int64_t next = FailuresAfterRun(out, runStart, written, at, failures);
    PositionsToValuesAvx512(out + runStart, written - runStart, ~static_cast<std::uint32_t>(failures));
    failures = next;
    done += at / kStep;
  }
  scan.state = start * RandomState::JumpMultiplier(static_cast<std::uint64_t>(done) * kStep);
  scan.failures = failures;
  const std::int64_t blocksLeft = maxBlocks - done * (kStep / kBlock);
  if (blocksLeft == 0) return written;
  return written +
         ScanPairsAvx512(scan, threshold, maxValues - written, blocksLeft, out + written, room - written);
}

#pragma GCC diagnostic pop
#endif  // HWY_ARCH_X86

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

int ScanBernoulli(BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks,
                  int* out) {
  if (maxValues <= 0 || maxBlocks <= 0) return 0;
  const std::int64_t room =
      maxBlocks < (std::int64_t{1} << 40) ? std::min<std::int64_t>(maxValues, kBlock * maxBlocks) : maxValues;
#if HWY_ARCH_X86
  const ScanSteps steps = PlanScanSteps(threshold);
  switch (HandWrittenLaneIsa()) {
    case LaneIsa::kAvx512:
      if (steps == ScanSteps::kTwoPerWord)
        return ScanWideAvx512<2>(scan, threshold, maxValues, maxBlocks, out, room);
      if (steps == ScanSteps::kFourPerWord)
        return ScanWideAvx512<4>(scan, threshold, maxValues, maxBlocks, out, room);
      return ScanDenseAvx512(scan, threshold, maxValues, maxBlocks, out, room);
    case LaneIsa::kAvx2:
      if (steps == ScanSteps::kTwoPerWord)
        return ScanWideAvx2<2>(scan, threshold, maxValues, maxBlocks, out, room);
      if (steps == ScanSteps::kFourPerWord)
        return ScanWideAvx2<4>(scan, threshold, maxValues, maxBlocks, out, room);
      return ScanAvx2(scan, threshold, maxValues, maxBlocks, out, room);
    default:
      break;
  }
#endif
  return ScanPortable(scan, threshold, maxValues, maxBlocks, out, room);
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
